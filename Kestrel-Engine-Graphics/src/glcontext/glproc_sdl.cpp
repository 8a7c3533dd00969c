// GL context platform layer for SDL: entry points are looked up through SDL's GL loader.
// Depends on SDL 1.2.
#include <SDL.h>

#include "glcontext/glproc_platform.h"

namespace Norvo {
namespace detail {

void* platformGetGLProcAddress(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

}  // namespace detail
}  // namespace Norvo
