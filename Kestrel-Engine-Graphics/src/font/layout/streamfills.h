// The layout's render streams as it writes them: geometry goes straight into each stream's lists,
// sized ahead (a new stream at once for every glyph still to come, within what 16-bit indices address,
// which with a bitmap font is exactly what it receives) and cut to what was written when the walk
// ends. Depends on the font model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrelengine/font.h"

namespace Norvo {
namespace layout {

// How far a stream's lists are written, and how far they are sized.
struct StreamFill {
    FontRenderStream* stream;
    size_t quads;     // quads written so far
    size_t capacity;  // quads the lists are sized for
};

// The fills of one layout's streams, one per stream, in the same order.
class StreamFills {
public:
    StreamFills(FontRenderInfo* renderInfo, size_t count) : renderInfo(renderInfo), count(count) {}

    // The fill the last quad went to.
    StreamFill& current() { return fills[currentFill]; }

    // The fill of the last stream of the texture, or of a new one when there is none or it is full;
    // its lists have room for at least one more quad. i: the code point the quad is for.
    StreamFill& fillFor(uint32_t texture, size_t i) {
        if (currentFill == kNoStream || fills[currentFill].stream->texture != texture) {
            currentFill = kNoStream;
            for (size_t k = fills.size(); k-- > 0;) {
                if (fills[k].stream->texture == texture) {
                    currentFill = k;
                    break;
                }
            }
        }
        if (currentFill == kNoStream || fills[currentFill].quads == kMaxStreamQuads) {
            FontRenderStream* stream = new FontRenderStream(texture);
            renderInfo->streams.push_back(stream);
            const size_t quads = std::min(count - i, kMaxStreamQuads);
            stream->vertices.resize(4 * quads);
            stream->indices.resize(6 * quads);
            fills.push_back(StreamFill{stream, 0, quads});
            currentFill = fills.size() - 1;
        }
        StreamFill& fill = fills[currentFill];
        if (fill.quads == fill.capacity) {
            fill.capacity = std::min(2 * fill.quads + 1, kMaxStreamQuads);
            fill.stream->vertices.resize(4 * fill.capacity);
            fill.stream->indices.resize(6 * fill.capacity);
        }
        return fill;
    }

    // Cuts every stream's lists to what was written.
    void trim() {
        for (StreamFill& fill : fills) {
            fill.stream->vertices.resize(4 * fill.quads);
            fill.stream->indices.resize(6 * fill.quads);
        }
    }

private:
    static constexpr size_t kMaxStreamQuads = FontRenderStream::kMaxStreamVertices / 4;
    static constexpr size_t kNoStream = ~size_t(0);

    FontRenderInfo* renderInfo;
    size_t count;  // code points of the text
    std::vector<StreamFill> fills;
    size_t currentFill = kNoStream;
};

}  // namespace layout
}  // namespace Norvo
