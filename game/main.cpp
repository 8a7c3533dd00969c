// Rock Splitter's program entry: opens the 640 by 480 OpenGL window and runs the 33 ms frame loop.
// Depends on the game's rules, frame, text and gamepads, the platform's frame loop, SDL 1.2 and OpenGL.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_platform.h"
#include "entity.h"
#include "frame.h"
#include "game.h"
#include "gamepad_platform.h"
#include "platform.h"
#include "text.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kBitsPerPixel = 32;

// SDL falls back to these when there is no display at all; they run without showing a window.
bool drawsNowhere(const char* videoDriver) {
    return std::strcmp(videoDriver, "offscreen") == 0 || std::strcmp(videoDriver, "dummy") == 0;
}

// The display SDL tried, for the message that none could be opened.
std::string displayTried() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' ? std::string("DISPLAY=") + display : "DISPLAY is not set";
}

// The frame loop's state: the window and the flags that events change.
SDL_Surface* gameScreen = nullptr;
FrameInput frameInput;

// One frame; false once the player has asked to quit.
bool playFrame() {
    runFrame(gameScreen, frameInput);
    return !frameInput.quitRequested;
}

void shutDown() {
    // The registry's page textures go while the window's GL context is still there; the field's
    // entities before SDL, so that nothing of the game outlives main.
    tearDownText();
    clearEntities();
    SDL_Quit();
}

}  // namespace

int main(int, char**) {
    // Without a window there is nothing to play: say why and stop. Limited to display drivers, SDL
    // fails only for want of a display, and its reason says no more than that.
    const bool displaysOnly = limitVideoToDisplays();
    preparePads();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        const std::string reason = displaysOnly ? "" : std::string(": ") + SDL_GetError();
        std::fprintf(stderr, "rocksplitter: no display could be opened (%s)%s\n", displayTried().c_str(),
                     reason.c_str());
        return 1;
    }
    // A fallback driver means SDL_Init succeeded: whatever SDL_GetError holds then is left over from
    // its attempts and says nothing about this.
    char videoDriver[32] = "";
    SDL_VideoDriverName(videoDriver, sizeof videoDriver);
    if (drawsNowhere(videoDriver)) {
        std::fprintf(stderr, "rocksplitter: no display could be opened (%s)\n", displayTried().c_str());
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("Rock Splitter", "Rock Splitter");
    SDL_Surface* screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel, SDL_OPENGL);
    if (screen == nullptr) {
        std::fprintf(stderr, "rocksplitter: SDL_SetVideoMode (%dx%dx%d, OpenGL) failed: %s\n", kWindowWidth,
                     kWindowHeight, kBitsPerPixel, SDL_GetError());
        SDL_Quit();
        return 1;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A pad is an addition to the keyboard: without joystick support the game plays without one.
    openPads();

    setUpText();
    dealAttractField();

    gameScreen = screen;
    runFrameLoop(playFrame, shutDown);
    return 0;
}
