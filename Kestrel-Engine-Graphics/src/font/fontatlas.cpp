// A font's glyph atlas, where cells go: the textures made, grown while they fill up and given up once
// empty, and cells placed in them, unused ones giving their place back least recently used first.
// Depends on the glyph atlas, the atlas's textures, the image pixel limit and the console.
#undef NDEBUG
#include "font/fontatlas.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <utility>

#include "kestrelengine/console.h"
#include "kestrelengine/image.h"

namespace Norvo {

namespace {

constexpr int kSmallestFirstSide = 64;

}  // namespace

FontAtlas::FontAtlas(std::unique_ptr<AtlasTextures> textures, int largestSide, std::string fontName)
    : store(std::move(textures)), maxSide(largestSide), fontName(std::move(fontName)) {}

FontAtlas::~FontAtlas() {
    while (leases) {
        GlyphLease* lease = leases;
        leases = lease->next;
        lease->atlas = nullptr;
        lease->cells.clear();
        lease->textures.clear();
        lease->previous = lease->next = nullptr;
    }
    for (const Texture& texture : slots)
        if (texture.name) store->destroy(texture.name);
}

bool FontAtlas::fits(int w, int h) const {
    return w >= 1 && h >= 1 && int64_t(w) + 2 <= maxSide && int64_t(h) + 2 <= maxSide;
}

uint32_t FontAtlas::newestOpen() const {
    uint32_t newest = kNoCell;
    for (uint32_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot].open && (newest == kNoCell || slots[slot].made > slots[newest].made)) newest = slot;
    return newest;
}

uint32_t FontAtlas::currentTexture() {
    uint32_t slot = newestOpen();
    if (slot == kNoCell) slot = newTexture(std::min(maxSide, std::max(kSmallestFirstSide, maxSide / 4)));
    return slot == kNoCell ? 0 : slots[slot].name;
}

uint32_t FontAtlas::newTexture(int side) {
    if (refused) return kNoCell;
    int64_t texels = int64_t(side) * side;
    for (const Texture& texture : slots) texels += int64_t(texture.side) * texture.side;
    std::string why;
    uint32_t name = 0;
    if (texels > getImagePixelLimit()) {
        why = "the font's textures would pass the image pixel limit";
    } else {
        name = store->create(side, why);
    }
    if (!name) {
        // Said once: from here on the font makes do with the textures it has.
        refused = true;
        Console::out("error") << "Font " << fontName << ": no glyph texture of " << side << " x " << side
                              << " texels could be made (" << why
                              << "): glyphs without room in the font's textures are not drawn." << std::endl;
        return kNoCell;
    }
    uint32_t slot = 0;
    while (slot < slots.size() && slots[slot].name) ++slot;
    if (slot == slots.size()) slots.emplace_back();
    Texture& texture = slots[slot];
    texture = Texture();
    texture.name = name;
    texture.side = side;
    texture.open = true;
    texture.room = GlyphAtlas(side, side);
    texture.made = ++madeCount;
    return slot;
}

size_t FontAtlas::place(const Size* sizes, const uint32_t* owners, uint32_t* cells, size_t count,
                        GlyphLease& lease) {
    std::fill(cells, cells + count, kNoCell);
    if (count == 0) return 0;
    // The open textures, newest first.
    auto openSlots = [this]() -> const std::vector<uint32_t>& {
        openOrder.clear();
        for (uint32_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].open) openOrder.push_back(slot);
        std::sort(openOrder.begin(), openOrder.end(),
                  [this](uint32_t a, uint32_t b) { return slots[a].made > slots[b].made; });
        return openOrder;
    };
    // A texture with the room, newest first.
    for (uint32_t slot : openSlots())
        if (attempt(slot, sizes, owners, cells, count, lease, Room::AsItIs)) return 0;
    // The current texture grown: the cache grows to its largest side before it gives glyphs up.
    for (;;) {
        const uint32_t current = newestOpen();
        if (current != kNoCell && slots[current].side >= maxSide) break;
        if (current == kNoCell && currentTexture() == 0) break;
        if (current == kNoCell) {
            if (attempt(newestOpen(), sizes, owners, cells, count, lease, Room::AsItIs)) return 0;
            continue;
        }
        const uint32_t grown = newTexture(slots[current].side * 2);
        if (grown == kNoCell) break;
        const std::vector<uint32_t> others = openSlots();
        for (uint32_t slot : others)
            if (slot != grown) retire(slot);
        if (attempt(grown, sizes, owners, cells, count, lease, Room::AsItIs)) return 0;
    }
    // Unused cells give their place back, least recently used first (each texture was tried as it is).
    for (uint32_t slot : openSlots())
        if (slots[slot].side >= maxSide && attempt(slot, sizes, owners, cells, count, lease, Room::GivenBack))
            return 0;
    // Everything is in use: a texture beside the others, or, when none can be made, what room there is.
    uint32_t target = newTexture(maxSide);
    const bool fresh = target != kNoCell;
    if (!fresh) target = newestOpen();
    if (target == kNoCell) return count;
    attempt(target, sizes, owners, cells, count, lease, Room::WhatThereIs);
    const size_t missed = size_t(std::count(cells, cells + count, kNoCell));
    if (fresh && missed > 0)
        Console::out("error") << "Font " << fontName << ": " << count
                              << " glyphs do not fit one glyph texture of " << maxSide << " x " << maxSide
                              << " texels together: " << missed << " of them are not drawn." << std::endl;
    return missed;
}

