// Font renderer: draws text layouts with a small GLSL program at window pixels, tinted by a colour.
// Depends on the fonts and text layout, the GL context, the matrix template and the UTF-8 decoder.
#undef NDEBUG
#include "kestrelengine/fontrenderer.h"

#include <GL/gl.h>

#include <cassert>
#include <cstdint>
#include <vector>

#include "kestrelengine/encoding.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/matrix"

namespace Norvo {
namespace Gfx {
namespace {

// Draws laid-out text as textured triangles, using a GLSL program that each FontRendererBasic
// builds in its constructor and keeps until it is destroyed. renderString decodes UTF-8, has the
// font lay the text out into vertex and index buffers, passes the result to render and then frees
// it. render draws an existing layout and leaves it with the caller, so one layout can be drawn
// repeatedly. Both work on the GL context given to the constructor and issue their calls at once,
// so that context has to be current.
const char* const kFontVertexShaderText =
    "attribute vec3 inPosition;\n"
    "attribute vec4 inColor;\n"
    "attribute vec2 inUv;\n"
    "attribute float inVPos;\n"
    "uniform mat4 matrix;\n"
    "varying vec2 outUv;\n"
    "varying vec4 outColor;\n"
    "varying float outVPos;\n"
    "void main() {\n"
    "  gl_Position = matrix * vec4(inPosition.xyz, 1);\n"
    "  outUv = inUv;\n"
    "  outColor = inColor;\n"
    "  outVPos  = inVPos;\n"
    "}\n";

// Opacity comes from the texture's red channel; the texture's alpha and outVPos are not used.
const char* const kFontFragmentShaderText =
    "varying vec2 outUv;\n"
    "varying vec4 outColor;\n"
    "varying float outVPos;\n"
    "uniform sampler2D sampler;\n"
    "uniform vec4 colorScale;\n"
    "void main() {\n"
    "  vec4 color = outColor * vec4(colorScale.xyz, 1);\n"
    "  float alpha = texture2D(sampler, outUv).x * colorScale.w;\n"
    "  gl_FragColor = vec4(color.xyz, alpha);\n"
    "}\n";

// The buffers hold whole FontVertex structs one after another, so every attribute steps by the
// struct's size and starts at its member's offset.
constexpr GLsizei kVertexStride = sizeof(FontVertex);

// With a buffer bound, GL takes the pointer argument as a byte offset into that buffer, so the
// number is only dressed up as a pointer.
const void* byteOffset(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

// The null length array tells GL that the text ends at its terminating zero. NDEBUG is undefined
// at the top of the file, so a shader that does not compile stops the program in release builds
// too.
void compileShader(GLContext* gl, GLuint shader, const char* text) {
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLint compileResult = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compileResult);
    assert(compileResult);
}

}  // namespace

FontRendererBasic::FontRendererBasic(GLContext* glContext) : glContext(glContext) {
    GLContext* gl = glContext;
    vertexShader = gl->glCreateShader(GL_VERTEX_SHADER);
    fragmentShader = gl->glCreateShader(GL_FRAGMENT_SHADER);
    compileShader(gl, vertexShader, kFontVertexShaderText);
    compileShader(gl, fragmentShader, kFontFragmentShaderText);

    program = gl->glCreateProgram();
    gl->glAttachShader(program, vertexShader);
    gl->glAttachShader(program, fragmentShader);
    gl->glLinkProgram(program);
    GLint compileResult = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &compileResult);
    assert(compileResult);

