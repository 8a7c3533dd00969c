// The cache of file pieces: a TrueType face's file read through its TrueTypeFile in pieces of
// kTrueTypeFilePiece bytes, at most kTrueTypeFilePieces kept, the least recently used going first.
// Depends on nothing.
#include "font/truetypefilepieces.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Norvo {

void FaceBytes::adopt(unsigned char* bytes, size_t length) {
    memory = bytes;
    size = length;
}

void FaceBytes::open(TrueTypeFile source) {
    size = source.size;
    file = std::move(source);
    pieces.reserve(kTrueTypeFilePieces);
    // Which slot holds each piece: 2 bytes per piece of the file, fewer than its bytes by far.
    slotOf.reset(new (std::nothrow) uint16_t[size_t(size / kTrueTypeFilePiece + 1)]());
}

bool FaceBytes::read(uint64_t offset, size_t count, unsigned char* out) {
    if (offset > size || count > size - offset) return false;
    if (inMemory()) {
        if (count) std::memcpy(out, memory + offset, count);
        return true;
    }
    // A long stretch (a table FreeType keeps) is read at once, not piece by piece.
    if (count >= 2 * kTrueTypeFilePiece) {
        std::unique_ptr<unsigned char[]> part(readPart(offset, count));
        if (!part) return false;
        std::memcpy(out, part.get(), count);
        return true;
    }
    while (count > 0) {
        const uint64_t index = offset / kTrueTypeFilePiece;
        const unsigned char* piece = pieceAt(index);
        if (!piece) return false;
        const size_t within = size_t(offset - index * kTrueTypeFilePiece);
        const size_t take = std::min(count, kTrueTypeFilePiece - within);
        std::memcpy(out, piece + within, take);
        out += take;
        offset += take;
        count -= take;
    }
    return true;
}

bool FaceBytes::takeFailure() {
    const bool was = failed;
    failed = false;
    return was;
}

unsigned char* FaceBytes::readPart(uint64_t offset, size_t count) {
    unsigned char* part = file.readPart(offset, count);
    if (!part) failed = true;
    return part;
}

const unsigned char* FaceBytes::pieceAt(uint64_t index) {
    if (!slotOf) return nullptr;
    ++clock;
    if (const uint16_t slot = slotOf[index]) {
        pieces[slot - 1].lastUse = clock;
        return pieces[slot - 1].bytes.get();
    }
    const uint64_t offset = index * kTrueTypeFilePiece;
    unsigned char* bytes = readPart(offset, size_t(std::min<uint64_t>(kTrueTypeFilePiece, size - offset)));
    if (!bytes) return nullptr;
    size_t slot = pieces.size();
    if (slot < kTrueTypeFilePieces) {
        pieces.push_back(Piece{index, clock, nullptr});
    } else {
        // The least recently used piece goes.
        slot = 0;
        for (size_t k = 1; k < pieces.size(); ++k)
            if (pieces[k].lastUse < pieces[slot].lastUse) slot = k;
        slotOf[pieces[slot].index] = 0;
    }
    pieces[slot] = Piece{index, clock, std::unique_ptr<unsigned char[]>(bytes)};
    slotOf[index] = uint16_t(slot + 1);
    return bytes;
}

}  // namespace Norvo