bool FontAtlas::attempt(uint32_t slot, const Size* sizes, const uint32_t* owners, uint32_t* cells,
                        size_t count, GlyphLease& lease, Room room) {
    const bool evict = room != Room::AsItIs, partial = room == Room::WhatThereIs;
    // The owners' cells already here are kept first, so that making room never takes them.
    const size_t keptBefore = lease.cells.size();
    size_t needed = 0, last = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t cell = cellOf(owners[i]);
        if (cell != kNoCell && cellTable[cell].texture == slot) {
            keep(cell, lease);
            cells[i] = cell;
        } else {
            ++needed;
            last = i;
        }
    }
    bool fits = needed == 0;
    if (needed == 1) {
        // One cell, as text meets its glyphs: placed straight away, a cell given back before each try.
        fits =
            room != Room::GivenBack && commit(slot, sizes + last, owners + last, cells + last, 1, lease) == 1;
        while (!fits && evict && evictOldest(slot, 1))
            fits = commit(slot, sizes + last, owners + last, cells + last, 1, lease, freedRow) == 1;
    } else if (needed > 1) {
        // Room for all of them in the texture, tried on a copy of its shelves (unless their area alone
        // is more than is free), unused cells given back in ever larger batches.
        int64_t area = 0;
        for (size_t i = 0; i < count; ++i)
            if (cells[i] == kNoCell) area += int64_t(sizes[i].w + 1) * (sizes[i].h + 1);
        const Texture& texture = slots[slot];
        fits =
            area <= int64_t(texture.side) * texture.side - texture.area && roomFor(slot, sizes, cells, count);
        for (size_t batch = 1; !fits && evict; batch *= 2) {
            if (!evictOldest(slot, batch)) break;
            fits = roomFor(slot, sizes, cells, count);
        }
        if (fits || partial) commit(slot, sizes, owners, cells, count, lease);
    }
    if (fits || partial) return true;
    while (lease.cells.size() > keptBefore) {
        const uint32_t cell = lease.cells.back();
        lease.cells.pop_back();
        cellTable[cell].stamp = 0;
        unkeep(cell);
    }
    std::fill(cells, cells + count, kNoCell);
    return false;
}

bool FontAtlas::roomFor(uint32_t slot, const Size* sizes, const uint32_t* cells, size_t count) const {
    GlyphAtlas trial = slots[slot].room;
    int x, y;
    for (size_t i = 0; i < count; ++i)
        if (cells[i] == kNoCell && !trial.place(sizes[i].w, sizes[i].h, x, y)) return false;
    return true;
}

size_t FontAtlas::commit(uint32_t slot, const Size* sizes, const uint32_t* owners, uint32_t* cells,
                         size_t count, GlyphLease& lease, int nearRow) {
    size_t placed = 0;
    for (size_t i = 0; i < count; ++i) {
        int x, y;
        if (cells[i] != kNoCell) continue;
        GlyphAtlas& room = slots[slot].room;
        if (!(nearRow >= 0 ? room.placeNear(nearRow, sizes[i].w, sizes[i].h, x, y)
                           : room.place(sizes[i].w, sizes[i].h, x, y)))
            continue;
        uint32_t cell;
        if (freeCells.empty()) {
            cell = uint32_t(cellTable.size());
            cellTable.emplace_back();
        } else {
            cell = freeCells.back();
            freeCells.pop_back();
        }
        cellTable[cell] = Cell{uint16_t(x),
                               uint16_t(y),
                               uint16_t(sizes[i].w),
                               uint16_t(sizes[i].h),
                               slot,
                               0,
                               owners[i],
                               0,
                               ++serials,
                               0};
        ++slots[slot].cells;
        slots[slot].area += int64_t(sizes[i].w + 1) * (sizes[i].h + 1);
        keep(cell, lease);
        cells[i] = cell;
        ++placed;
        // The owner moves to its new cell; the old one goes once no lease keeps it.
        if (owners[i] >= owned.size()) owned.resize(size_t(owners[i]) + 1, kNoCell);
        const uint32_t old = owned[owners[i]];
        owned[owners[i]] = cell;
        if (old != kNoCell) {
            cellTable[old].owner = kNoCell;
            if (cellTable[old].uses == 0) freeCell(old);
        }
    }
    return placed;
}

bool FontAtlas::evictOldest(uint32_t slot, size_t count) {
    size_t evicted = 0;
    Texture& texture = slots[slot];
    if (!texture.queued) {
        // The first time: the unused cells in the order they were given back.
        for (uint32_t cell = 0; cell < cellTable.size(); ++cell) {
            const std::pair<uint32_t, uint32_t> entry(cell, cellTable[cell].released);
            if (cellTable[cell].texture == slot && counts(entry)) texture.givenBack.push_back(entry);
        }
        std::sort(texture.givenBack.begin(), texture.givenBack.end(),
                  [](const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) {
                      return a.second < b.second;
                  });
        texture.queued = true;
    }
    while (evicted < count && texture.oldest < texture.givenBack.size()) {
        const std::pair<uint32_t, uint32_t> entry = texture.givenBack[texture.oldest++];
        if (!counts(entry)) continue;
        Cell& c = cellTable[entry.first];
        owned[c.owner] = kNoCell;
        c.owner = kNoCell;
        freeCell(entry.first);
        ++evicted;
    }
    if (texture.oldest == texture.givenBack.size()) {
        texture.givenBack.clear();
        texture.oldest = 0;
    }
    return evicted > 0;
}

void FontAtlas::retire(uint32_t slot) {
    Texture& texture = slots[slot];
    texture.open = false;
    evictOldest(slot, texture.cells);
    destroyIfDone(slot);
}

}  // namespace Norvo
