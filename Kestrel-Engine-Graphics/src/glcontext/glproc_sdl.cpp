// GL context platform layer for SDL: entry points are looked up through SDL's GL loader.
// Depends on SDL 1.2.
#include <SDL.h>

#include "glcontext/glproc_platform.h"

namespace Norvo {
namespace Platform {

void* getGLProcAddress(const char* name) {
    // Without video there is no GL loader to ask, and SDL 1.2's own lookup would then read through
    // its missing video device.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

}  // namespace Platform
}  // namespace Norvo