    // Locations are known only after linking. An attribute that does not affect the output may be
    // dropped by the linker and come back as -1; inVPos is a candidate, since the fragment shader
    // never uses outVPos. GL ignores a uniform location of -1, but attribute locations have to be
    // checked before use.
    matrixUniform = gl->glGetUniformLocation(program, "matrix");
    positionAttrib = gl->glGetAttribLocation(program, "inPosition");
    uvAttrib = gl->glGetAttribLocation(program, "inUv");
    colorAttrib = gl->glGetAttribLocation(program, "inColor");
    vposAttrib = gl->glGetAttribLocation(program, "inVPos");
    samplerUniform = gl->glGetUniformLocation(program, "sampler");
    colorScaleUniform = gl->glGetUniformLocation(program, "colorScale");
    checkGLError(__FILE__, "FontRendererBasic", __LINE__);
}

// Deleting the program first detaches its shaders, so the two shader deletions take effect at
// once. The context must still be alive here.
FontRendererBasic::~FontRendererBasic() {
    glContext->glDeleteProgram(program);
    glContext->glDeleteShader(vertexShader);
    glContext->glDeleteShader(fragmentShader);
}

// A zero in either viewport dimension replaces both with the size of the current GL viewport.
// colorScale points to four floats: the first three multiply the vertex colour, the fourth
// multiplies the opacity read from the texture. The layout must have been made with render info.
void FontRendererBasic::render(const StringActionOutput* output, float x, float y, const float* colorScale,
                               float viewportWidth, float viewportHeight) {
    GLContext* gl = glContext;
    if (viewportWidth == 0.0f || viewportHeight == 0.0f) {
        GLfloat viewport[4];
        glGetFloatv(GL_VIEWPORT, viewport);
        viewportWidth = viewport[2];
        viewportHeight = viewport[3];
    }
    assert(output->renderInfo);

    gl->glEnable(GL_TEXTURE_2D);
    gl->glEnable(GL_BLEND);
    gl->glBlendEquation(GL_FUNC_ADD);
    // The shader's colour is not multiplied by its alpha, so the blend does that: an opacity of
    // 0.25 gives a quarter text colour and three quarters background.
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    checkGLError(__FILE__, "render", __LINE__);
    // glUniform calls act on the program in use, so this has to come before the matrix, colour and
    // sampler are set.
    gl->glUseProgram(program);
    checkGLError(__FILE__, "render", __LINE__);

    const GLint attribs[4] = {positionAttrib, colorAttrib, uvAttrib, vposAttrib};
    for (GLint attrib : attribs) {
        if (attrib != -1) gl->glEnableVertexAttribArray(attrib);
    }
    checkGLError(__FILE__, "render", __LINE__);

    // Window pixels (y down, from the block's corner at x, y) to normalised device coordinates.
    const Matrix4 transform = translationMatrix(makeVector3(-1.0f, 1.0f, 0.0f)) *
                              scaleMatrix(makeVector3(2.0f / viewportWidth, -2.0f / viewportHeight, 1.0f)) *
                              translationMatrix(makeVector3(x, y, 0.0f));
    checkGLError(__FILE__, "render", __LINE__);
    // In an 800 x 600 viewport, the corner of a block at (200, 150) becomes x = 200 * 2 / 800 - 1
    // = -0.5 and y = 150 * -2 / 600 + 1 = 0.5. GL_FALSE means the data is passed in column order.
    gl->glUniformMatrix4fv(matrixUniform, 1, GL_FALSE, transform.data());
    gl->glUniform4f(colorScaleUniform, colorScale[0], colorScale[1], colorScale[2], colorScale[3]);
    checkGLError(__FILE__, "render", __LINE__);

    gl->glActiveTexture(GL_TEXTURE0);
    // The sampler takes the number of a texture unit, not a texture name; 0 matches GL_TEXTURE0
    // above.
    gl->glUniform1i(samplerUniform, 0);
    checkGLError(__FILE__, "render", __LINE__);

    for (const FontRenderStream* stream : output->renderInfo->streams) {
        checkGLError(__FILE__, "render", __LINE__);
        gl->glBindTexture(GL_TEXTURE_2D, stream->texture);
        checkGLError(__FILE__, "render", __LINE__);
        // Each attribute pointer remembers the array buffer bound when it is set, so the buffers
        // are bound before the pointers, and the pointers are set again for every stream.
        gl->glBindBuffer(GL_ARRAY_BUFFER, stream->vbo);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream->indexBuffer);
        if (positionAttrib != -1) {
            gl->glVertexAttribPointer(positionAttrib, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                                      byteOffset(offsetof(FontVertex, position)));
        }
        if (colorAttrib != -1) {
            // Three floats feed a vec4; GL fills the missing fourth component with 1.
            gl->glVertexAttribPointer(colorAttrib, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                                      byteOffset(offsetof(FontVertex, color)));
        }
        if (uvAttrib != -1) {
            gl->glVertexAttribPointer(uvAttrib, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                                      byteOffset(offsetof(FontVertex, uv)));
        }
        if (vposAttrib != -1) {
            gl->glVertexAttribPointer(vposAttrib, 1, GL_FLOAT, GL_FALSE, kVertexStride,
                                      byteOffset(offsetof(FontVertex, vpos)));
        }
        checkGLError(__FILE__, "render", __LINE__);
        // Indices are 16 bits wide, so one stream can address at most 65536 vertices. The offset 0
        // is the start of the bound index buffer.
        gl->glDrawElements(GL_TRIANGLES, stream->indexCount, GL_UNSIGNED_SHORT, byteOffset(0));
        checkGLError(__FILE__, "render", __LINE__);
    }

    checkGLError(__FILE__, "render", __LINE__);
    // Enabled arrays and bound buffers would carry over into later drawing in this context, so
    // they are undone here, and the blend function returns to GL's default.
    for (GLint attrib : attribs) {
        if (attrib != -1) gl->glDisableVertexAttribArray(attrib);
    }
    checkGLError(__FILE__, "render", __LINE__);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glUseProgram(0);
    gl->glDisable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ZERO);
    checkGLError(__FILE__, "render", __LINE__);
}

// Lays the text out anew on each call; for text that stays the same, keeping a layout and calling
// render avoids that work.
void FontRendererBasic::renderString(Font* font, const std::string& text, float x, float y,
                                     const float* colorScale, bool wrap) {
    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    std::vector<int32_t> codePoints;
    utf8Decode(text, codePoints);
    StringActionSettings settings;
    // Elements 2 and 3 of GL_VIEWPORT are width and height, so lines wrap at the viewport's width
    // in pixels.
    settings.wrapWidth = viewport[2];
    const int flags = wrap ? (STRINGACTION_RENDER | STRINGACTION_WORDWRAP) : STRINGACTION_RENDER;
    StringActionOutput* output = font->doStringAction(codePoints, flags, &settings);
    render(output, x, y, colorScale, 0.0f, 0.0f);
    // The buffers are released only after drawing, and before the output that refers to them is
    // deleted.
    output->releaseRenderInfo(glContext);
    delete output;
}

}  // namespace Gfx
}  // namespace Norvo
