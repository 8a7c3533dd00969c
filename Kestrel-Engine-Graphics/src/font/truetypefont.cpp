// TrueType fonts, the font's side: a font made from a TrueType file, read as it is needed, whose pages
// are rasterised whole when asked for, or glyph by glyph as text first draws each glyph, into one
// luminance texture per page. Depends on the TrueType rasteriser, the glyph atlas, the font pages,
// texture upload, the file system and the console.
#include "font/truetypefont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "font/glyphatlas.h"
#include "font/truetyperasteriser.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "kestrelengine/imagegl.h"

namespace Norvo {

namespace {

// File name endings FreeType reads, compared without regard to letter case.
const char* const kTrueTypeEndings[] = {".ttf", ".otf", ".ttc", ".otc", ".woff", ".woff2"};

bool endsWithAnyCase(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) return false;
    for (size_t k = 0; k < ending.size(); ++k) {
        const char c = name[name.size() - ending.size() + k];
        if (char(std::tolower(static_cast<unsigned char>(c))) != ending[k]) return false;
    }
    return true;
}

bool hasTrueTypeEnding(const std::string& name) {
    for (const char* ending : kTrueTypeEndings)
        if (endsWithAnyCase(name, ending)) return true;
    return false;
}

// Page textures keep to what every GL of the engine's kind offers, and to at most this a side.
constexpr int kMaxPageTextureSide = 4096;

int maxTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return std::clamp<int>(side, 64, kMaxPageTextureSide);
}

// A new font around an open face.
Font* fontOf(GLContext* glContext, TrueTypeFace* face) {
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_TRUETYPE;
    font->source->trueTypeFace = face;
    font->lineHeight = float(kTrueTypeLinePixels);
    return font;
}

void setBit(uint64_t* bits, uint32_t g) {
    bits[g >> 6] |= uint64_t(1) << (g & 63);
}

// The texture rectangle of a glyph that shows nothing: the middle of the corner texel, which the
// cell at (1, 1) clears and no cell ever inks.
void blankRectangle(Glyph& glyph, const GlyphAtlas& atlas) {
    const float u = atlas.width() ? 0.5f / float(atlas.width()) : 0.0f;
    const float v = atlas.height() ? 0.5f / float(atlas.height()) : 0.0f;
    glyph.texLeft = glyph.texRight = u;
    glyph.texTop = glyph.texBottom = v;
}

void cellRectangle(Glyph& glyph, const GlyphAtlas& atlas, int x, int y) {
    glyph.texLeft = float(x) / float(atlas.width());
    glyph.texRight = float(x + int(glyph.width)) / float(atlas.width());
    glyph.texTop = float(y) / float(atlas.height());
    glyph.texBottom = float(y + int(glyph.height)) / float(atlas.height());
}

// A glyph's cell with a texel of nothing all round, rendered, ready to be written at (x - 1, y - 1).
class BorderedCell {
public:
    bool render(TrueTypeFace* face, uint32_t code, const Glyph& glyph) {
        stride = size_t(glyph.width) + 2;
        rows = size_t(glyph.height) + 2;
        texels.reset(new (std::nothrow) unsigned char[stride * rows]);
        if (!texels) return false;
        std::memset(texels.get(), 0, stride * rows);
        renderTrueTypeGlyph(face, code, glyph, texels.get() + stride + 1, stride);
        return true;
    }
    void upload(uint32_t texture, int x, int y) const {
        updateGLLuminanceTexture(texture, uint32_t(x - 1), uint32_t(y - 1), uint32_t(stride), uint32_t(rows),
                                 texels.get());
    }

private:
    std::unique_ptr<unsigned char[]> texels;
    size_t stride = 0, rows = 0;
};

// Makes a page texture of width x height texels whose corner texel is clear; false when the face's
// texel budget refuses it.
bool newPageTexture(TrueTypeFace* face, int width, int height, uint32_t& texture) {
    if (!takeTrueTypeTexels(face, int64_t(width) * height)) return false;
    // Its texels are written cell by cell as glyphs are drawn; those no cell writes are never read.
    GLTextureInfo info;
    createGLLuminanceTexture(nullptr, uint32_t(width), uint32_t(height), info);
    const unsigned char clear = 0;
    updateGLLuminanceTexture(info.glTextureNum, 0, 0, 1, 1, &clear);
    texture = info.glTextureNum;
    return true;
}

