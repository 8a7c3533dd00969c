// GL context: the table of OpenGL entry points loaded by name, and the GL error check.
// Depends on the console, the platform's GL lookup (glproc_platform.h), the GL dialect layer
// (gldialect.h: error texts, how a fatal error ends the program) and OpenGL.
#undef NDEBUG
#include "kestrelengine/glcontext.h"

#include <cassert>
#include <cstring>
#include <iostream>

#include "glcontext/gldialect.h"
#include "glcontext/glproc_platform.h"
#include "kestrelengine/console.h"

namespace Norvo {

namespace {

// Looks one entry point up, stores it in its field and logs it; a missing one stops the program.
template <typename Proc>
void loadEntryPoint(Proc& field, const char* name) {
    void* p = getGLProcAddress(name);
    field = reinterpret_cast<Proc>(p);
    checkGLProc(name, p);
}

}  // namespace

GLContext::GLContext() {
    Console::out("info") << "Loading GL functions..." << std::endl;
#define NORVO_GL_LOAD(type, name) loadEntryPoint(name, #name);
    NORVO_GL_ENTRY_POINTS(NORVO_GL_LOAD)
#undef NORVO_GL_LOAD
    Console::out("info") << "Done loading GL functions." << std::endl;
}

void* getGLProcAddress(const char* name) {
    // These three come from the OpenGL library the program links against, never from the platform.
    if (std::strcmp(name, "glEnable") == 0) return reinterpret_cast<void*>(&::glEnable);
    if (std::strcmp(name, "glDisable") == 0) return reinterpret_cast<void*>(&::glDisable);
    if (std::strcmp(name, "glBlendFunc") == 0) return reinterpret_cast<void*>(&::glBlendFunc);
    return Platform::getGLProcAddress(name);
}

void checkGLProc(const char* name, void* p) {
    Console::out(p ? "info" : "error") << p << ": " << name << std::endl;
    assert(p);
}

void checkGLError(const char* file, const char* function, int line) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    // Straight on standard output: the report must not wait behind the console's queue.
    std::cout << "GL error (" << file << ":" << function << ":" << line
              << "): " << Platform::glErrorText(code) << std::endl;
    Platform::endAfterGLError(1);
}

}  // namespace Norvo
