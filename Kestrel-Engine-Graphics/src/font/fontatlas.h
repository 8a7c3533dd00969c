// A font's glyph atlas: the textures that hold its glyphs' cells, which cells live text keeps
// (leases), and which cells give their place back when room is needed. Every texture decision of a
// font is made here: the first texture's side, growing it, a texture beside it only when everything
// in it is in use, eviction least recently used first, and what follows when a texture cannot be
// made (fontatlas.cpp); the cells themselves and the leases that keep them (atlascells.cpp); the
// texels written to the cells (atlaswrites.cpp).
// Depends on the glyph atlas, the font model and the console; the textures are made through
// AtlasTextures (GL textures, or memory where no GL context can be had).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/atlastextures.h"
#include "font/glyphatlas.h"
#include "kestrelengine/font.h"

namespace Norvo {

class FontAtlas;

constexpr uint32_t kNoCell = 0xFFFFFFFFu;

// A list of cells, its first few held in place: most texts keep few glyphs.
class CellList {
public:
    void push_back(uint32_t cell) {
        if (count < kInPlace) {
            inPlace[count] = cell;
        } else {
            more.push_back(cell);
        }
        ++count;
    }
    void pop_back() {
        if (count > kInPlace) more.pop_back();
        --count;
    }
    uint32_t operator[](size_t i) const { return i < kInPlace ? inPlace[i] : more[i - kInPlace]; }
    uint32_t back() const { return (*this)[count - 1]; }
    size_t size() const { return count; }
    void clear() {
        count = 0;
        more.clear();
    }

private:
    static constexpr size_t kInPlace = 32;
    uint32_t inPlace[kInPlace];
    size_t count = 0;
    std::vector<uint32_t> more;
};

// The cells one layout's geometry (or a font's whole pages) draws from, kept in the atlas until the
// lease is released: no other glyph takes their place meanwhile. A lease may outlive its atlas: the
// atlas lets go of its leases when it goes.
class GlyphLease {
public:
    GlyphLease() = default;
    ~GlyphLease() { release(); }
    GlyphLease(const GlyphLease&) = delete;
    GlyphLease& operator=(const GlyphLease&) = delete;

    // Gives every cell and texture back; the lease may then keep some again.
    void release();
    // Cells kept, counted once for each time they were kept.
    size_t size() const { return cells.size(); }

private:
    friend class FontAtlas;
    FontAtlas* atlas = nullptr;  // set while it keeps cells
    uint32_t stamp = 0;          // its mark on the cells it keeps
    CellList cells;
    std::vector<uint32_t> textures;  // slots of textures kept whole
    GlyphLease* previous = nullptr;  // the atlas's live leases
    GlyphLease* next = nullptr;
};

// Cells are w x h texels at (x, y) of one texture, with a texel of nothing all round (GlyphAtlas).
// Each belongs to an owner (a glyph: any number below 2^32 - 1 the caller picks) until the owner gets
// another cell or the atlas takes it back; a cell kept by a lease is never taken back or written over,
// even when its owner has moved on. Textures are square with power-of-two sides, the first a quarter
// of the largest side (at least 64), doubled while they fill up until they reach the largest side;
// textures left behind by growing, and textures beside the first at the largest side, go once no
// lease keeps anything in them. All of an atlas's textures together stay within the image pixel limit
// (getImagePixelLimit). Single-threaded, like the fonts.
class FontAtlas {
public:
    struct Size {
        int w, h;
    };

    // largestSide: a power of two, at least 64. fontName names the font in the atlas's lines.
    FontAtlas(std::unique_ptr<AtlasTextures> textures, int largestSide, std::string fontName);
    // Deletes the textures; leases still alive keep nothing from then on.
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    int largestSide() const { return maxSide; }
    // Whether a cell of w x h can have room at all (in an empty texture of the largest side).
    bool fits(int w, int h) const;

    // The texture new cells go to, made when there is none yet; 0 when none can be made.
    uint32_t currentTexture();

    // Cells for owners[0..count) of sizes[0..count), all in one texture, each kept by the lease, in
    // cells[0..count): an owner's cell in that texture is kept again, the others get new cells there
    // (their cells elsewhere go, once no lease keeps them). The texture is, in this order: a texture
    // that has the room; the current texture grown (up to the largest side); a texture of the largest
    // side once its least recently used cells that no lease keeps have given their place back; a new
    // texture of the largest side. When even that leaves some without room (they do not fit one
    // texture together, or no texture can be made: one "error" line, once), those get kNoCell and the
    // others the room there is. Returns how many got kNoCell.
    size_t place(const Size* sizes, const uint32_t* owners, uint32_t* cells, size_t count, GlyphLease& lease);

