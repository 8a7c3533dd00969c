// Rock Splitter's gamepads in a browser, through emscripten's SDL joystick functions, which read the
// page's Gamepad API as it is at each call: a standard pad numbers its controls the same in every
// browser. A browser shows a pad only once one of its buttons has been pressed, so the slots are
// looked at every frame. Depends on emscripten's SDL.
#include <SDL.h>

#include "gamepad_platform.h"

namespace {

// The Gamepad API's slots.
constexpr int kPadSlots = 4;

const PadLayout layout = standardPadLayout();
SDL_Joystick* pads[kPadSlots] = {};

}  // namespace

void preparePads() {}

void openPads() {}

const PadLayout& padLayout() {
    return layout;
}

std::vector<PadReading> readPads() {
    std::vector<PadReading> readings;
    for (SDL_Joystick*& pad : pads) {
        const int slot = static_cast<int>(&pad - pads);
        if (pad == nullptr) pad = SDL_JoystickOpen(slot);
        // A pad that is gone reads as having no controls.
        if (pad != nullptr) readings.push_back(readPad(pad));
    }
    return readings;
}
