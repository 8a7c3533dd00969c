// GL dialect layer: what the engine does differently on desktop OpenGL and on a browser's WebGL.
// Implemented in gldialect_desktop.cpp (desktop OpenGL and GLU) and gldialect_web.cpp (WebGL under
// emscripten).
#pragma once

#include <GL/gl.h>

namespace Norvo {
namespace Platform {

// The text of a GL error code, as GLU's gluErrorString words it; "unknown error" for a code GLU has
// no words for (it gives null, which must not reach an output stream).
const char* glErrorText(GLenum code);

// The internal format a texture is stored in when `requested` is asked for and its texels arrive in
// `dataFormat`. Desktop OpenGL takes the request as it is; WebGL accepts no generic compressed
// format and wants the internal format equal to the data's.
GLint textureInternalFormat(GLenum requested, GLenum dataFormat);

// Ends the program with `status` after a fatal GL error. In a browser the page's frame loop stops
// with it, so the error is reported once.
[[noreturn]] void endAfterGLError(int status);

}  // namespace Platform
}  // namespace Norvo
