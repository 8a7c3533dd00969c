// Rock Splitter's platform layer in a browser: the page calls each frame through emscripten's main
// loop, 30 times a second, and the end of the game ends the runtime so that the page can say so.
// Depends on the game flow's frame period, emscripten's SDL 1.2 and its run-time.
#include <emscripten.h>

#include "game.h"
#include "platform.h"

// emscripten's SDL has this SDL 1.2 function but its headers do not declare it.
extern "C" Uint8* SDL_GetKeyState(int* numKeys);

namespace {

constexpr int kFramesPerSecond = 1000 / kFramePeriodMs;

bool (*loopFrame)() = nullptr;
void (*loopFinish)() = nullptr;

void browserFrame() {
    if (loopFrame()) return;
    emscripten_cancel_main_loop();
    loopFinish();
    // The page hears of the end through the runtime's exit; a plain exit would keep it alive.
    emscripten_force_exit(0);
}

}  // namespace

const Uint8* keyStates() {
    return SDL_GetKeyState(nullptr);
}

void runFrameLoop(bool (*frame)(), void (*finish)()) {
    loopFrame = frame;
    loopFinish = finish;
    // Paced by the page's timer, not the display's refresh: every speed of the game is per frame.
    emscripten_set_main_loop(browserFrame, kFramesPerSecond, 1);
}
