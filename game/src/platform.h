// Rock Splitter's platform layer: the keyboard state and the frame loop, the two places where a
// browser differs from a desktop. Implemented in platform_desktop.cpp (SDL on a desktop) and
// platform_web.cpp (emscripten's main loop in a browser), one chosen by CMake.
#pragma once

#include <SDL.h>

// SDL's key-state array, indexed by SDLK_ values: non-zero while the key is held.
const Uint8* keyStates();

// Calls frame() once every kFramePeriodMs, sleeping out the rest of each period, until it returns
// false; then calls finish(). On a desktop this returns after finish(). In a browser the page calls
// the frames (30 a second), this never returns, and the program ends after finish().
void runFrameLoop(bool (*frame)(), void (*finish)());