// Makes the started page's texture, at the size its glyphs probably need; false when there is none.
bool ensurePageTexture(TrueTypeFace* face, FontPage* page) {
    FontPageFill* fill = page->fill;
    if (page->glTextureNum) return true;
    if (fill->textureRefused) return false;
    const int maxSide = maxTextureSide();
    const int64_t estimate = trueTypeTexelEstimate(face, fill->glyphCount);
    int width = 64, height = 64;
    while (int64_t(width) * height < estimate && (width < maxSide || height < maxSide)) {
        if (width <= height && width < maxSide) {
            width *= 2;
        } else {
            height *= 2;
        }
    }
    if (!newPageTexture(face, width, height, page->glTextureNum)) {
        fill->textureRefused = true;
        return false;
    }
    fill->atlas = GlyphAtlas(width, height);
    return true;
}

// Replaces the page's texture with one twice as big in one direction (the direction a cell of w x h
// needs), drawing every glyph drawn so far at its place again; false when it cannot grow.
bool growPageTexture(TrueTypeFace* face, FontPage* page, int w, int h) {
    FontPageFill* fill = page->fill;
    const int maxSide = maxTextureSide();
    int width = fill->atlas.width(), height = fill->atlas.height();
    const bool widen = w + 2 > width || (height >= width && h + 2 <= height);
    if (widen && width < maxSide) {
        width *= 2;
    } else if (height < maxSide) {
        height *= 2;
    } else if (width < maxSide) {
        width *= 2;
    } else {
        return false;
    }
    uint32_t texture = 0;
    if (!newPageTexture(face, width, height, texture)) return false;
    fill->atlas.grow(width, height);
    for (uint32_t g = 0; g < kGlyphsPerPage; ++g) {
        Glyph& glyph = page->glyphs[g];
        if (pageBit(fill->placed, g)) {
            BorderedCell cell;
            if (cell.render(face, fill->pageNumber * kGlyphsPerPage + g, glyph))
                cell.upload(texture, fill->cellX[g], fill->cellY[g]);
            cellRectangle(glyph, fill->atlas, fill->cellX[g], fill->cellY[g]);
        } else if (pageBit(fill->drawn, g) && glyph.exists && glyph.width > 0 && glyph.height > 0) {
            blankRectangle(glyph, fill->atlas);
        }
    }
    fill->retiredTextures.push_back(page->glTextureNum);
    page->glTextureNum = texture;
    return true;
}

// Draws a measured glyph with ink into the page's texture.
void drawGlyph(TrueTypeFace* face, FontPage* page, uint32_t g) {
    FontPageFill* fill = page->fill;
    Glyph& glyph = page->glyphs[g];
    setBit(fill->drawn, g);
    blankRectangle(glyph, fill->atlas);
    if (!ensurePageTexture(face, page)) return;
    blankRectangle(glyph, fill->atlas);
    BorderedCell cell;
    if (!cell.render(face, fill->pageNumber * kGlyphsPerPage + g, glyph)) return;
    const int w = int(glyph.width), h = int(glyph.height);
    int x, y;
    while (!fill->atlas.place(w, h, x, y)) {
        if (!growPageTexture(face, page, w, h)) {
            blankRectangle(glyph, fill->atlas);
            return;
        }
    }
    cell.upload(page->glTextureNum, x, y);
    fill->cellX[g] = uint16_t(x);
    fill->cellY[g] = uint16_t(y);
    setBit(fill->placed, g);
    cellRectangle(glyph, fill->atlas, x, y);
}

}  // namespace

bool trueTypeFileName(const std::string& name, std::string& file, long& faceIndex) {
    file = name;
    faceIndex = 0;
    // "name.ttc#N": face N of the file (at most nine digits, so that it fits a FreeType face index).
    const size_t hash = name.rfind('#');
    if (hash != std::string::npos && hash + 1 < name.size() && name.size() - hash - 1 <= 9 &&
        name.find_first_not_of("0123456789", hash + 1) == std::string::npos &&
        hasTrueTypeEnding(name.substr(0, hash))) {
        file = name.substr(0, hash);
        faceIndex = std::stol(name.substr(hash + 1));
        return true;
    }
    return hasTrueTypeEnding(name);
}

