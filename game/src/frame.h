// Rock Splitter's frame: one pass of the frame loop, everything but the sleep that paces it. Depends
// on the game flow and SDL.
#pragma once

#include "game.h"

struct SDL_Surface;

// Runs one frame: clears the quit request, queues the pads' key events, handles the queued events,
// draws the playfield, the overlay and the text (sized by screen), updates every entity, removes the
// dead ones and swaps the buffers, after which GL must report no error (asserted). The caller sleeps
// out the frame period.
void runFrame(const SDL_Surface* screen, FrameInput& input);
