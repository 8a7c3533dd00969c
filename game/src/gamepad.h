// Rock Splitter's gamepads as keys: what a pad's sticks, d-pad and buttons mean for the game, and the
// key events and held keys they turn into, so that a pad plays by the keyboard's rules. Depends on SDL.
#pragma once

#include <SDL.h>

#include <vector>

// Where a pad's controls are in SDL's joystick numbering; -1 where the pad has no such control.
struct PadLayout {
    int stickXAxis = 0;  // left stick; SDL counts right and down as positive
    int stickYAxis = 1;
    int fireButton = -1;   // the south face button
    int startButton = -1;  // Start
    int backButton = -1;   // Back or Select
    // The d-pad as four buttons, or as the first hat when dpadHat is set.
    int dpadUpButton = -1;
    int dpadDownButton = -1;
    int dpadLeftButton = -1;
    int dpadRightButton = -1;
    bool dpadHat = false;
};

// The numberings the game knows. The Gamepad API's standard layout (browsers): A B X Y, the shoulders,
// the triggers, Back, Start, the stick buttons, then the d-pad up, down, left, right.
PadLayout standardPadLayout();
// The compatibility SDL's game-controller numbering: A B X Y, Back, Guide, Start, the stick buttons,
// the shoulders, then the d-pad up, down, left, right.
PadLayout controllerPadLayout();
// What Linux's and Windows' drivers give a standard pad through classic SDL 1.2: A B X Y, the
// shoulders, Back, Start, and the d-pad as the first hat.
PadLayout classicPadLayout();
// In all three the left stick is on axes 0 and 1.

// One pad's controls as read at one moment, in SDL's units: axes -32768 to 32767, buttons 0 or 1,
// hats SDL_HAT_* bits.
struct PadReading {
    std::vector<Sint16> axes;
    std::vector<Uint8> buttons;
    std::vector<Uint8> hats;
};

// The keys a pad can hold, as bits.
enum PadKey : unsigned {
    PADKEY_LEFT = 1u << 0,
    PADKEY_RIGHT = 1u << 1,
    PADKEY_UP = 1u << 2,
    PADKEY_FIRE = 1u << 3,
    PADKEY_START = 1u << 4,
    PADKEY_BACK = 1u << 5,
};

// How far a stick must lean, of its full travel, before it holds a key.
constexpr Sint16 kStickThreshold = 16384;

// The keys one reading holds: stick or d-pad left and right turn, up thrusts (down means nothing),
// the fire button fires, Start is 'n' and Back is Escape. Controls the reading lacks hold nothing.
unsigned padKeysHeld(const PadLayout& layout, const PadReading& reading);

// The key the keyboard sends for one PadKey bit.
SDLKey padKeySym(unsigned padKey);

// Every control of an open SDL joystick as it is now (after SDL_JoystickUpdate where events are off).
PadReading readPad(SDL_Joystick* pad);

// Turns the pads' readings, one call a frame, into the key events the keyboard would send: a key
// goes down when the first pad starts holding it and up when the last one lets go, and a pad that
// is gone (absent from the readings) holds nothing, so that unplugging it releases its keys.
class PadKeyboard {
public:
    // This frame's readings of every pad there is; the events for the keys that changed, downs
    // after ups, in PadKey order.
    std::vector<SDL_Event> update(const PadLayout& layout, const std::vector<PadReading>& readings);

    // Whether the pads hold the key the keyboard calls key.
    bool holds(SDLKey key) const;

private:
    unsigned held_ = 0;
};
