// A font's glyph atlas, its writes: the texels painted into cells gathered as text meets its glyphs,
// and written to the textures when the text is laid out, cells side by side on a shelf in one go.
// Depends on the atlas's textures.
#include <algorithm>
#include <cstring>

#include "font/fontatlas.h"

namespace Norvo {

void FontAtlas::write(uint32_t cell, const unsigned char* texels) {
    const Cell& c = cellTable[cell];
    const size_t bytes = size_t(c.w + 2) * (c.h + 2);
    writes.push_back(
        Gathered{c.texture, slots[c.texture].name, c.x - 1, c.y - 1, c.w + 2, c.h + 2, gathered.size()});
    gathered.insert(gathered.end(), texels, texels + bytes);
}

void FontAtlas::flush() {
    if (writes.empty()) return;
    std::sort(writes.begin(), writes.end(), [](const Gathered& a, const Gathered& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    for (size_t first = 0; first < writes.size();) {
        // A run: cells of one shelf each starting at the ring of the one before.
        size_t end = first + 1;
        int rows = writes[first].h;
        while (end < writes.size() && writes[end].slot == writes[first].slot &&
               writes[end].y == writes[first].y &&
               writes[end].x == writes[end - 1].x + writes[end - 1].w - 1) {
            rows = std::max(rows, writes[end].h);
            ++end;
        }
        const Gathered& head = writes[first];
        // A texture gone since (a text that kept nothing of it) takes nothing.
        if (slots[head.slot].name == head.texture) {
            if (end == first + 1) {
                store->write(head.texture, head.x, head.y, head.w, head.h, &gathered[head.at]);
            } else {
                // Below a cell lower than the run's highest lie only its own texels, nothing, and
                // between cells their shared ring.
                const int columns = writes[end - 1].x + writes[end - 1].w - head.x;
                run.assign(size_t(columns) * rows, 0);
                for (size_t k = first; k < end; ++k) {
                    const Gathered& cell = writes[k];
                    for (int row = 0; row < cell.h; ++row)
                        std::memcpy(&run[size_t(row) * columns + size_t(cell.x - head.x)],
                                    &gathered[cell.at + size_t(row) * cell.w], size_t(cell.w));
                }
                store->write(head.texture, head.x, head.y, columns, rows, run.data());
            }
        }
        first = end;
    }
    writes.clear();
    gathered.clear();
}

}  // namespace Norvo
