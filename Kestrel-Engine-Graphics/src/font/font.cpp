// Fonts: glyph pages built on first use, from a bitmap font's picture or a TrueType face, the blocks
// the layout reads, and the font that owns them. Depends on the image, the GL context, texture upload
// and the TrueType font.
#undef NDEBUG
#include "kestrelengine/font.h"

#include <cassert>

#include "font/layoutglyphs.h"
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

LayoutBlock blockOf(const FontPage* page) {
    LayoutBlock block;
    block.glyphs = page->glyphs;
    block.texture = page->glTextureNum;
    return block;
}

}  // namespace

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
    releaseTrueTypeFont(source);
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

    FontPage* page = nullptr;
    if (source->kind == FONTSOURCE_BITMAP && pageNumber == 0) {
        page = new FontPage();
        fillBitmapFontPage(source->image, pageNumber, page);
    } else if (source->kind == FONTSOURCE_TRUETYPE) {
        page = trueTypePage(this, pageNumber);
    }
    if (!page) return emptyPage(source);
    source->pages[pageNumber] = page;
    return page;
}

LayoutBlock layoutBlock(Font* font, uint32_t n, bool draw) {
    if (font->source->kind == FONTSOURCE_TRUETYPE) {
        const LayoutBlock block = trueTypeLayoutBlock(font, n, draw);
        return block.glyphs ? block : blockOf(emptyPage(font->source));
    }
    return blockOf(font->getPage(n));
}

}  // namespace Norvo