    // The owner's cell, kNoCell when it has none.
    uint32_t cellOf(uint32_t owner) const { return owner < owned.size() ? owned[owner] : kNoCell; }
    // A number no other placing of a cell had: a cell of the same number is the same place.
    uint32_t serial(uint32_t cell) const { return cellTable[cell].serial; }
    // Whether new text may draw from the cell (its texture is not left behind by growing).
    bool accepting(uint32_t cell) const { return slots[cellTable[cell].texture].open; }
    // Whether the owner still has the cell of that serial, in a texture new text may draw from.
    bool holds(uint32_t owner, uint32_t cell, uint32_t serial) const {
        return owner < owned.size() && owned[owner] == cell && cellTable[cell].serial == serial &&
               slots[cellTable[cell].texture].open;
    }
    // Keeps the texture (a name of textures()) for the lease, so that geometry drawing from it with
    // no cell of its own (a glyph without ink) never names a texture that is gone.
    void keepTexture(uint32_t texture, GlyphLease& lease);
    // Keeps the cell for the lease.
    void keep(uint32_t cell, GlyphLease& lease) {
        if (lease.atlas != this) enlist(lease);
        Cell& c = cellTable[cell];
        if (c.stamp == lease.stamp) return;
        c.stamp = lease.stamp;
        if (c.uses++ == 0) ++slots[c.texture].inUse;
        lease.cells.push_back(cell);
    }

    // Writes the cell's texels: (w + 2) x (h + 2) of them, the cell with its ring of nothing. They
    // reach the texture at flush().
    void write(uint32_t cell, const unsigned char* texels);
    // Writes what write() gathered to the textures, each run of cells side by side on a shelf in one
    // go: before anything draws from the cells written.
    void flush();
    // The cell's texture, and its rectangle in texture coordinates into the glyph.
    uint32_t texture(uint32_t cell) const { return slots[cellTable[cell].texture].name; }
    void rectangle(uint32_t cell, Glyph& glyph) const;
    // The rectangle of nothing in the texture: the middle of its corner texel, which no cell inks.
    void blankRectangle(uint32_t texture, Glyph& glyph) const;

    // The textures there are now, oldest first.
    std::vector<uint32_t> textures() const;

    // Called by a lease.
    void release(GlyphLease& lease);

private:
    struct Cell {
        uint16_t x, y, w, h;
        uint32_t texture;   // slot in slots
        uint32_t uses;      // leases keeping it
        uint32_t owner;     // kNoCell once the owner has moved on
        uint32_t stamp;     // of the last lease that kept it
        uint32_t serial;    // of its placing
        uint32_t released;  // when a lease last gave it back
    };
    struct Texture {
        uint32_t name = 0;  // 0: the slot is free
        int side = 0;
        bool open = false;  // new cells may go here
        GlyphAtlas room;
        uint32_t cells = 0;  // cells in it
        int64_t area = 0;    // texels they take, a gutter each
        uint32_t inUse = 0;  // cells a lease keeps
        uint32_t kept = 0;   // leases that keep the texture itself
        // The cells leases gave back, least recently first, with when: an entry counts while its cell,
        // still unused and owned, was last given back then. Kept from the first time a cell has to
        // give its place back: until then the order is in the cells' own times.
        std::vector<std::pair<uint32_t, uint32_t>> givenBack;
        size_t oldest = 0;    // the first entry that may count
        bool queued = false;  // givenBack is kept
        uint32_t made = 0;    // the order textures were made in
    };

    // How attempt finds room: as the texture is; once unused cells give their place back (the texture
    // tried as it is already); the same, placing what finds room when not all does.
    enum class Room { AsItIs, GivenBack, WhatThereIs };
    bool attempt(uint32_t slot, const Size* sizes, const uint32_t* owners, uint32_t* cells, size_t count,
                 GlyphLease& lease, Room room);
    // nearRow >= 0: only where the cell of that row was just given back (GlyphAtlas::placeNear).
    size_t commit(uint32_t slot, const Size* sizes, const uint32_t* owners, uint32_t* cells, size_t count,
                  GlyphLease& lease, int nearRow = -1);
    bool roomFor(uint32_t slot, const Size* sizes, const uint32_t* owners, size_t count) const;
    bool evictOldest(uint32_t slot, size_t count);
    uint32_t newTexture(int side);
    void retire(uint32_t slot);
    void enlist(GlyphLease& lease);
    void unkeep(uint32_t cell);
    // Deletes the slot's texture once it takes no new cells and nothing is left in it or kept of it.
    void destroyIfDone(uint32_t slot);
    void freeCell(uint32_t cell);
    void givesBack(uint32_t cell);
    bool counts(const std::pair<uint32_t, uint32_t>& entry) const;
    uint32_t newestOpen() const;

    // A write gathered for flush(): the cell's place (ring included) and its texels in `gathered`.
    struct Gathered {
        uint32_t slot, texture;
        int x, y, w, h;
        size_t at;
    };

    std::unique_ptr<AtlasTextures> store;
    std::vector<Gathered> writes;
    std::vector<unsigned char> gathered, run;
    int maxSide;
    std::string fontName;
    bool refused = false;  // a texture could not be made: no more are tried
    std::vector<Texture> slots;
    std::vector<Cell> cellTable;
    std::vector<uint32_t> freeCells;
    std::vector<uint32_t> owned;  // each owner's cell
    uint32_t madeCount = 0;
    uint32_t serials = 0;             // the last cell serial given
    int freedRow = 0;                 // the row of the cell freed last
    std::vector<uint32_t> openOrder;  // place()'s list of open textures
    uint32_t releases = 0;            // the last time a lease gave a cell back
    uint32_t clock = 0;               // the last lease stamp given
    GlyphLease* leases = nullptr;
};

}  // namespace Norvo
