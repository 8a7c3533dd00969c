// A font's glyph atlas, its cells: kept by leases and given back, each texture's queue of cells given
// back from the least recently used, and where a cell lies in its texture. Depends on the glyph atlas.
#undef NDEBUG
#include <algorithm>
#include <cassert>

#include "font/fontatlas.h"

namespace Norvo {

void GlyphLease::release() {
    if (atlas) {
        atlas->release(*this);
    } else {
        cells.clear();
    }
}

void FontAtlas::enlist(GlyphLease& lease) {
    assert(!lease.atlas);
    lease.atlas = this;
    lease.next = leases;
    lease.previous = nullptr;
    if (leases) leases->previous = &lease;
    leases = &lease;
    if (++clock == 0) {
        // After 2^32 leases the marks start over.
        for (Cell& c : cellTable) c.stamp = 0;
        clock = 1;
    }
    lease.stamp = clock;
}

void FontAtlas::unkeep(uint32_t cell) {
    Cell& c = cellTable[cell];
    assert(c.uses > 0);
    if (--c.uses > 0) return;
    Texture& texture = slots[c.texture];
    --texture.inUse;
    if (c.owner != kNoCell && texture.open) {
        givesBack(cell);
        return;
    }
    if (c.owner != kNoCell) owned[c.owner] = kNoCell;
    c.owner = kNoCell;
    freeCell(cell);
}

void FontAtlas::release(GlyphLease& lease) {
    assert(lease.atlas == this);
    bool emptied = false;  // a texture may have nothing kept any more
    for (size_t k = 0; k < lease.cells.size(); ++k) {
        // unkeep, its common case written out: a cell that stays where it is, unused.
        const uint32_t cell = lease.cells[k];
        Cell& c = cellTable[cell];
        assert(c.uses > 0);
        if (--c.uses > 0) continue;
        Texture& texture = slots[c.texture];
        if (c.owner == kNoCell || !texture.open || texture.queued) {
            ++c.uses;
            unkeep(cell);
            emptied = true;
            continue;
        }
        emptied = --texture.inUse == 0 || emptied;
        if (++releases == 0) releases = 1;
        c.released = releases;
    }
    lease.cells.clear();
    for (uint32_t slot : lease.textures) {
        --slots[slot].kept;
        destroyIfDone(slot);
    }
    lease.textures.clear();
    if (lease.previous) lease.previous->next = lease.next;
    if (lease.next) lease.next->previous = lease.previous;
    if (leases == &lease) leases = lease.next;
    lease.atlas = nullptr;
    lease.previous = lease.next = nullptr;
    // A texture beside others that nothing keeps any more goes, so that the atlas comes back to one.
    while (emptied) {
        uint32_t idle = kNoCell, open = 0;
        for (uint32_t slot = 0; slot < slots.size(); ++slot) {
            if (!slots[slot].open) continue;
            ++open;
            if (slots[slot].inUse == 0 && (idle == kNoCell || slots[slot].made > slots[idle].made))
                idle = slot;
        }
        if (open < 2 || idle == kNoCell) break;
        retire(idle);
    }
}

void FontAtlas::freeCell(uint32_t cell) {
    const Cell& c = cellTable[cell];
    Texture& texture = slots[c.texture];
    texture.room.free(c.x, c.y, c.w);
    freedRow = c.y;
    --texture.cells;
    texture.area -= int64_t(c.w + 1) * (c.h + 1);
    freeCells.push_back(cell);
    destroyIfDone(c.texture);
}

void FontAtlas::destroyIfDone(uint32_t slot) {
    Texture& texture = slots[slot];
    if (!texture.name || texture.open || texture.cells > 0 || texture.kept > 0) return;
    store->destroy(texture.name);
    texture = Texture();
}

void FontAtlas::keepTexture(uint32_t name, GlyphLease& lease) {
    for (uint32_t slot = 0; slot < slots.size(); ++slot) {
        if (!name || slots[slot].name != name) continue;
        if (lease.atlas != this) enlist(lease);
        if (std::find(lease.textures.begin(), lease.textures.end(), slot) != lease.textures.end()) return;
        lease.textures.push_back(slot);
        ++slots[slot].kept;
        return;
    }
}

void FontAtlas::givesBack(uint32_t cell) {
    Cell& c = cellTable[cell];
    if (++releases == 0) releases = 1;
    c.released = releases;
    Texture& texture = slots[c.texture];
    if (!texture.queued) return;
    std::vector<std::pair<uint32_t, uint32_t>>& queue = texture.givenBack;
    queue.emplace_back(cell, releases);
    // Entries that no longer count are dropped, in place, once they far outnumber the cells.
    if (queue.size() - texture.oldest > 4 * size_t(texture.cells) + 1024) {
        size_t kept = 0;
        for (size_t k = texture.oldest; k < queue.size(); ++k)
            if (counts(queue[k])) queue[kept++] = queue[k];
        queue.resize(kept);
        texture.oldest = 0;
    }
}

bool FontAtlas::counts(const std::pair<uint32_t, uint32_t>& entry) const {
    const Cell& c = cellTable[entry.first];
    return c.uses == 0 && c.owner != kNoCell && c.released == entry.second;
}

void FontAtlas::rectangle(uint32_t cell, Glyph& glyph) const {
    const Cell& c = cellTable[cell];
    // Sides are powers of two: times the reciprocal is the quotient exactly.
    const float perTexel = 1.0f / float(slots[c.texture].side);
    glyph.texLeft = float(c.x) * perTexel;
    glyph.texRight = float(c.x + c.w) * perTexel;
    glyph.texTop = float(c.y) * perTexel;
    glyph.texBottom = float(c.y + c.h) * perTexel;
}

void FontAtlas::blankRectangle(uint32_t texture, Glyph& glyph) const {
    float u = 0.0f;
    for (const Texture& t : slots)
        if (texture && t.name == texture) u = 0.5f / float(t.side);
    glyph.texLeft = glyph.texRight = glyph.texTop = glyph.texBottom = u;
}

std::vector<uint32_t> FontAtlas::textures() const {
    std::vector<const Texture*> live;
    for (const Texture& texture : slots)
        if (texture.name) live.push_back(&texture);
    std::sort(live.begin(), live.end(), [](const Texture* a, const Texture* b) { return a->made < b->made; });
    std::vector<uint32_t> names;
    for (const Texture* texture : live) names.push_back(texture->name);
    return names;
}

}  // namespace Norvo
