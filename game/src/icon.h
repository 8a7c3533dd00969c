// Rock Splitter's icon: a rock and the ship that fires at it, drawn as the game draws them (white
// outlines on black) on a rounded black tile, with a plainer drawing for the small menu sizes.
// Depends on the engine's image.
#pragma once

#include <string>
#include <vector>

#include "kestrelengine/image.h"

// A point of the drawing, in units of the icon's side: (0, 0) is the top left corner, (1, 1) the
// bottom right one.
struct IconPoint {
    float x, y;
};

// What one icon size shows: outlines (closed polygons) of one stroke width and filled squares (the
// shots) over a black tile, a square inset by tileInset on every side with its corners rounded by
// tileRadius. Small sizes are drawn as the game draws its lines, without smoothing: corners on pixel
// centres and the pixels within half the stroke of a line lit in full.
struct IconDrawing {
    std::vector<std::vector<IconPoint>> outlines;
    std::vector<IconPoint> shots;  // centres
    float shotSide;                // of each shot's square
    float strokeWidth;             // a fraction of the side, or in pixels when onPixels
    bool onPixels;
    float tileInset;
    float tileRadius;
};

// Below this size the icon is the small drawing: one big rock and the ship, in lines one pixel
// wide for every 16 pixels of the side; from it up, the full drawing with a second rock and a shot,
// smoothed.
constexpr int kIconFullDrawingSize = 48;

// The drawing shown at size x size pixels.
const IconDrawing& iconDrawing(int size);

// The icon at size x size pixels: white strokes, black tile, transparent outside it, each pixel's
// share of the tile (and, for the full drawing, of the strokes) taken from four by four samples. Owned by the
// caller; null when size is not positive or memory is short.
Norvo::Image* renderIcon(int size);

// The full drawing as a scalable SVG document (256 units square), the same shapes that renderIcon
// fills: strokes with round joins and ends are exactly the points within half the width of a line.
std::string iconSvg();
