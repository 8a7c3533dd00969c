// TrueType fonts by code point: the blocks of 256 code points the layout reads, each glyph measured
// when text first reads it and drawn through the font's glyph cache, and the whole pages getPage
// gives, all of a page's glyphs in one texture of the atlas. Depends on the TrueType face, the glyph
// cache and the layout's view of glyphs.
#include <cstdint>

#include "font/glyphcache.h"
#include "font/layoutglyphs.h"
#include "font/truetypeface.h"
#include "font/truetypefont.h"
#include "kestrelengine/font.h"

namespace Norvo {

namespace {

// The cache's entry of a code point's glyph, kNoGlyphEntry when the face has none.
uint32_t entryOf(TrueTypeFont* font, uint32_t code) {
    const uint32_t index = trueTypeGlyphIndex(font->face, code);
    return index ? font->cache.entry(GlyphKey{index, kTrueTypeLinePixels}) : kNoGlyphEntry;
}

}  // namespace

LayoutBlock trueTypeLayoutBlock(Font* font, uint32_t n, bool draw) {
    TrueTypeFont* trueType = font->source->trueType;
    LayoutBlock block;
    if (!trueTypeBlockHasGlyphs(trueType->face, n)) return block;
    if (trueType->blocks.size() <= n) trueType->blocks.resize(size_t(n) + 1);
    std::unique_ptr<TrueTypeBlock>& made = trueType->blocks[n];
    if (!made) {
        made.reset(new TrueTypeBlock());
        made->number = n;
        made->atlas = &trueType->atlas;
        for (uint32_t& entry : made->entries) entry = kNoGlyphEntry;
        for (uint32_t& cell : made->cells) cell = kNoCell;
    }
    block.glyphs = made->glyphs;
    block.measured = made->measured;
    block.texture = draw ? trueType->cache.atlas().currentTexture() : 0;
    block.trueType = made.get();
    return block;
}

void keepLayoutTexture(Font* font, FontRenderInfo* renderInfo, uint32_t texture) {
    if (!renderInfo->glyphLease) renderInfo->glyphLease = new GlyphLease();
    font->source->trueType->atlas->keepTexture(texture, *renderInfo->glyphLease);
}

void finishLayoutGlyphs(Font* font) {
    font->source->trueType->atlas->flush();
}

void measureLayoutGlyph(Font* font, const LayoutBlock& block, uint32_t g) {
    TrueTypeBlock* made = block.trueType;
    TrueTypeFont* trueType = font->source->trueType;
    const uint32_t entry = entryOf(trueType, made->number * kGlyphsPerPage + g);
    made->entries[g] = entry;
    made->glyphs[g] = entry == kNoGlyphEntry ? Glyph() : trueType->cache.metrics(entry);
    made->measured[g >> 6] |= uint64_t(1) << (g & 63);
}

const Glyph* drawLayoutGlyphThroughCache(Font* font, const LayoutBlock& block, uint32_t g,
                                         FontRenderInfo* renderInfo, uint32_t& texture, Glyph& scratch) {
    TrueTypeBlock* made = block.trueType;
    if (!layoutGlyphMeasured(block, g)) measureLayoutGlyph(font, block, g);
    const uint32_t entry = made->entries[g];
    if (entry == kNoGlyphEntry) return &made->glyphs[g];
    if (!renderInfo->glyphLease) renderInfo->glyphLease = new GlyphLease();
    GlyphCache& cache = font->source->trueType->cache;
    FontAtlas& atlas = cache.atlas();
    // The common case: the glyph drawn before from the cell it still has.
    const uint32_t cell = made->cells[g];
    if (cell != kNoCell && atlas.holds(entry, cell, made->serials[g])) {
        atlas.keep(cell, *renderInfo->glyphLease);
        texture = atlas.texture(cell);
        return &made->glyphs[g];
    }
    const uint32_t drawnFrom = cache.draw(entry, *renderInfo->glyphLease, texture, scratch);
    const uint32_t now = atlas.cellOf(entry);
    if (scratch.width > 0 && now != kNoCell && atlas.texture(now) == drawnFrom) {
        made->glyphs[g] = scratch;
        made->cells[g] = now;
        made->serials[g] = atlas.serial(now);
    }
    texture = drawnFrom;
    return &scratch;
}

FontPage* trueTypePage(Font* font, uint32_t pageNumber) {
    TrueTypeFont* trueType = font->source->trueType;
    if (!trueTypeBlockHasGlyphs(trueType->face, pageNumber)) return nullptr;
    // Measured first, every glyph, then painted into one texture, sized for all of them at once.
    uint32_t entries[kGlyphsPerPage];
    bool any = false;
    for (uint32_t g = 0; g < kGlyphsPerPage; ++g) {
        entries[g] = entryOf(trueType, pageNumber * kGlyphsPerPage + g);
        if (entries[g] == kNoGlyphEntry) continue;
        any = any || trueType->cache.metrics(entries[g]).exists;
        // Rendered while the face has it loaded, rather than loaded again when it is painted.
        trueType->cache.hold(entries[g]);
    }
    if (!any) return nullptr;
    FontPage* page = new FontPage();
    page->glTextureNum = trueType->cache.drawAll(entries, kGlyphsPerPage, trueType->pages, page->glyphs);
    trueType->atlas->flush();
    return page;
}

}  // namespace Norvo
