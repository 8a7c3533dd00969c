// Rock Splitter's gamepad platform layer: which pads SDL offers, and where their controls are in the
// numbering that SDL gives them there. One implementation file per platform (desktop, web).
#pragma once

#include <vector>

#include "gamepad.h"

// Called once before SDL_Init, so that the SDL in use can be asked for its most regular numbering.
void preparePads();

// Called once after the window is open: the pads there are now. Without joystick support in SDL the
// game just has none.
void openPads();

// Where the pads' controls are, as openPads found out.
const PadLayout& padLayout();

// This frame's readings of every pad there is now; an unplugged pad reads as holding nothing.
std::vector<PadReading> readPads();
