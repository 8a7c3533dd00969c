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
    loadEntryPoint(glGenBuffers, "glGenBuffers");
    loadEntryPoint(glBindBuffer, "glBindBuffer");
    loadEntryPoint(glBufferData, "glBufferData");
    loadEntryPoint(glEnableVertexAttribArray, "glEnableVertexAttribArray");
    loadEntryPoint(glDisableVertexAttribArray, "glDisableVertexAttribArray");
    loadEntryPoint(glDrawElements, "glDrawElements");
    loadEntryPoint(glAttachShader, "glAttachShader");
    loadEntryPoint(glLinkProgram, "glLinkProgram");
    loadEntryPoint(glUseProgram, "glUseProgram");
    loadEntryPoint(glCreateShader, "glCreateShader");
    loadEntryPoint(glCreateProgram, "glCreateProgram");
    loadEntryPoint(glCompileShader, "glCompileShader");
    loadEntryPoint(glShaderSource, "glShaderSource");
    loadEntryPoint(glGetShaderiv, "glGetShaderiv");
    loadEntryPoint(glGetProgramiv, "glGetProgramiv");
    loadEntryPoint(glGetUniformLocation, "glGetUniformLocation");
    loadEntryPoint(glGetAttribLocation, "glGetAttribLocation");
    loadEntryPoint(glGetProgramInfoLog, "glGetProgramInfoLog");
    loadEntryPoint(glGetShaderInfoLog, "glGetShaderInfoLog");
    loadEntryPoint(glDeleteProgram, "glDeleteProgram");
    loadEntryPoint(glDeleteShader, "glDeleteShader");
    loadEntryPoint(glUniform1f, "glUniform1f");
    loadEntryPoint(glUniform2f, "glUniform2f");
    loadEntryPoint(glUniform3f, "glUniform3f");
    loadEntryPoint(glUniform4f, "glUniform4f");
    loadEntryPoint(glUniform1i, "glUniform1i");
    loadEntryPoint(glUniform2i, "glUniform2i");
    loadEntryPoint(glUniform3i, "glUniform3i");
    loadEntryPoint(glUniform4i, "glUniform4i");
    loadEntryPoint(glUniform1fv, "glUniform1fv");
    loadEntryPoint(glUniform2fv, "glUniform2fv");
    loadEntryPoint(glUniform3fv, "glUniform3fv");
    loadEntryPoint(glUniform4fv, "glUniform4fv");
    loadEntryPoint(glUniform1iv, "glUniform1iv");
    loadEntryPoint(glUniform2iv, "glUniform2iv");
    loadEntryPoint(glUniform3iv, "glUniform3iv");
    loadEntryPoint(glUniform4iv, "glUniform4iv");
    loadEntryPoint(glUniformMatrix2fv, "glUniformMatrix2fv");
    loadEntryPoint(glUniformMatrix3fv, "glUniformMatrix3fv");
    loadEntryPoint(glUniformMatrix4fv, "glUniformMatrix4fv");
    loadEntryPoint(glUniformMatrix2x3fv, "glUniformMatrix2x3fv");
    loadEntryPoint(glUniformMatrix3x2fv, "glUniformMatrix3x2fv");
    loadEntryPoint(glUniformMatrix2x4fv, "glUniformMatrix2x4fv");
    loadEntryPoint(glUniformMatrix4x2fv, "glUniformMatrix4x2fv");
    loadEntryPoint(glUniformMatrix3x4fv, "glUniformMatrix3x4fv");
    loadEntryPoint(glUniformMatrix4x3fv, "glUniformMatrix4x3fv");
    loadEntryPoint(glVertexAttribPointer, "glVertexAttribPointer");
    loadEntryPoint(glEnable, "glEnable");
    loadEntryPoint(glDisable, "glDisable");
    loadEntryPoint(glBlendFunc, "glBlendFunc");
    loadEntryPoint(glBlendEquation, "glBlendEquation");
    loadEntryPoint(glBindTexture, "glBindTexture");
    loadEntryPoint(glActiveTexture, "glActiveTexture");
    loadEntryPoint(glDeleteTextures, "glDeleteTextures");
    loadEntryPoint(glDeleteBuffers, "glDeleteBuffers");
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
