// Files read in parts: a file found once and then read at any offset, for a reader that needs pieces
// of a large file over a long time (a TrueType font's outlines). Internal to the engine's two halves
// (not installed); depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>

namespace Norvo {
namespace FileSystem {
namespace detail {

class PartSource;

// Found as loadFile finds a path: on disk first, then in the mounted archives; from then on it reads
// only the file it found. A read fails (false) once that file is no longer as it was when the reader
// opened it: a disk file cut short, written over or replaced, an archive unmounted or its file changed
// since it was mounted. It never hands out bytes of another file, nor of another version of it.
//
// A disk file is held open, so each part costs one read, but all readers together hold at most
// kMaxOpenFiles open: past that, the one read longest ago is closed, and opened again by its full
// name (the working directory may change meanwhile) when it is next read, checked to be the same
// file (so a file deleted or renamed while its reader holds it closed can no longer be read; on POSIX
// one held open still can). A mounted archive's entry is read through that archive while it stays
// mounted, with the archive's file closed between reads. Any thread may read a reader; the reads of
// disk files are serialised among all readers.
class PartReader {
public:
    // The disk files all readers hold open at once, at most.
    static constexpr int kMaxOpenFiles = 16;

    // The reader of path, or null when the path is nowhere, empty, or cannot be opened.
    static PartReader* open(const std::string& path);
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // The size the file had when it was opened.
    int64_t size() const { return length; }
    // count bytes from offset into destination, bytes past the end reading as zero; false when the
    // file cannot be read (any more).
    bool read(int64_t offset, char* destination, int64_t count);

private:
    PartReader() = default;

    PartSource* part = nullptr;  // owned: the file as the source that holds it opened it
    int64_t length = 0;
};

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
