// Rock Splitter's icon: the title picture drawn into a square, as the desktop shows the game.
// Depends on the game's pictures and the engine's image.
#pragma once

#include "kestrelengine/image.h"

// The picture's cells keep the shape they have on the 640 by 480 screen (8 by 19.2 pixels).
constexpr float kIconCellWidth = 8.0f;
constexpr float kIconCellHeight = 19.2f;

// The filled cells of the title picture, light grey on opaque black, scaled to fill size x size
// pixels but for a margin of size / 16 and centred; edges are smoothed. Owned by the caller; null
// when size is not positive or memory is short.
Norvo::Image* renderTitleIcon(int size);
