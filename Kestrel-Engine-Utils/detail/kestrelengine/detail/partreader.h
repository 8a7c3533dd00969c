// Files read in parts: a file opened once and then read at any offset, for a reader that needs pieces
// of a large file over a long time (a TrueType font's outlines). Internal to the engine's two halves
// (not installed); depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>

namespace Norvo {
namespace FileSystem {
namespace detail {

class PartSource;

// Found as loadFile finds a path: on disk first, then in the mounted archives. A disk file is held
// open, so each part costs one read (on POSIX it even stays readable after it is deleted); a mounted
// archive's entry is read through the file system each time, so its archive must stay mounted. Not
// thread-safe: one thread reads it.
class PartReader {
public:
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
