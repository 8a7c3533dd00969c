// The cache of file pieces: the bytes of a TrueType face's file, all in memory or read in pieces as
// FreeType needs them, the most recently used pieces kept. Depends on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Norvo {

// A face reads a file given this way in pieces of this many bytes, when it first needs them, and
// keeps at most kTrueTypeFilePieces of them (the most recently used) in memory.
constexpr size_t kTrueTypeFilePiece = size_t(8) << 10;
constexpr size_t kTrueTypeFilePieces = 128;

// A font file read as the face needs it: its size, and a function that gives `length` bytes from
// `offset` as a new[] array the face then owns (bytes past the end of the file read as zero), or null
// when they cannot be read. The function is called on the face's thread, as long as the face is open.
struct TrueTypeFile {
    uint64_t size = 0;
    std::function<unsigned char*(uint64_t offset, size_t length)> readPart;
};

// The bytes of a face's file: all in memory, or read in pieces as they are needed, the most recently
// used pieces kept.
class FaceBytes {
public:
    FaceBytes() = default;
    FaceBytes(const FaceBytes&) = delete;
    FaceBytes& operator=(const FaceBytes&) = delete;
    ~FaceBytes() { delete[] memory; }

    // The whole file, an array from new[] that it then owns.
    void adopt(unsigned char* bytes, size_t length);
    // The file read in pieces.
    void open(TrueTypeFile source);

    bool inMemory() const { return file.readPart == nullptr; }
    const unsigned char* data() const { return memory; }

    // count bytes from offset into out; false when they are not all inside the file or cannot be read.
    bool read(uint64_t offset, size_t count, unsigned char* out);

    // Whether a read failed since the last call.
    bool takeFailure();

    uint64_t size = 0;

private:
    struct Piece {
        uint64_t index;
        uint64_t lastUse;
        std::unique_ptr<unsigned char[]> bytes;
    };

    unsigned char* readPart(uint64_t offset, size_t count);
    const unsigned char* pieceAt(uint64_t index);

    unsigned char* memory = nullptr;  // the whole file, when it is in memory
    TrueTypeFile file;                // else where its pieces come from
    std::vector<Piece> pieces;
    std::unique_ptr<uint16_t[]> slotOf;  // for each piece of the file, its slot in pieces + 1, or 0
    uint64_t clock = 0;
    bool failed = false;
};

}  // namespace Norvo
