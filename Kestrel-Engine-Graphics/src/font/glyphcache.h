// The glyph cache: the one door through which a glyph of a font reaches its texels. Glyphs are keyed
// by glyph index and pixel size, never by code point, so that text whose glyphs are chosen elsewhere
// (by glyph index) goes the same way as text laid out by code point. Each glyph is measured once;
// the one painter (paint) draws it into a cell of the font's atlas when text first draws it, and
// again when the atlas has taken its cell back; every text that draws it keeps its cell through the
// text's lease. Depends on the font atlas and the font model; the glyphs come from a GlyphSource
// (a TrueType face).
//
// The way of a glyph: its entry (entry(), measured through the source), then draw() for one glyph as
// text meets it or drawAll() for a set that must share one texture (a page from Font::getPage); both
// paint through paint() what has no cell yet and give the glyph with its texture rectangle and the
// texture to draw it from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/fontatlas.h"
#include "kestrelengine/font.h"

namespace Norvo {

// A glyph of a face: its index in the face, at a pixel size (the line height the face is scaled to).
struct GlyphKey {
    uint32_t glyphIndex;
    int pixelSize;
};

// Where a cache's glyphs come from.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The glyph's metrics (exists, advance, width, height, ascent; texture coordinates 0); false, the
    // glyph then being Glyph(), when the face has no such glyph or refuses it.
    virtual bool measure(GlyphKey key, Glyph& glyph) = 0;
    // Its coverage into `height` rows of `width` bytes, `stride` apart from `cell` on, written whole
    // (all 0 when the face fails on it now).
    virtual void render(GlyphKey key, const Glyph& glyph, unsigned char* cell, size_t stride) = 0;
};

constexpr uint32_t kNoGlyphEntry = 0xFFFFFFFFu;

class GlyphCache {
public:
    // glyphCount: the source's glyph indices are below it. The atlas starts with the default side.
    GlyphCache(GlyphSource& source, uint32_t glyphCount, std::unique_ptr<AtlasTextures> textures,
               std::string fontName);

    // Gives the cache a new, empty atlas: its textures from `textures`, at most largestSide a side, the
    // font named fontName in the lines of both. Only before any glyph is drawn.
    void setAtlas(std::unique_ptr<AtlasTextures> textures, int largestSide, const std::string& fontName);

    // The glyph's entry, measured the first time it is asked for; kNoGlyphEntry for index 0 and indices
    // past the face's glyphs. Entries last as long as the cache.
    uint32_t entry(GlyphKey key);
    // The entry's metrics; texture coordinates 0.
    Glyph metrics(uint32_t entry) const;

    // The glyph ready to draw, kept for the lease: drawn gets its metrics and texture rectangle, and the
    // texture to draw it from is returned. A glyph without ink, or without room in the atlas (too large
    // for it: one "error" line, once per glyph), gets no area (width and height 0, its advance kept) and
    // goes with `texture`.
    uint32_t draw(uint32_t entry, GlyphLease& lease, uint32_t texture, Glyph& drawn);

    // The glyphs of entries[0..count) (kNoGlyphEntry: no glyph, Glyph()) ready to draw from one
    // texture, returned (0 when none has ink), each kept for the lease; drawn[i] gets entry i's metrics
    // and texture rectangle. Those without room keep their metrics and get the rectangle of nothing.
    // Entries held (hold()) just after they were asked for are painted from what was held.
    uint32_t drawAll(const uint32_t* entries, size_t count, GlyphLease& lease, Glyph* drawn);

    // Renders the entry's coverage now, while the source still has the glyph at hand, for drawAll to
    // paint without asking the source again.
    void hold(uint32_t entry);

    FontAtlas& atlas() { return *glyphAtlas; }

private:
    struct Entry {
        float advance, width, height, ascent;
        GlyphKey key;
        bool exists;
        bool tooLarge;  // no cell can hold it: it is not drawn
    };

    // Whether the entry has ink that a cell can hold; says once when it is too large for any.
    bool paintable(uint32_t entry, const Glyph& glyph);
    // The one painter: the glyph's coverage, with its ring of nothing, into its cell.
    void paint(uint32_t entry, uint32_t cell);

    GlyphSource& source;
    uint32_t glyphCount;
    std::string fontName;
    std::unique_ptr<FontAtlas> glyphAtlas;
    std::vector<Entry> entries;
    std::map<int, std::vector<uint32_t>> bySize;  // for each pixel size, each glyph index's entry
    std::vector<unsigned char> scratch;           // the painter's texels
    std::map<uint32_t, size_t> held;              // entries rendered ahead, where in heldTexels
    std::vector<unsigned char> heldTexels;
};

}  // namespace Norvo
