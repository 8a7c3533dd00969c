// Rock Splitter's gamepads as keys: a reading's held keys and the key events their changes make.
// Depends on SDL's events and joystick functions; the mapping itself needs no pad and no SDL set-up.
#include "gamepad.h"

#include <cstring>

namespace {

// Pad readings become key bits in padKeysHeld; PadKeyboard::update merges the pads' bits, compares
// them with the previous call's and emits an event for each change. Both update and holds walk
// this table, so a PadKey bit left out of it would produce no events and never count as held.
constexpr unsigned kPadKeys[] = {PADKEY_LEFT, PADKEY_RIGHT, PADKEY_UP,
                                 PADKEY_FIRE, PADKEY_START, PADKEY_BACK};

// An index of -1, or one past the end, reads as 0: a centred stick or a released button. The sign
// test comes first because casting -1 to size_t would give a huge index.
template <typename T>
T control(const std::vector<T>& values, int index) {
    return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)]
                                                                    : T(0);
}

SDL_Event keyEvent(unsigned padKey, bool down) {
    SDL_Event event;
    // Clears the whole union, so fields not set below, such as the modifiers, are zero rather than
    // stack garbage.
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = padKeySym(padKey);
    return event;
}

}  // namespace

PadLayout standardPadLayout() {
    PadLayout layout;
    layout.fireButton = 0;
    layout.backButton = 8;
    layout.startButton = 9;
    layout.dpadUpButton = 12;
    layout.dpadDownButton = 13;
    layout.dpadLeftButton = 14;
    layout.dpadRightButton = 15;
    return layout;
}

PadLayout controllerPadLayout() {
    PadLayout layout;
    layout.fireButton = 0;
    layout.backButton = 4;
    layout.startButton = 6;
    layout.dpadUpButton = 11;
    layout.dpadDownButton = 12;
    layout.dpadLeftButton = 13;
    layout.dpadRightButton = 14;
    return layout;
}

PadLayout classicPadLayout() {
    PadLayout layout;
    layout.fireButton = 0;
    layout.backButton = 6;
    layout.startButton = 7;
    // The four d-pad button indices stay at -1 and so read as released; the directions come from
    // hat 0 alone.
    layout.dpadHat = true;
    return layout;
}

unsigned padKeysHeld(const PadLayout& layout, const PadReading& reading) {
    const Sint16 x = control(reading.axes, layout.stickXAxis);
    const Sint16 y = control(reading.axes, layout.stickYAxis);
    const Uint8 hat = layout.dpadHat ? control(reading.hats, 0) : Uint8(0);
    const auto pressed = [&](int button) { return control(reading.buttons, button) != 0; };

    unsigned keys = 0;
    // The hat is a bit mask, so up-left holds both turn and thrust. The threshold itself counts:
    // -16384 holds left, -16383 does not.
    if (x <= -kStickThreshold || (hat & SDL_HAT_LEFT) || pressed(layout.dpadLeftButton)) keys |= PADKEY_LEFT;
    if (x >= kStickThreshold || (hat & SDL_HAT_RIGHT) || pressed(layout.dpadRightButton))
        keys |= PADKEY_RIGHT;
    if (y <= -kStickThreshold || (hat & SDL_HAT_UP) || pressed(layout.dpadUpButton)) keys |= PADKEY_UP;
    if (pressed(layout.fireButton)) keys |= PADKEY_FIRE;
    if (pressed(layout.startButton)) keys |= PADKEY_START;
    if (pressed(layout.backButton)) keys |= PADKEY_BACK;
    return keys;
}

// Expects a single bit; a combination of bits falls through to SDLK_UNKNOWN.
SDLKey padKeySym(unsigned padKey) {
    switch (padKey) {
        case PADKEY_LEFT:
            return SDLK_LEFT;
        case PADKEY_RIGHT:
            return SDLK_RIGHT;
        case PADKEY_UP:
            return SDLK_UP;
        case PADKEY_FIRE:
            return SDLK_SPACE;
        case PADKEY_START:
            return SDLK_n;
        case PADKEY_BACK:
            return SDLK_ESCAPE;
        default:
            return SDLK_UNKNOWN;
    }
}

PadReading readPad(SDL_Joystick* pad) {
    PadReading reading;
    // Values are appended in SDL's order, so a vector index equals the control number PadLayout
    // uses.
    for (int i = 0; i < SDL_JoystickNumAxes(pad); ++i) reading.axes.push_back(SDL_JoystickGetAxis(pad, i));
    for (int i = 0; i < SDL_JoystickNumButtons(pad); ++i)
        reading.buttons.push_back(SDL_JoystickGetButton(pad, i));
    for (int i = 0; i < SDL_JoystickNumHats(pad); ++i) reading.hats.push_back(SDL_JoystickGetHat(pad, i));
    return reading;
}

std::vector<SDL_Event> PadKeyboard::update(const PadLayout& layout, const std::vector<PadReading>& readings) {
    // With no readings this stays 0, which releases whatever was held.
    unsigned now = 0;
    for (const PadReading& reading : readings) now |= padKeysHeld(layout, reading);
    std::vector<SDL_Event> events;
    for (unsigned key : kPadKeys) {
        // Going from LEFT|FIRE (9) to RIGHT|FIRE (10) sends LEFT up here, then RIGHT down below,
        // and nothing for FIRE.
        if ((held_ & key) && !(now & key)) events.push_back(keyEvent(key, false));
    }
    for (unsigned key : kPadKeys) {
        if (!(held_ & key) && (now & key)) events.push_back(keyEvent(key, true));
    }
    // Stored only after both loops, since each compares against the previous state.
    held_ = now;
    return events;
}

// Answers from the state the last update stored, not from the pads themselves.
bool PadKeyboard::holds(SDLKey key) const {
    for (unsigned padKey : kPadKeys) {
        if ((held_ & padKey) && padKeySym(padKey) == key) return true;
    }
    return false;
}
