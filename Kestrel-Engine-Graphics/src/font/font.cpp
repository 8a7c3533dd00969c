// Fonts: glyph pages built on first use, from a bitmap font's picture or a TrueType face, whole or (for
// the layout) glyph by glyph, and the font that owns them. Depends on the image, the GL context, texture
// upload, the font pages and the TrueType font pages.
#undef NDEBUG
#include "kestrelengine/font.h"

#include <cassert>

#include "font/fontpages.h"
#include "font/truetypefont.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "kestrelengine/imagegl.h"

namespace Norvo {

namespace {

// Fills the glyph page pageNumber of a bitmap font from its picture (a 16 x 16 grid of cells): page 0
// gets a texture of the picture and all 256 glyphs, any other page stays empty.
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

// No other block has glyphs; all of them share one empty page, built once.
FontPage* emptyPage(FontSource* source) {
    if (!source->emptyPage) source->emptyPage = new FontPage();
    return source->emptyPage;
}

}  // namespace

FontPage::FontPage() : img(nullptr), glTextureNum(0), fill(nullptr) {}

FontPage::~FontPage() {
    assert(!glTextureNum);
    assert(!img);
    assert(!fill);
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
    releasePageFill(this, glContext);
}

void releasePageFill(FontPage* page, GLContext* glContext) {
    if (!page->fill) return;
    for (uint32_t& texture : page->fill->retiredTextures) glContext->glDeleteTextures(1, &texture);
    delete page->fill;
    page->fill = nullptr;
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
    releaseTrueTypeFace(source);
    delete source;
}

FontPage* Font::getPage(uint32_t pageNumber) {
    assert(source);
    auto found = source->pages.find(pageNumber);
    if (found != source->pages.end()) {
        FontPage* page = found->second;
        if (page->fill) {
            for (uint32_t g = 0; g < kGlyphsPerPage; ++g)
                if (!glyphDrawn(page, g)) buildGlyph(this, page, g, true);
        }
        return page;
    }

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
    return emptyPage(source);
}

FontPage* layoutPage(Font* font, uint32_t pageNumber, bool draw) {
    FontSource* source = font->source;
    auto found = source->pages.find(pageNumber);
    if (found != source->pages.end()) {
        FontPage* page = found->second;
        if (draw && page->fill && !page->glTextureNum) startTrueTypeFontPage(source, pageNumber, page, true);
        return page;
    }
    if (source->kind != FONTSOURCE_TRUETYPE) return font->getPage(pageNumber);
    FontPage* page = new FontPage();
    if (startTrueTypeFontPage(source, pageNumber, page, draw)) {
        source->pages[pageNumber] = page;
        return page;
    }
    delete page;
    return emptyPage(source);
}

void buildGlyph(Font* font, FontPage* page, uint32_t g, bool draw) {
    if (page->fill) buildTrueTypeGlyph(font->source, page, g, draw);
}

}  // namespace Norvo
