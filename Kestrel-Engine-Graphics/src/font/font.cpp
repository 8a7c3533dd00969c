// Fonts: glyph pages, bitmap fonts, the font registry with its built-in font, and the text layout
// that turns code points into GPU geometry. Depends on the image, the GL context, the texture upload,
// the string utilities and the console.
#undef NDEBUG
#include "kestrelengine/font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <ostream>

#include "font/builtinfont.h"
#include "font/fontfile.h"
#include "kestrelengine/console.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "kestrelengine/imagegl.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

// ---------------------------------------------------------------------------------------------------
// Pages and fonts

FontPage::FontPage() : img(nullptr), glTextureNum(0) {}

FontPage::~FontPage() {
    assert(!glTextureNum);
    assert(!img);
}

void FontPage::release(GLContext* glContext) {
    if (glTextureNum) {
        glContext->glDeleteTextures(1, &glTextureNum);
        glTextureNum = 0;
    }
    if (img) {
        delete img;
        img = nullptr;
    }
}

Font::Font(GLContext* glContext) : lineHeight(0.0f), source(nullptr), glContext(glContext) {}

Font::~Font() {
    if (!source) return;
    for (auto& entry : source->pages) {
        entry.second->release(glContext);
        delete entry.second;
    }
    source->pages.clear();
    if (source->emptyPage) {
        source->emptyPage->release(glContext);
        delete source->emptyPage;
    }
    if (source->kind == FONTSOURCE_BITMAP) delete source->image;
    delete source;
}

FontPage* Font::getPage(uint32_t pageNumber) {
    assert(source);
    auto found = source->pages.find(pageNumber);
    if (found != source->pages.end()) return found->second;

    if (source->kind == FONTSOURCE_BITMAP && pageNumber == 0) {
        FontPage* page = new FontPage();
        source->pages[pageNumber] = page;
        fillBitmapFontPage(source->image, pageNumber, page);
        return page;
    }
    // No other block has glyphs; all of them share one empty page, built once.
    if (!source->emptyPage) source->emptyPage = new FontPage();
    return source->emptyPage;
}

