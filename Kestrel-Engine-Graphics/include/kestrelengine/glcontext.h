/// @file
/// GL context: the table of OpenGL entry points beyond the 1.1 set, loaded by name once, and the
/// engine's GL error check. Depends on the console, the window library's GL lookup, OpenGL and GLU.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace Norvo {

// Entry points of OpenGL 1.1 have no pointer typedef in the extension header.
typedef void(APIENTRYP GLDrawElementsProc)(GLenum mode, GLsizei count, GLenum type,
                                           const void* indices);                  ///< glDrawElements
typedef void(APIENTRYP GLEnableProc)(GLenum cap);                                 ///< glEnable
typedef void(APIENTRYP GLDisableProc)(GLenum cap);                                ///< glDisable
typedef void(APIENTRYP GLBlendFuncProc)(GLenum sfactor, GLenum dfactor);          ///< glBlendFunc
typedef void(APIENTRYP GLBindTextureProc)(GLenum target, GLuint texture);         ///< glBindTexture
typedef void(APIENTRYP GLDeleteTexturesProc)(GLsizei n, const GLuint* textures);  ///< glDeleteTextures

/// The OpenGL entry points GLContext holds, in the order it loads them: X(type, name) once for
/// each, where name is the entry point's own name and type the pointer type of its field.
#define NORVO_GL_ENTRY_POINTS(X)                                     \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                             \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                             \
    X(PFNGLBUFFERDATAPROC, glBufferData)                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(Norvo::GLDrawElementsProc, glDrawElements)                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                         \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                           \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                             \
    X(PFNGLCREATESHADERPROC, glCreateShader)                         \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                           \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)             \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)               \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                 \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                       \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                         \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                               \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                               \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                               \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                               \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                               \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                               \
    X(PFNGLUNIFORM3IPROC, glUniform3i)                               \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                               \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                             \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                             \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                             \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                             \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                             \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                             \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                             \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                 \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                 \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                 \
    X(PFNGLUNIFORMMATRIX2X3FVPROC, glUniformMatrix2x3fv)             \
    X(PFNGLUNIFORMMATRIX3X2FVPROC, glUniformMatrix3x2fv)             \
    X(PFNGLUNIFORMMATRIX2X4FVPROC, glUniformMatrix2x4fv)             \
    X(PFNGLUNIFORMMATRIX4X2FVPROC, glUniformMatrix4x2fv)             \
    X(PFNGLUNIFORMMATRIX3X4FVPROC, glUniformMatrix3x4fv)             \
    X(PFNGLUNIFORMMATRIX4X3FVPROC, glUniformMatrix4x3fv)             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)           \
    X(Norvo::GLEnableProc, glEnable)                                 \
    X(Norvo::GLDisableProc, glDisable)                               \
    X(Norvo::GLBlendFuncProc, glBlendFunc)                           \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                       \
    X(Norvo::GLBindTextureProc, glBindTexture)                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                       \
    X(Norvo::GLDeleteTexturesProc, glDeleteTextures)                 \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)

/// Needs a current OpenGL context on the calling thread when constructed. Every field is non-null
/// afterwards: a missing entry point stops the program. Owns no GL resources; use it only on the
/// thread that owns the OpenGL context.
class GLContext {
public:
    /// Loads every entry point, logging each on "info".
    GLContext();

/// One field of the table below (defined for it alone).
#define NORVO_GL_FIELD(type, name) type name;
    ///@{
    /// The OpenGL entry point of the same name, called exactly like it.
    NORVO_GL_ENTRY_POINTS(NORVO_GL_FIELD)
    ///@}
#undef NORVO_GL_FIELD
};

/// The entry point of that name, or null. "glEnable", "glDisable" and "glBlendFunc" come from the
/// linked OpenGL library; every other name from the platform's lookup by name.
void* getGLProcAddress(const char* name);

/// Logs "<pointer>: <name>" on "info", or on "error" when p is null, and then stops the program
/// through the assertion on p.
void checkGLProc(const char* name, void* p);

/// Reads one pending GL error, if any, prints "GL error (file:function:line): <text>" straight on
/// standard output and ends the process with status 1. Call sites pass their own place.
void checkGLError(const char* file, const char* function, int line);

}  // namespace Norvo
