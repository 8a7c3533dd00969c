/// @file
/// Font renderer: draws text layouts with a small GLSL program at window pixels, tinted by a colour.
/// Depends on the fonts and text layout, the GL context, the matrix template and the UTF-8 decoder.
#pragma once

#include <cstdint>
#include <string>

namespace Norvo {

class Font;
class GLContext;
class StringActionOutput;

namespace Gfx {

/// Needs a current OpenGL context to be built, used and destroyed. Holds no GL bindings between calls:
/// after render no program, buffer or texture is bound and blending is off with factors (GL_ONE,
/// GL_ZERO); GL_TEXTURE_2D stays enabled. Use on the thread that owns the context; a GL error at
/// any of its checks ends the process (checkGLError).
///
/// See the example hello_text.cpp.
class FontRendererBasic {
public:
    /// Compiles and links the text program; a failure stops the program (assertion "compileResult").
    explicit FontRendererBasic(GLContext* glContext);
    /// Deletes the program and its shaders.
    virtual ~FontRendererBasic();
    FontRendererBasic(const FontRendererBasic&) = delete;
    FontRendererBasic& operator=(const FontRendererBasic&) = delete;

    /// Draws a layout that holds uploaded geometry with its top-left corner at window pixel (x, y), y
    /// down. A fragment's colour is the vertex colour times colorScale's red, green and blue; its
    /// opacity the glyph texture's red channel times colorScale's alpha. A viewport size of 0 (either
    /// one) means: take both from the current GL viewport. The output is not changed; an output
    /// without geometry stops the program (assertion "output->renderInfo").
    void render(const StringActionOutput* output, float x, float y, const float* colorScale,
                float viewportWidth, float viewportHeight);

    /// Lays out UTF-8 text with the font (default settings, wrapped at the viewport width when wrap is
    /// true), draws it at (x, y) and releases it again.
    void renderString(Font* font, const std::string& text, float x, float y, const float* colorScale,
                      bool wrap);

    uint32_t vertexShader;      ///< GL shader (owned)
    uint32_t fragmentShader;    ///< GL shader (owned)
    uint32_t program;           ///< GL program (owned)
    int32_t positionAttrib;     ///< location of inPosition; -1 when the program does not use the attribute
    int32_t uvAttrib;           ///< location of inUv, or -1
    int32_t colorAttrib;        ///< location of inColor, or -1
    int32_t matrixUniform;      ///< location of the uniform matrix
    int32_t vposAttrib;         ///< location of inVPos, or -1
    int32_t samplerUniform;     ///< location of the uniform sampler
    int32_t colorScaleUniform;  ///< location of the uniform colorScale
    GLContext* glContext;       ///< not owned
};

}  // namespace Gfx
}  // namespace Norvo
