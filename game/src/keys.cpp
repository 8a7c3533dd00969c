// Rock Splitter's keys: the keyboard's key states with the pads' keys added, and the pads' key events
// queued where the keyboard's go. Depends on the platform layer, the gamepads and SDL.
#include "keys.h"

#include "gamepad_platform.h"
#include "platform.h"

namespace {

PadKeyboard padKeyboard;

}  // namespace

void pollPads() {
    queuePadKeys(padLayout(), readPads());
}

void queuePadKeys(const PadLayout& layout, const std::vector<PadReading>& readings) {
    for (SDL_Event& event : padKeyboard.update(layout, readings)) SDL_PushEvent(&event);
}

bool keyHeld(SDLKey key) {
    return keyStates()[key] != 0 || padKeyboard.holds(key);
}
