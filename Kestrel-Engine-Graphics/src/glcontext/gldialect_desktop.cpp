// GL dialect layer for desktop OpenGL: GLU words the error codes, texture requests are passed on as
// they are and a fatal error ends the process. Depends on OpenGL, GLU and the C library.
#include <GL/glu.h>

#include <cstdlib>

#include "glcontext/gldialect.h"

namespace Norvo {
namespace Platform {

const char* glErrorText(GLenum code) {
    const GLubyte* text = gluErrorString(code);
    return text ? reinterpret_cast<const char*>(text) : "unknown error";
}

GLint textureInternalFormat(GLenum requested, GLenum) {
    return static_cast<GLint>(requested);
}

void endAfterGLError(int status) {
    std::exit(status);
}

}  // namespace Platform
}  // namespace Norvo
