// Rock Splitter's platform layer on a desktop: SDL's key states and a loop that sleeps out each
// frame period with SDL_Delay. Depends on the game flow's frame pacing and SDL.
#include "game.h"
#include "platform.h"

const Uint8* keyStates() {
    return SDL_GetKeyState(nullptr);
}

void runFrameLoop(bool (*frame)(), void (*finish)()) {
    for (;;) {
        const Uint32 t0 = SDL_GetTicks();
        const bool more = frame();
        const Uint32 wait = framePacingDelay(t0, SDL_GetTicks());
        if (wait > 0) SDL_Delay(wait);
        if (!more) break;
    }
    finish();
}
