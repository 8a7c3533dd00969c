// Rock Splitter's display platform layer on X11 systems. Classic SDL 1.2, when no X display opens,
// falls back to drivers that take over the terminal (text-mode art, curses) or the console's frame
// buffer, none of which can draw OpenGL; SDL 2 behind the compatibility library falls back to drivers
// that draw nowhere. Limited to X11, both fail SDL_Init instead. Depends on the C library.
#include <cstdlib>

#include "display_platform.h"

bool limitVideoToDisplays() {
    // A driver the user names is theirs to choose.
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return false;
    // A Wayland session without X: the compatibility library's SDL 2 opens the window on Wayland.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || *x == '\0') && wayland != nullptr && *wayland != '\0') return false;
    return setenv("SDL_VIDEODRIVER", "x11", 0) == 0;
}
