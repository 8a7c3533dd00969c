// GL dialect layer for WebGL under emscripten: GLU's words for the error codes (there is no GLU),
// textures stored in the format their texels arrive in, and a fatal error that ends the runtime, so
// that the page's frame loop stops. Depends on emscripten's run-time and its GL headers.
#include <emscripten.h>

#include "glcontext/gldialect.h"

namespace Norvo {
namespace Platform {

namespace {

// WebGL's own error code, for a context the browser has taken away.
constexpr GLenum kContextLostWebGL = 0x9242;

}  // namespace

const char* glErrorText(GLenum code) {
    switch (code) {
        case GL_NO_ERROR:
            return "no error";
        case GL_INVALID_ENUM:
            return "invalid enumerant";
        case GL_INVALID_VALUE:
            return "invalid value";
        case GL_INVALID_OPERATION:
            return "invalid operation";
        case GL_STACK_OVERFLOW:
            return "stack overflow";
        case GL_STACK_UNDERFLOW:
            return "stack underflow";
        case GL_OUT_OF_MEMORY:
            return "out of memory";
        case 0x0506:  // GL_INVALID_FRAMEBUFFER_OPERATION
            return "invalid framebuffer operation";
        case 0x8031:  // GL_TABLE_TOO_LARGE
            return "table too large";
        case kContextLostWebGL:
            return "context lost";
        default:
            return "unknown error";
    }
}

GLint textureInternalFormat(GLenum, GLenum dataFormat) {
    return static_cast<GLint>(dataFormat);
}

void endAfterGLError(int status) {
    // exit() alone leaves a registered frame loop running, which would meet the error again on
    // every frame; a forced exit ends the runtime and the loop with it.
    emscripten_force_exit(status);
}

}  // namespace Platform
}  // namespace Norvo