void fillBitmapFontPage(const Image* image, uint32_t pageNumber, FontPage* page) {
    // A bitmap font covers the code points 0 to 255 only.
    if (pageNumber != 0) return;

    GLTextureInfo info;
    createGLTextureFromImage(image, info, 0, true);
    page->glTextureNum = info.glTextureNum;

    // The picture has power-of-two sides, so the texture has its size and cells need no correction.
    const float pictureWidth = static_cast<float>(image->getWidth());
    const float pictureHeight = static_cast<float>(image->getHeight());
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            Glyph& glyph = page->glyphs[row * 16 + column];
            glyph.texLeft = column / 16.0f;
            glyph.texRight = (column + 1) / 16.0f;
            glyph.texTop = row / 16.0f;
            glyph.texBottom = (row + 1) / 16.0f;
            glyph.ascent = pictureHeight / 16.0f;
            glyph.width = pictureWidth / 16.0f;
            glyph.height = pictureHeight / 16.0f;
            glyph.advance = pictureWidth / 16.0f;
            glyph.exists = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Registry

FontRegistry::FontRegistry(GLContext* glContext) : glContext(glContext) {
    Image* image = createImageFromBits(builtInFontBits(), kBuiltInFontBytes, kBuiltInFontWidth,
                                       kBuiltInFontHeight, false);
    Font* font = loadBitmapFont("builtIn", image);
    registerFont("builtIn", font);
}

FontRegistry::~FontRegistry() {
    for (auto& entry : loadedFonts) delete entry.second;
    loadedFonts.clear();
}

Font* FontRegistry::getFont(const std::string& name) {
    auto found = loadedFonts.find(name);
    if (found != loadedFonts.end()) return found->second;
    Font* font = loadFontFile(*this, name);
    if (font) loadedFonts[name] = font;
    return font;
}

Font* FontRegistry::registerFont(const std::string& name, Font* font) {
    auto found = loadedFonts.find(name);
    if (found != loadedFonts.end()) {
        assert(loadedFonts[name] != font);
        delete found->second;
        loadedFonts.erase(found);
    }
    loadedFonts[name] = font;
    return font;
}

Font* FontRegistry::loadBitmapFont(const std::string& name, Image* img) {
    Console::out("info") << "Loading new bitmap font: " << name << std::endl;
    assert(img);
    if (!img->isPowerOfTwo()) {
        Console::out("error") << "Tried to use an image for a font that was not a power of two size: "
                              << name << std::endl;
        return nullptr;
    }
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_BITMAP;
    font->source->image = img;
    font->lineHeight = static_cast<float>(img->getHeight()) / 16.0f;
    return font;
}

// ---------------------------------------------------------------------------------------------------
// Layout results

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
    // Filled through the array binding; the renderer binds it as the element array when drawing.
    glContext->glBindBuffer(GL_ARRAY_BUFFER, indexBuffer);
    glContext->glBufferData(GL_ARRAY_BUFFER, indices.size() * sizeof(uint16_t), indices.data(),
                            GL_STATIC_DRAW);
    glContext->glBindBuffer(GL_ARRAY_BUFFER, 0);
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

FontRenderInfo::~FontRenderInfo() { assert(!streams.size()); }

StringActionOutput::~StringActionOutput() { assert(!renderInfo); }

void StringActionOutput::releaseRenderInfo(GLContext* glContext) {
    if (!renderInfo) return;
    for (FontRenderStream* stream : renderInfo->streams) {
        stream->release(glContext);
        delete stream;
    }
    renderInfo->streams.clear();
    delete renderInfo;
    renderInfo = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Layout

namespace {

constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // no code point shifted right by 8 gives this
constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kEscapeEnd = 'm';

// One walk of doStringAction over the code points.
class Layout {
public:
    Layout(Font* font, const std::vector<int32_t>& codePoints, int flags,
           const StringActionSettings& settings, StringActionOutput* output)
        : font(font),
          codes(reinterpret_cast<const uint32_t*>(codePoints.data())),
          count(codePoints.size()),
          flags(flags),
          settings(settings),
          output(output),
          renderInfo(output->renderInfo),
          scale(settings.scale),
          lineStep(font->lineHeight * settings.scale),
          penY(lineStep) {
        setColor(settings.color);
    }

    void run() {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = codes[i];
            if (c == kLineFeed) {
                penY += lineStep;
                penX = 0.0f;
            } else if (c == kEscape && (flags & STRINGACTION_ESCAPECODES)) {
                i = escapeSequence(i);
            } else {
                glyphStep(i, c);
            }
        }
        if (!cursorDone) placeCursor();
        output->width = std::max(output->width, penX);
        output->height = std::max(penY, output->height + lineStep);
    }

private:
    void setColor(const Vector3& c) {
        colorR = c(0, 0);
        colorG = c(1, 0);
        colorB = c(2, 0);
    }

    void placeCursor() {
        cursorDone = true;
        output->cursorX = penX;
        output->cursorY = penY;
        output->cursorHeight = lineStep;
        output->cursorWidth = 2.0f;
    }

    // ESC, an introducer of any kind, parameters separated by ';', then 'm'. Returns the index of the
    // 'm', or an index at or past the end when there is none, which ends the walk.
    size_t escapeSequence(size_t i) {
        i += 2;
        const size_t start = i;
        while (i < count && codes[i] != kEscapeEnd) ++i;
        if (i >= count) return i;

        std::string parameters;
        for (size_t k = start; k < i; ++k) parameters += static_cast<char>(codes[k] & 0xFF);
        std::vector<std::string> tokens;
        splitString(parameters, ";", tokens, false);
        for (const std::string& token : tokens) {
            // Read as atoi reads it, but without its undefined overflow: out-of-range values are
            // simply not codes we know.
            const long value = std::strtol(token.c_str(), nullptr, 10);
            if (value < INT_MIN || value > INT_MAX) continue;
            const int code = static_cast<int>(value);
            if (code == 0) {
                setColor(settings.color);
                bright = false;
            } else if (code == 1) {
                bright = true;
            } else if (code == 2) {
                bright = false;
            } else if (code >= 30 && code <= 37) {
                const int k = code - 30;
                colorR = (k & 1) ? 0.5f : 0.0f;
                colorG = (k & 2) ? 0.5f : 0.0f;
                colorB = (k & 4) ? 0.5f : 0.0f;
            }
        }
        return i;
    }

    // Would the word starting at index k, set from pen x, pass the wrap width? Measures only.
    bool wordPassesWrapWidth(size_t k, float x) {
        uint32_t lookPageNumber = pageNumber;
        FontPage* lookPage = page;
        for (; k < count; ++k) {
            const uint32_t c = codes[k];
            if (c == kSpace || c == kLineFeed || c == kTab) return false;
            const uint32_t p = c >> 8;
            if (p != lookPageNumber) {
                lookPageNumber = p;
                lookPage = font->getPage(p);
            }
            const Glyph& glyph = lookPage->glyphs[c & 0xFF];
            if (glyph.exists) x += glyph.advance * scale;
            if (x > settings.wrapWidth) return true;
        }
        return false;
    }

    void glyphStep(size_t i, uint32_t c) {
        const uint32_t p = c >> 8;
        if (p != pageNumber) {
            pageNumber = p;
            page = font->getPage(p);
        }
        const Glyph& glyph = page->glyphs[c & 0xFF];
        if (!glyph.exists) {
            lastDrawn = false;
            return;
        }
        if ((flags & STRINGACTION_WORDWRAP) && i > 0 && (codes[i - 1] == kSpace || !lastDrawn)) {
            if (wordPassesWrapWidth(i, penX)) {
                penX = settings.wrapIndent;
                penY += lineStep;
            }
        }
        if (!cursorDone && settings.cursorPosition <= i) placeCursor();
        if (renderInfo) addQuad(glyph, i);
        penX += glyph.advance * scale;
        output->width = std::max(output->width, penX);
        lastDrawn = true;
    }

    // The last stream of the texture that still has room for a quad, else a new one. A new stream
    // makes room at once for every glyph still to come (within what 16-bit indices address): with a
    // bitmap font that is exactly what the single stream receives, so the lists never regrow.
    FontRenderStream* streamFor(uint32_t texture, size_t i) {
        if (!stream || stream->texture != texture) {
            stream = nullptr;
            auto& streams = renderInfo->streams;
            for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
                if ((*it)->texture == texture) {
                    stream = *it;
                    break;
                }
            }
        }
        if (!stream || stream->vertices.size() + 4 > FontRenderStream::kMaxStreamVertices) {
            stream = new FontRenderStream(texture);
            renderInfo->streams.push_back(stream);
            const size_t glyphs = std::min(count - i, FontRenderStream::kMaxStreamVertices / 4);
            stream->vertices.reserve(4 * glyphs);
            stream->indices.reserve(6 * glyphs);
        }
        return stream;
    }

    void addQuad(const Glyph& glyph, size_t i) {
        const float yoff = -(glyph.ascent * scale);
        const float xoff = (glyph.advance - glyph.width) * scale / 2.0f;
        const float m = ((flags & STRINGACTION_ESCAPECODES) && !bright) ? 1.0f : 2.0f;
        const float x0 = penX + xoff;
        const float x1 = x0 + glyph.width * scale;
        const float y0 = penY + yoff;
        const float y1 = y0 + glyph.height * scale;
        const float bottom = yoff + glyph.height * scale;

        FontRenderStream* target = streamFor(page->glTextureNum, i);
        const uint16_t first = static_cast<uint16_t>(target->vertices.size());
        FontVertex v;
        v.color = makeVector3(colorR * m, colorG * m, colorB * m);
        v.position = makeVector3(x0, y0, 0.0f);  // top-left
        v.uv = makeVector2(glyph.texLeft, glyph.texTop);
        v.vpos = yoff;
        target->vertices.push_back(v);
        v.position = makeVector3(x1, y0, 0.0f);  // top-right
        v.uv = makeVector2(glyph.texRight, glyph.texTop);
        target->vertices.push_back(v);
        v.position = makeVector3(x1, y1, 0.0f);  // bottom-right
        v.uv = makeVector2(glyph.texRight, glyph.texBottom);
        v.vpos = bottom;
        target->vertices.push_back(v);
        v.position = makeVector3(x0, y1, 0.0f);  // bottom-left
        v.uv = makeVector2(glyph.texLeft, glyph.texBottom);
        target->vertices.push_back(v);

        const uint16_t tl = first, tr = first + 1, br = first + 2, bl = first + 3;
        for (uint16_t index : {tl, tr, br, br, bl, tl}) target->indices.push_back(index);
    }

    Font* font;
    const uint32_t* codes;  // the code points, each taken as unsigned
    size_t count;
    int flags;
    const StringActionSettings& settings;
    StringActionOutput* output;
    FontRenderInfo* renderInfo;
    float scale;
    float lineStep;  // line height times scale

    float colorR = 0.0f, colorG = 0.0f, colorB = 0.0f;
    bool bright = false;
    uint32_t pageNumber = kNoPage;
    FontPage* page = nullptr;
    FontRenderStream* stream = nullptr;  // the stream the last quad went to
    float penX = 0.0f;
    float penY;
    bool lastDrawn = true;
    bool cursorDone = false;
};

}  // namespace

StringActionOutput* Font::doStringAction(const std::vector<int32_t>& codePoints, int flags,
                                         const StringActionSettings* settings) {
    const StringActionSettings defaults;
    if (!settings) settings = &defaults;

    StringActionOutput* output = new StringActionOutput();
    if (flags & STRINGACTION_RENDER) output->renderInfo = new FontRenderInfo();

    Layout(this, codePoints, flags, *settings, output).run();

    checkGLError(__FILE__, "doStringAction", __LINE__);
    if (output->renderInfo && !(flags & STRINGACTION_NOUPLOAD)) {
        for (FontRenderStream* stream : output->renderInfo->streams) stream->upload(glContext);
        checkGLError(__FILE__, "doStringAction", __LINE__);
    }
    return output;
}

}  // namespace Norvo