Font* makeTrueTypeFont(GLContext* glContext, unsigned char* bytes, size_t length, long faceIndex,
                       std::string& error) {
    TrueTypeFace* face = adoptTrueTypeFace(bytes, length, faceIndex, error);
    return face ? fontOf(glContext, face) : nullptr;
}

Font* makeTrueTypeFontFromFile(GLContext* glContext, const std::string& file, long faceIndex,
                               std::string& error, bool& unreadable) {
    std::shared_ptr<FileSystem::detail::PartReader> reader(FileSystem::detail::PartReader::open(file));
    unreadable = !reader;
    if (!reader) return nullptr;
    TrueTypeFile source;
    source.size = uint64_t(reader->size());
    source.readPart = [reader, file, told = false](uint64_t offset, size_t length) mutable -> unsigned char* {
        std::unique_ptr<unsigned char[]> part(new (std::nothrow) unsigned char[length]);
        if (part && reader->read(int64_t(offset), reinterpret_cast<char*>(part.get()), int64_t(length)))
            return part.release();
        if (!told) {
            // Said once: from here on, glyphs that need the missing bytes are missing.
            Console::out("error") << "Could not read the font file " << file << " any more: glyphs not read "
                                  << "from it yet are missing." << std::endl;
            told = true;
        }
        return nullptr;
    };
    TrueTypeFace* face = openTrueTypeFaceFile(std::move(source), faceIndex, error);
    return face ? fontOf(glContext, face) : nullptr;
}

Font* FontRegistry::loadTrueTypeFont(const std::string&, const char* data, int length) {
    const size_t size = length > 0 ? size_t(length) : 0;
    unsigned char* bytes = size ? new (std::nothrow) unsigned char[size] : nullptr;
    std::string error = "out of memory";
    Font* font = nullptr;
    if (bytes || !size) {
        if (size) std::memcpy(bytes, data, size);
        error.clear();
        font = makeTrueTypeFont(glContext, bytes, size, 0, error);
    }
    if (!font) Console::out("error") << "TrueType decoder error: " << error << std::endl;
    return font;
}

bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page) {
    TrueTypePicture picture;
    if (!rasteriseTrueTypePage(source->trueTypeFace, pageNumber, page->glyphs, picture, maxTextureSide()))
        return false;
    if (picture.texels) {
        // One uncompressed channel: the renderer reads one, and compression would smear the edges.
        GLTextureInfo info;
        createGLLuminanceTexture(picture.texels, uint32_t(picture.width), uint32_t(picture.height), info);
        page->glTextureNum = info.glTextureNum;
    }
    return true;
}

bool startTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page, bool draw) {
    if (!page->fill) {
        const int count = trueTypeBlockGlyphCount(source->trueTypeFace, pageNumber);
        if (count == 0) return false;
        page->fill = new FontPageFill();
        page->fill->pageNumber = pageNumber;
        page->fill->glyphCount = count;
    }
    if (draw) ensurePageTexture(source->trueTypeFace, page);
    return true;
}

void buildTrueTypeGlyph(FontSource* source, FontPage* page, uint32_t g, bool draw) {
    TrueTypeFace* face = source->trueTypeFace;
    FontPageFill* fill = page->fill;
    Glyph& glyph = page->glyphs[g];
    if (!pageBit(fill->measured, g)) {
        measureTrueTypeGlyph(face, fill->pageNumber * kGlyphsPerPage + g, glyph);
        setBit(fill->measured, g);
        if (!glyph.exists || glyph.width == 0 || glyph.height == 0) setBit(fill->drawn, g);
    }
    if (draw && !pageBit(fill->drawn, g)) drawGlyph(face, page, g);
}

void releaseTrueTypeFace(FontSource* source) {
    closeTrueTypeFace(source->trueTypeFace);
    source->trueTypeFace = nullptr;
}

}  // namespace Norvo
