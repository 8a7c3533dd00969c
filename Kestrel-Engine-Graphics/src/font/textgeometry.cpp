// Text geometry: the layout's settings and results, and the render streams that carry one glyph
// texture's vertices and indices to GL buffers and release them, with the atlas glyphs they draw.
// Depends on the font model, the font atlas's leases and the GL context.
#undef NDEBUG
#include <GL/gl.h>

#include <cassert>
#include <vector>

#include "font/fontatlas.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"

namespace Norvo {

StringActionSettings::StringActionSettings()
    : wrapWidth(512.0f),
      scale(1.0f),
      color(makeVector3(0.5f, 0.5f, 0.5f)),
      wrapIndent(0.0f),
      cursorPosition(0) {}

FontRenderStream::FontRenderStream(uint32_t texture)
    : texture(texture), vbo(0), indexBuffer(0), indexCount(0) {}

FontRenderStream::~FontRenderStream() {
    assert(!vbo);
    assert(!indexBuffer);
}

void FontRenderStream::upload(GLContext* glContext) {
    assert(!vbo);
    glContext->glGenBuffers(1, &vbo);
    glContext->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glContext->glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(FontVertex), vertices.data(),
                            GL_STATIC_DRAW);
    assert(!indexBuffer);
    glContext->glGenBuffers(1, &indexBuffer);
    glContext->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Filled through the element-array binding: WebGL fixes a buffer's kind at its first binding and
    // never lets a buffer filled as vertex data serve as indices.
    glContext->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glContext->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint16_t), indices.data(),
                            GL_STATIC_DRAW);
    glContext->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    indexCount = static_cast<int32_t>(indices.size());
    // GL has its copy now: give the memory back.
    std::vector<FontVertex>().swap(vertices);
    std::vector<uint16_t>().swap(indices);
}

void FontRenderStream::release(GLContext* glContext) {
    if (vbo) {
        glContext->glDeleteBuffers(1, &vbo);
        vbo = 0;
    }
    if (indexBuffer) {
        glContext->glDeleteBuffers(1, &indexBuffer);
        indexBuffer = 0;
    }
}

FontRenderInfo::~FontRenderInfo() {
    assert(!streams.size());
}

StringActionOutput::~StringActionOutput() {
    assert(!renderInfo);
}

void StringActionOutput::releaseRenderInfo(GLContext* glContext) {
    if (!renderInfo) return;
    for (FontRenderStream* stream : renderInfo->streams) {
        stream->release(glContext);
        delete stream;
    }
    renderInfo->streams.clear();
    delete renderInfo->glyphLease;  // the atlas may reuse the glyphs' places from now on
    delete renderInfo;
    renderInfo = nullptr;
}

}  // namespace Norvo
