// The glyph cache: glyphs by glyph index and pixel size, measured once, painted into the font's atlas
// by one painter when text draws them, and kept by the leases of the texts that draw them. Depends on
// the font atlas and the console.
#include "font/glyphcache.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "kestrelengine/console.h"

namespace Norvo {

// Turns a glyph index and pixel size into a small entry number, measures that glyph once, and
// paints it into the font's atlas when text draws it. Callers get a number from entry, read sizes
// through metrics, and call draw or drawAll with a lease under which the atlas keeps the cells.
// hold may render glyphs beforehand; painting then copies those texels, and drawAll discards them
// at its end. The atlas is given the member fontName because the parameter of that name has
// already been moved from.
GlyphCache::GlyphCache(GlyphSource& source, uint32_t glyphCount, std::unique_ptr<AtlasTextures> textures,
                       std::string fontName)
    : source(source),
      glyphCount(glyphCount),
      fontName(std::move(fontName)),
      glyphAtlas(new FontAtlas(std::move(textures), kDefaultGlyphAtlasSide, this->fontName)) {}

// Entries and their measurements stay valid, since they do not depend on the atlas; the name is
// set first because the new atlas receives it.
void GlyphCache::setAtlas(std::unique_ptr<AtlasTextures> textures, int largestSide, const std::string& name) {
    fontName = name;
    glyphAtlas.reset(new FontAtlas(std::move(textures), largestSide, fontName));
}

// Glyph index 0 and indices past the font's count get kNoGlyphEntry, which metrics and draw do not
// check for.
uint32_t GlyphCache::entry(GlyphKey key) {
    if (key.glyphIndex == 0 || key.glyphIndex >= glyphCount) return kNoGlyphEntry;
    std::vector<uint32_t>& table = bySize[key.pixelSize];
    // Each pixel size has a table with one slot per glyph of the font, filled the first time that
    // size is asked for.
    if (table.empty()) table.assign(glyphCount, kNoGlyphEntry);
    uint32_t& found = table[key.glyphIndex];
    if (found != kNoGlyphEntry) return found;
    Glyph glyph;
    source.measure(key, glyph);
    found = uint32_t(entries.size());
    // A glyph that does not exist gets an entry too, so it is not measured again. Entries are only
    // appended, which keeps the numbers handed out valid.
    entries.push_back(
        Entry{glyph.advance, glyph.width, glyph.height, glyph.ascent, key, glyph.exists, false});
    return found;
}

Glyph GlyphCache::metrics(uint32_t entry) const {
    const Entry& e = entries[entry];
    Glyph glyph;
    glyph.advance = e.advance;
    glyph.width = e.width;
    glyph.height = e.height;
    glyph.ascent = e.ascent;
    glyph.exists = e.exists;
    return glyph;
}

// False for glyphs without ink as well as for those the atlas can never hold. The tooLarge flag
// limits the message to once per entry.
bool GlyphCache::paintable(uint32_t entry, const Glyph& glyph) {
    if (!glyph.exists || glyph.width <= 0 || glyph.height <= 0) return false;
    Entry& e = entries[entry];
    if (!e.tooLarge && !glyphAtlas->fits(int(glyph.width), int(glyph.height))) {
        e.tooLarge = true;
        const int side = glyphAtlas->largestSide();
        Console::out("error") << "Font " << fontName << ": glyph " << e.key.glyphIndex << " (" << glyph.width
                              << " x " << glyph.height << " pixels) is larger than the font's glyph atlas ("
                              << side << " x " << side << " texels): it is not drawn." << std::endl;
    }
    return !e.tooLarge;
}

void GlyphCache::paint(uint32_t entry, uint32_t cell) {
    const Entry& e = entries[entry];
    // One empty texel surrounds the ink: a 10 x 12 glyph takes 12 x 14 = 168 texels, and its ink
    // starts at offset 12 + 1 = 13.
    const size_t stride = size_t(e.width) + 2, rows = size_t(e.height) + 2;
    const auto ahead = held.find(entry);
    if (ahead != held.end()) {
        glyphAtlas->write(cell, &heldTexels[ahead->second]);
        return;
    }
    // Clearing the whole block removes the previous glyph's texels and leaves the border empty.
    scratch.assign(stride * rows, 0);
    source.render(e.key, metrics(entry), scratch.data() + stride + 1, stride);
    glyphAtlas->write(cell, scratch.data());
}

void GlyphCache::hold(uint32_t entry) {
    const Glyph glyph = metrics(entry);
    if (!paintable(entry, glyph) || held.count(entry)) return;
    const size_t stride = size_t(glyph.width) + 2, rows = size_t(glyph.height) + 2, at = heldTexels.size();
    heldTexels.resize(at + stride * rows, 0);
    source.render(entries[entry].key, glyph, &heldTexels[at] + stride + 1, stride);
    // An offset is stored rather than a pointer, because a later resize may move the texels.
    held[entry] = at;
}

// When nothing can be drawn, the size is set to zero and the caller's own texture is returned.
uint32_t GlyphCache::draw(uint32_t entry, GlyphLease& lease, uint32_t texture, Glyph& drawn) {
    drawn = metrics(entry);
    if (!paintable(entry, drawn)) {
        drawn.width = drawn.height = 0.0f;
        return texture;
    }
    uint32_t cell = glyphAtlas->cellOf(entry);
    if (cell != kNoCell && glyphAtlas->accepting(cell)) {
        glyphAtlas->keep(cell, lease);
    } else {
        const FontAtlas::Size size{int(drawn.width), int(drawn.height)};
        glyphAtlas->place(&size, &entry, &cell, 1, lease);
        if (cell == kNoCell) {
            drawn.width = drawn.height = 0.0f;
            return texture;
        }
        // A newly placed cell does not hold this glyph's texels yet, whereas a kept one does.
        paint(entry, cell);
    }
    glyphAtlas->rectangle(cell, drawn);
    return glyphAtlas->texture(cell);
}

uint32_t GlyphCache::drawAll(const uint32_t* wanted, size_t count, GlyphLease& lease, Glyph* drawn) {
    // Each glyph with ink once, however many of the entries name it.
    std::vector<FontAtlas::Size> sizes;
    // Here at maps each wanted position to its slot in owners: wanted 7, 9, 7 gives owners 7, 9
    // and at 0, 1, 0. had remembers the cell each glyph occupied before placing.
    std::vector<uint32_t> owners, had, at(count, kNoCell);
    constexpr uint32_t kBlank = kNoCell - 1;  // ink no cell can hold
    for (size_t i = 0; i < count; ++i) {
        drawn[i] = wanted[i] == kNoGlyphEntry ? Glyph() : metrics(wanted[i]);
        if (wanted[i] == kNoGlyphEntry) continue;
        if (!paintable(wanted[i], drawn[i])) {
            if (drawn[i].exists && drawn[i].width > 0 && drawn[i].height > 0) at[i] = kBlank;
            continue;
        }
        const auto same = std::find(owners.begin(), owners.end(), wanted[i]);
        // For a glyph not seen yet this is the current size of owners, which is the slot it takes
        // below.
        at[i] = uint32_t(same - owners.begin());
        if (same != owners.end()) continue;
        sizes.push_back(FontAtlas::Size{int(drawn[i].width), int(drawn[i].height)});
        owners.push_back(wanted[i]);
        had.push_back(glyphAtlas->cellOf(wanted[i]));
    }
    std::vector<uint32_t> cells(owners.size(), kNoCell);
    glyphAtlas->place(sizes.data(), owners.data(), cells.data(), owners.size(), lease);
    uint32_t texture = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (cells[k] == kNoCell) continue;
        texture = glyphAtlas->texture(cells[k]);
        // A glyph still in its earlier cell is already painted.
        if (cells[k] != had[k]) paint(owners[k], cells[k]);
    }
    held.clear();
    heldTexels.clear();
    for (size_t i = 0; i < count; ++i) {
        if (at[i] == kNoCell) continue;
        // kBlank is tested first because it is no index into cells. This loop runs last because
        // blank rectangles need the final texture.
        if (at[i] == kBlank || cells[at[i]] == kNoCell) {
            glyphAtlas->blankRectangle(texture, drawn[i]);
        } else {
            glyphAtlas->rectangle(cells[at[i]], drawn[i]);
        }
    }
    return texture;
}

}  // namespace Norvo
