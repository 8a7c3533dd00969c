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

/// Needs a current OpenGL context on the calling thread when constructed. Every field is non-null
/// afterwards: a missing entry point stops the program. Owns no GL resources; use it only on the
/// thread that owns the OpenGL context.
class GLContext {
public:
    /// Loads every entry point, logging each on "info".
    GLContext();

    ///@{
    /// The OpenGL entry point of the same name, called exactly like it.
    PFNGLGENBUFFERSPROC glGenBuffers;
    PFNGLBINDBUFFERPROC glBindBuffer;
    PFNGLBUFFERDATAPROC glBufferData;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC glDisableVertexAttribArray;
    GLDrawElementsProc glDrawElements;
    PFNGLATTACHSHADERPROC glAttachShader;
    PFNGLLINKPROGRAMPROC glLinkProgram;
    PFNGLUSEPROGRAMPROC glUseProgram;
    PFNGLCREATESHADERPROC glCreateShader;
    PFNGLCREATEPROGRAMPROC glCreateProgram;
    PFNGLCOMPILESHADERPROC glCompileShader;
    PFNGLSHADERSOURCEPROC glShaderSource;
    PFNGLGETSHADERIVPROC glGetShaderiv;
    PFNGLGETPROGRAMIVPROC glGetProgramiv;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation;
    PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation;
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog;
    PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog;
    PFNGLDELETEPROGRAMPROC glDeleteProgram;
    PFNGLDELETESHADERPROC glDeleteShader;
    PFNGLUNIFORM1FPROC glUniform1f;
    PFNGLUNIFORM2FPROC glUniform2f;
    PFNGLUNIFORM3FPROC glUniform3f;
    PFNGLUNIFORM4FPROC glUniform4f;
    PFNGLUNIFORM1IPROC glUniform1i;
    PFNGLUNIFORM2IPROC glUniform2i;
    PFNGLUNIFORM3IPROC glUniform3i;
    PFNGLUNIFORM4IPROC glUniform4i;
    PFNGLUNIFORM1FVPROC glUniform1fv;
    PFNGLUNIFORM2FVPROC glUniform2fv;
    PFNGLUNIFORM3FVPROC glUniform3fv;
    PFNGLUNIFORM4FVPROC glUniform4fv;
    PFNGLUNIFORM1IVPROC glUniform1iv;
    PFNGLUNIFORM2IVPROC glUniform2iv;
    PFNGLUNIFORM3IVPROC glUniform3iv;
    PFNGLUNIFORM4IVPROC glUniform4iv;
    PFNGLUNIFORMMATRIX2FVPROC glUniformMatrix2fv;
    PFNGLUNIFORMMATRIX3FVPROC glUniformMatrix3fv;
    PFNGLUNIFORMMATRIX4FVPROC glUniformMatrix4fv;
    PFNGLUNIFORMMATRIX2X3FVPROC glUniformMatrix2x3fv;
    PFNGLUNIFORMMATRIX3X2FVPROC glUniformMatrix3x2fv;
    PFNGLUNIFORMMATRIX2X4FVPROC glUniformMatrix2x4fv;
    PFNGLUNIFORMMATRIX4X2FVPROC glUniformMatrix4x2fv;
    PFNGLUNIFORMMATRIX3X4FVPROC glUniformMatrix3x4fv;
    PFNGLUNIFORMMATRIX4X3FVPROC glUniformMatrix4x3fv;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer;
    GLEnableProc glEnable;
    GLDisableProc glDisable;
    GLBlendFuncProc glBlendFunc;
    PFNGLBLENDEQUATIONPROC glBlendEquation;
    GLBindTextureProc glBindTexture;
    PFNGLACTIVETEXTUREPROC glActiveTexture;
    GLDeleteTexturesProc glDeleteTextures;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers;
    ///@}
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
