// Rock Splitter's keys: what the game reads as held keys and key events, from the keyboard and from
// the gamepads, which send the same keys. Depends on the platform's key states, the pads and SDL.
#pragma once

#include <SDL.h>

#include <vector>

#include "gamepad.h"

// Once a frame, before the game drains SDL's event queue: the pads' key changes go into that queue
// as the keyboard's key events would.
void pollPads();

// What pollPads does with the platform's readings, for any readings.
void queuePadKeys(const PadLayout& layout, const std::vector<PadReading>& readings);

// Whether the keyboard or a pad holds the key.
bool keyHeld(SDLKey key);
