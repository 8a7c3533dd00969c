// Rock Splitter's gamepads on a desktop, through SDL 1.2's joystick interface. Classic SDL 1.2 numbers
// a pad's controls as the system's driver does; the compatibility SDL (SDL 2 underneath) can number
// every pad it knows as a game controller instead, the same for all of them, and is asked to unless
// the player has said otherwise. Depends on SDL 1.2 and the engine's console.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "gamepad_platform.h"
#include "kestrelengine/console.h"

namespace {

// The compatibility SDL reads this when it starts, and reports a version of 1.2.50 or later.
constexpr char kControllerSetting[] = "SDL12COMPAT_USE_GAME_CONTROLLERS";
char controllerSettingOn[] = "SDL12COMPAT_USE_GAME_CONTROLLERS=1";
constexpr Uint8 kFirstCompatibilityPatch = 50;

// SDL's reading of a yes/no setting: anything but a leading '0' or "false" is yes.
bool settingOn(const char* value) {
    return value != nullptr && *value != '0' && std::strncmp(value, "false", 5) != 0;
}

PadLayout layout = classicPadLayout();
std::vector<SDL_Joystick*> pads;

}  // namespace

void preparePads() {
    // A setting the player made is theirs.
    if (std::getenv(kControllerSetting) == nullptr) SDL_putenv(controllerSettingOn);
}

void openPads() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    // Read once a frame instead of queued as events the game would only skip.
    SDL_JoystickEventState(SDL_IGNORE);
    const SDL_version* linked = SDL_Linked_Version();
    const bool compatibility =
        linked->major == 1 && linked->minor == 2 && linked->patch >= kFirstCompatibilityPatch;
    if (compatibility && settingOn(std::getenv(kControllerSetting))) layout = controllerPadLayout();
    // SDL 1.2 lists the pads once: one plugged in later is seen at the next start.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick* pad = SDL_JoystickOpen(i);
        if (pad == nullptr) continue;
        pads.push_back(pad);
        const char* name = SDL_JoystickName(i);
        Norvo::Console::out("info") << "Gamepad: " << (name != nullptr ? name : "(no name)") << std::endl;
    }
}

const PadLayout& padLayout() {
    return layout;
}

std::vector<PadReading> readPads() {
    std::vector<PadReading> readings;
    if (pads.empty()) return readings;
    SDL_JoystickUpdate();
    for (SDL_Joystick* pad : pads) readings.push_back(readPad(pad));
    return readings;
}
