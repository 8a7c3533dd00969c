// Fonts: glyph pages, bitmap fonts, the registry with its built-in font, and the text layout into GPU
// geometry. Depends on the image, the GL context, texture upload, string utilities and the console.
#undef NDEBUG
#include "kestrelengine/font.h"

#include <GL/gl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "font/builtinfont.h"
#include "font/fontfile.h"
#include "font/truetype.h"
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
    closeTrueTypeFace(source->trueTypeFace);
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
    if (source->kind == FONTSOURCE_TRUETYPE) {
        FontPage* page = new FontPage();
        if (fillTrueTypeFontPage(source, pageNumber, page)) {
            source->pages[pageNumber] = page;
            return page;
        }
        delete page;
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
        Console::out("error") << "Tried to use an image for a font that was not a power of two size: " << name
                              << std::endl;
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

// ---------------------------------------------------------------------------------------------------
// Rows of four floats: SSE registers where there are some, plain arrays elsewhere, with the same bits.

#if defined(__SSE2__)
using Row = __m128;
inline Row makeRow(float a, float b, float c, float d) {
    return _mm_setr_ps(a, b, c, d);
}
// All bits set in the lanes marked 1, clear in the others.
inline Row laneMask(int a, int b, int c, int d) {
    return _mm_castsi128_ps(_mm_setr_epi32(-a, -b, -c, -d));
}
inline Row add(Row a, Row b) {
    return _mm_add_ps(a, b);
}
inline Row keep(Row a, Row mask) {
    return _mm_and_ps(a, mask);
}
inline Row merge(Row a, Row b) {
    return _mm_or_ps(a, b);
}
inline Row reversed(Row a) {
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3));
}
inline float lane0(Row a) {
    return _mm_cvtss_f32(a);
}
inline float lane1(Row a) {
    return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)));
}
inline void storeRow(float* p, Row a) {
    _mm_storeu_ps(p, a);
}
#else
struct Row {
    float v[4];
};
inline Row makeRow(float a, float b, float c, float d) {
    return Row{{a, b, c, d}};
}
inline Row laneMask(int a, int b, int c, int d) {
    const uint32_t bits[4] = {a ? ~0u : 0u, b ? ~0u : 0u, c ? ~0u : 0u, d ? ~0u : 0u};
    Row r;
    std::memcpy(r.v, bits, sizeof bits);
    return r;
}
inline Row add(Row a, Row b) {
    return Row{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
template <typename Op>
inline Row bitwise(Row a, Row b, Op op) {
    uint32_t x[4], y[4];
    std::memcpy(x, a.v, sizeof x);
    std::memcpy(y, b.v, sizeof y);
    for (int k = 0; k < 4; ++k) x[k] = op(x[k], y[k]);
    Row r;
    std::memcpy(r.v, x, sizeof x);
    return r;
}
inline Row keep(Row a, Row mask) {
    return bitwise(a, mask, [](uint32_t x, uint32_t y) { return x & y; });
}
inline Row merge(Row a, Row b) {
    return bitwise(a, b, [](uint32_t x, uint32_t y) { return x | y; });
}
inline Row reversed(Row a) {
    return Row{{a.v[3], a.v[2], a.v[1], a.v[0]}};
}
inline float lane0(Row a) {
    return a.v[0];
}
inline float lane1(Row a) {
    return a.v[1];
}
inline void storeRow(float* p, Row a) {
    std::memcpy(p, a.v, sizeof a.v);
}
#endif

// ---------------------------------------------------------------------------------------------------
// The four vertices of a quad are 52 floats, written as 13 rows of four:
//
//   row  0: x0   y0   0    0        row  7: 0    0    r    g
//   row  1: r    g    b    0        row  8: b    0    uR   vB
//   row  2: uL   vT   0    0        row  9: 0    0    bot  x0
//   row  3: yoff x1   y0   0        row 10: y1   0    0    r
//   row  4: 0    r    g    b        row 11: g    b    0    uL
//   row  5: 0    uR   vT   0        row 12: vB   0    0    bot
//   row  6: 0    yoff x1   y1
//
// (top-left, top-right, bottom-right and bottom-left corners, each x, y, 0, unused, r, g, b, unused,
// u, v, unused, unused, vpos). Only the corners depend on the pen: everything else depends on the
// glyph, the scale and the colour, and is made once into a template whose corner lanes are +0, which
// the corners are merged into by bitwise OR.

// What a glyph's quad needs, made once per walk, page and colour: the numbers that place the corners
// and move the pen, and rows 1 to 12 without the corners.
struct GlyphQuad {
    Row offset;   // (xoff, yoff, xoff, yoff): pen to the top-left corner, twice
    Row size;     // (-0, -0, width, height): top-left to bottom-right corner; -0 adds exactly nothing
    Row advance;  // (advance, -0, advance, -0): the pen's step
    Row rows[12];
    Row unused;  // 256 bytes in all: a glyph's quad is found with a shift
};

// Makes the quad template of a glyph; false when the glyph does not exist. Every number is computed
// exactly as the layout defines it, in the same order, so that the vertices come out the same to the
// bit.
bool makeGlyphQuad(const Glyph& glyph, float scale, const Vector3& color, GlyphQuad& quad) {
    const float yoff = -(glyph.ascent * scale);
    const float xoff = (glyph.advance - glyph.width) * scale / 2.0f;
    const float width = glyph.width * scale;
    const float height = glyph.height * scale;
    const float bottom = yoff + height;
    const float advance = glyph.advance * scale;
    const float r = color(0, 0), g = color(1, 0), b = color(2, 0);
    const float uL = glyph.texLeft, uR = glyph.texRight, vT = glyph.texTop, vB = glyph.texBottom;
    quad.offset = makeRow(xoff, yoff, xoff, yoff);
    quad.size = makeRow(-0.0f, -0.0f, width, height);
    quad.advance = makeRow(advance, -0.0f, advance, -0.0f);
    quad.rows[0] = makeRow(r, g, b, 0.0f);
    quad.rows[1] = makeRow(uL, vT, 0.0f, 0.0f);
    quad.rows[2] = makeRow(yoff, 0.0f, 0.0f, 0.0f);
    quad.rows[3] = makeRow(0.0f, r, g, b);
    quad.rows[4] = makeRow(0.0f, uR, vT, 0.0f);
    quad.rows[5] = makeRow(0.0f, yoff, 0.0f, 0.0f);
    quad.rows[6] = makeRow(0.0f, 0.0f, r, g);
    quad.rows[7] = makeRow(b, 0.0f, uR, vB);
    quad.rows[8] = makeRow(0.0f, 0.0f, bottom, 0.0f);
    quad.rows[9] = makeRow(0.0f, 0.0f, 0.0f, r);
    quad.rows[10] = makeRow(g, b, 0.0f, uL);
    quad.rows[11] = makeRow(vB, 0.0f, 0.0f, bottom);
    return glyph.exists;
}

// Writes one quad's 52 floats at v. pen is (pen x, pen y, pen x, pen y).
inline void writeQuad(float* v, const GlyphQuad& quad, Row pen) {
    const Row corners = add(add(pen, quad.offset), quad.size);  // x0, y0, x1, y1
    const Row backwards = reversed(corners);                    // y1, x1, y0, x0
    storeRow(v, keep(corners, laneMask(1, 1, 0, 0)));
    storeRow(v + 4, quad.rows[0]);
    storeRow(v + 8, quad.rows[1]);
    storeRow(v + 12, merge(quad.rows[2], keep(backwards, laneMask(0, 1, 1, 0))));
    storeRow(v + 16, quad.rows[3]);
    storeRow(v + 20, quad.rows[4]);
    storeRow(v + 24, merge(quad.rows[5], keep(corners, laneMask(0, 0, 1, 1))));
    storeRow(v + 28, quad.rows[6]);
    storeRow(v + 32, quad.rows[7]);
    storeRow(v + 36, merge(quad.rows[8], keep(backwards, laneMask(0, 0, 0, 1))));
    storeRow(v + 40, merge(quad.rows[9], keep(backwards, laneMask(1, 0, 0, 0))));
    storeRow(v + 44, quad.rows[10]);
    storeRow(v + 48, quad.rows[11]);
}

// The six indices of consecutive quads: two triangles, TL, TR, BR and BR, BL, TL, each.
class QuadIndices {
public:
    // For the quad whose top-left vertex is number first (at most 65532).
    explicit QuadIndices(size_t first)
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        : head(uint64_t(first) * 0x0001000100010001ull + 0x0002000200010000ull),
          tail(uint32_t(first) * 0x00010001u + 3u) {
    }
    // Two stores instead of six; no lane carries into the next, the largest index being 65535.
    void write(uint16_t* index) const {
        std::memcpy(index, &head, sizeof head);
        std::memcpy(index + 4, &tail, sizeof tail);
    }
    // On to the next quad, four vertices further.
    void next() {
        head += 0x0004000400040004ull;
        tail += 0x00040004u;
    }

private:
    uint64_t head;  // TL, TR, BR, BR
    uint32_t tail;  // BL, TL
#else
        : first(first) {
    }
    void write(uint16_t* index) const {
        const uint16_t tl = static_cast<uint16_t>(first);
        const uint16_t quad[6] = {tl, uint16_t(tl + 1), uint16_t(tl + 2), uint16_t(tl + 2), uint16_t(tl + 3),
                                  tl};
        std::memcpy(index, quad, sizeof quad);
    }
    void next() {
        first += 4;
    }

private:
    size_t first;
#endif
};

// Where a run of plain glyphs starts, and where it ended.
struct Run {
    size_t i;  // the next code point
    Row pen;   // (pen x, pen y, pen x, pen y)
    float width;
    size_t quads;  // quads in the stream
};

// What a run of plain glyphs reads.
struct RunInput {
    const uint32_t* codes;
    size_t count;
    size_t end;  // the run stops here at the latest: the end of the text or the cursor's code point
    uint32_t pageNumber;
    const Glyph* glyphs;  // the page's, for the wrap look-ahead
    const GlyphQuad* quads;
    const uint32_t* made;
    uint32_t ready;   // made[g] == ready: quad g is made for this page and its glyph exists
    float* vertices;  // the stream's lists and how many quads they hold
    uint16_t* indices;
    size_t capacity;
    float scale;
    float wrapWidth;
    float wrapIndent;
    float lineStep;
};

// The walk's glyph step for the common case, in a loop of its own so that its state stays in
// registers: glyphs of the current page whose quads are made, that exist and go to the current
// stream, with no cursor to place. It stops before the first code point that needs more (another page,
// a quad not made yet or a missing glyph, the cursor's code point, a full stream, or a word whose
// look-ahead meets another page) and leaves it to the full step. Line feeds and escapes never have
// their quads made on page 0, so they stop it too.
template <bool Wrap>
#if defined(__GNUC__)
__attribute__((noinline))  // its own function, so that the walk's other state does not crowd its registers
#endif
Run plainGlyphs(Run run, const RunInput& input) {
    const RunInput in = input;  // a copy the stores below cannot touch, so that it stays in registers
    size_t i = run.i;
    Row pen = run.pen;
    float width = run.width;
    size_t quads = run.quads;
    float* vertex = in.vertices + 52 * quads;
    uint16_t* index = in.indices + 6 * quads;
    QuadIndices indices(4 * quads);
    // Each step takes one code point and writes one quad.
    const size_t last = i + std::min(in.end > i ? in.end - i : 0, in.capacity - quads);
    for (; i < last; ++i) {
        const uint32_t c = in.codes[i];
        if ((c >> 8) != in.pageNumber) break;
        const uint32_t g = c & 0xFF;
        if (in.made[g] != in.ready) break;
        // A word start (a glyph follows a glyph here): the same look-ahead as the full step's.
        if (Wrap && in.codes[i - 1] == kSpace) {
            float x = lane0(pen);
            bool passes = false, otherPage = false;
            for (size_t k = i; k < in.count; ++k) {
                const uint32_t d = in.codes[k];
                if (d == kSpace || d == kLineFeed || d == kTab) break;
                if ((d >> 8) != in.pageNumber) {
                    otherPage = true;
                    break;
                }
                const Glyph& glyph = in.glyphs[d & 0xFF];
                if (glyph.exists) x += glyph.advance * in.scale;
                if (x > in.wrapWidth) {
                    passes = true;
                    break;
                }
            }
            if (otherPage) break;
            if (passes) {
                const float penY = lane1(pen) + in.lineStep;
                pen = makeRow(in.wrapIndent, penY, in.wrapIndent, penY);
            }
        }
        const GlyphQuad& quad = in.quads[g];
        writeQuad(vertex, quad, pen);
        indices.write(index);
        vertex += 52;
        index += 6;
        indices.next();
        ++quads;
        pen = add(pen, quad.advance);
        width = std::max(width, lane0(pen));
    }
    return Run{i, pen, width, quads};
}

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
          color(settings.color) {}

    void run() {
        if (flags & STRINGACTION_WORDWRAP) {
            walk<true>();
        } else {
            walk<false>();
        }
    }

private:
    // The walk's running state lives in locals, so that it stays in registers while the geometry is
    // written; the pen is one row (pen x, pen y, pen x, pen y), moved by adding the glyph's advance.
    template <bool Wrap>
    void walk() {
        const bool escapes = flags & STRINGACTION_ESCAPECODES;
        Row pen = makeRow(0.0f, lineStep, 0.0f, lineStep);
        float width = 0.0f;
        bool lastDrawn = true;
        bool cursorDone = false;
        uint32_t pageNumber = kNoPage;
        FontPage* page = nullptr;
        uint32_t pageTexture = 0;
        Vector3 quadColor = vertexColor();

        // The glyph quads of the current page and colour. Each page the walk turns to, and each new
        // colour, gets a new even turn; made[g] is the turn when quad g was made for it and the glyph
        // exists, the turn + 1 when it was made and the glyph is missing.
        std::unique_ptr<GlyphQuad[]> quads;
        std::unique_ptr<uint32_t[]> made;
        uint32_t turn = 0;
        if (count > 0) {
            quads.reset(new GlyphQuad[kGlyphsPerPage]);
            made.reset(new uint32_t[kGlyphsPerPage]());
        }
        auto nextTurn = [&turn, &made]() {
            turn += 2;
            if (turn == 0) {  // after 2^31 turns the marks start over
                std::fill_n(made.get(), kGlyphsPerPage, 0u);
                turn = 2;
            }
        };

        // Where the next quad goes: the stream being written, how many quads it has and can take.
        FontRenderStream* stream = nullptr;
        size_t quadsWritten = 0;
        size_t quadCapacity = 0;

        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = codes[i];
            if (c == kLineFeed) {
                const float penY = lane1(pen) + lineStep;
                pen = makeRow(0.0f, penY, 0.0f, penY);
                continue;
            }
            if (c == kEscape && escapes) {
                i = escapeSequence(i);
                const Vector3 next = vertexColor();
                if (std::memcmp(next.data(), quadColor.data(), 3 * sizeof(float)) != 0) {
                    quadColor = next;
                    nextTurn();
                }
                continue;
            }

            // The glyph step.
            const uint32_t p = c >> 8;
            if (p != pageNumber) {
                pageNumber = p;
                page = font->getPage(p);
                pageTexture = page->glTextureNum;
                nextTurn();
            }
            const uint32_t g = c & 0xFF;
            GlyphQuad& quad = quads[g];
            if ((made[g] | 1) != (turn | 1)) {
                made[g] = makeGlyphQuad(page->glyphs[g], scale, quadColor, quad) ? turn : turn + 1;
            }
            if (made[g] != turn) {
                lastDrawn = false;
                continue;
            }
            if (Wrap && i > 0 && (codes[i - 1] == kSpace || !lastDrawn) &&
                wordPassesWrapWidth(i, lane0(pen), pageNumber, page)) {
                const float penY = lane1(pen) + lineStep;
                pen = makeRow(settings.wrapIndent, penY, settings.wrapIndent, penY);
            }
            if (!cursorDone && settings.cursorPosition <= i) {
                cursorDone = true;
                placeCursor(lane0(pen), lane1(pen));
            }
            if (renderInfo) {
                if (!stream || stream->texture != pageTexture || quadsWritten == quadCapacity) {
                    if (stream) cursors[current].quads = quadsWritten;
                    StreamCursor& cursor = cursorFor(pageTexture, i);
                    stream = cursor.stream;
                    quadsWritten = cursor.quads;
                    quadCapacity = cursor.capacity;
                }
                writeQuad(reinterpret_cast<float*>(stream->vertices.data() + 4 * quadsWritten), quad, pen);
                QuadIndices(4 * quadsWritten).write(stream->indices.data() + 6 * quadsWritten);
                ++quadsWritten;
            }
            pen = add(pen, quad.advance);
            width = std::max(width, lane0(pen));
            lastDrawn = true;

            // The plain glyphs that follow, if any.
            if (renderInfo) {
                const size_t end = cursorDone ? count : std::min<size_t>(count, settings.cursorPosition);
                const RunInput input{codes,
                                     count,
                                     end,
                                     pageNumber,
                                     page->glyphs,
                                     quads.get(),
                                     made.get(),
                                     turn,
                                     reinterpret_cast<float*>(stream->vertices.data()),
                                     stream->indices.data(),
                                     quadCapacity,
                                     scale,
                                     settings.wrapWidth,
                                     settings.wrapIndent,
                                     lineStep};
                const Run run = plainGlyphs<Wrap>(Run{i + 1, pen, width, quadsWritten}, input);
                i = run.i - 1;
                pen = run.pen;
                width = run.width;
                quadsWritten = run.quads;
            }
        }
        if (stream) cursors[current].quads = quadsWritten;

        trimStreams();
        const float penX = lane0(pen), penY = lane1(pen);
        if (!cursorDone) placeCursor(penX, penY);
        output->width = std::max(width, penX);
        output->height = std::max(penY, output->height + lineStep);
    }

    void placeCursor(float penX, float penY) {
        output->cursorX = penX;
        output->cursorY = penY;
        output->cursorHeight = lineStep;
        output->cursorWidth = 2.0f;
    }

    // The colour the next quads get: the current colour, times 1 when dim under escape codes, else 2.
    Vector3 vertexColor() const {
        const float m = ((flags & STRINGACTION_ESCAPECODES) && !bright) ? 1.0f : 2.0f;
        return color * m;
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
                bright = false;
                color = settings.color;
            } else if (code == 1) {
                bright = true;
            } else if (code == 2) {
                bright = false;
            } else if (code >= 30 && code <= 37) {
                const int k = code - 30;
                color = makeVector3((k & 1) ? 0.5f : 0.0f, (k & 2) ? 0.5f : 0.0f, (k & 4) ? 0.5f : 0.0f);
            }
        }
        return i;
    }

    // Would the word starting at index k, set from pen x, pass the wrap width? Measures only; starts
    // from the walk's current page.
    bool wordPassesWrapWidth(size_t k, float x, uint32_t pageNumber, FontPage* page) {
        const float wrapWidth = settings.wrapWidth;
        for (; k < count; ++k) {
            const uint32_t c = codes[k];
            if (c == kSpace || c == kLineFeed || c == kTab) return false;
            const uint32_t p = c >> 8;
            if (p != pageNumber) {
                pageNumber = p;
                page = font->getPage(p);
            }
            const Glyph& glyph = page->glyphs[c & 0xFF];
            if (glyph.exists) x += glyph.advance * scale;
            if (x > wrapWidth) return true;
        }
        return false;
    }

    // Geometry is written straight into each stream's lists: they are sized ahead (a new stream at
    // once for every glyph still to come, within what 16-bit indices address, which with a bitmap
    // font is exactly what it receives) and cut to what was written when the walk ends.
    struct StreamCursor {
        FontRenderStream* stream;
        size_t quads;     // quads written so far
        size_t capacity;  // quads the lists are sized for
    };

    // The last stream of the texture, or a new one when there is none or it is full; its lists have
    // room for at least one more quad.
    StreamCursor& cursorFor(uint32_t texture, size_t i) {
        if (current == kNoStream || cursors[current].stream->texture != texture) {
            current = kNoStream;
            for (size_t k = cursors.size(); k-- > 0;) {
                if (cursors[k].stream->texture == texture) {
                    current = k;
                    break;
                }
            }
        }
        if (current == kNoStream || cursors[current].quads == kMaxStreamQuads) {
            FontRenderStream* stream = new FontRenderStream(texture);
            renderInfo->streams.push_back(stream);
            const size_t quads = std::min(count - i, kMaxStreamQuads);
            stream->vertices.resize(4 * quads);
            stream->indices.resize(6 * quads);
            cursors.push_back(StreamCursor{stream, 0, quads});
            current = cursors.size() - 1;
        }
        StreamCursor& cursor = cursors[current];
        if (cursor.quads == cursor.capacity) {
            cursor.capacity = std::min(2 * cursor.quads + 1, kMaxStreamQuads);
            cursor.stream->vertices.resize(4 * cursor.capacity);
            cursor.stream->indices.resize(6 * cursor.capacity);
        }
        return cursor;
    }

    // Cuts every stream's lists to what was written.
    void trimStreams() {
        for (StreamCursor& cursor : cursors) {
            cursor.stream->vertices.resize(4 * cursor.quads);
            cursor.stream->indices.resize(6 * cursor.quads);
        }
    }

    static constexpr size_t kMaxStreamQuads = FontRenderStream::kMaxStreamVertices / 4;
    static constexpr size_t kNoStream = ~size_t(0);
    static_assert(sizeof(FontVertex) == 13 * sizeof(float), "vertices are 13 packed floats");

    Font* font;
    const uint32_t* codes;  // the code points, each taken as unsigned
    size_t count;
    int flags;
    const StringActionSettings& settings;
    StringActionOutput* output;
    FontRenderInfo* renderInfo;
    float scale;
    float lineStep;  // line height times scale

    Vector3 color;  // the current colour
    bool bright = false;
    std::vector<StreamCursor> cursors;  // one per stream, in the same order
    size_t current = kNoStream;         // the cursor the last quad went to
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
