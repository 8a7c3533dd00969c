// Archive internals: the archive's file as the archive uses it, a raw handle read at any offset and
// appended to. Depends on the file system's platform layer (implemented in archive.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "filesystem/filesystem_platform.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

// Opened for reading or for writing, read at any offset, appended to, straight through to the file
// with no buffer of its own. Closed when destroyed. Not thread-safe.
class ArchiveStream {
public:
    ArchiveStream() : handle(-1), failed(false) {}
    ~ArchiveStream() { close(); }
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Opens the file named name; does nothing while a file is open. Writing creates the file or
    // truncates it. A failed open puts the stream into its failure state; a successful one clears it.
    void open(const std::string& name, bool forWriting);
    // Closes the file, if one is open; false (and the failure state) when the system reports that
    // what was written may not all have reached it.
    bool close();
    bool is_open() const { return handle >= 0; }
    // True after a failed open, append or close, until the next successful open.
    bool fail() const { return failed; }

    // Reads up to count bytes at offset; the number read (fewer only at the end of the file), or -1.
    int64_t readAt(int64_t offset, char* destination, int64_t count);
    // Reads exactly count bytes at offset; false when fewer were there.
    bool readExactly(int64_t offset, char* destination, int64_t count) {
        return readAt(offset, destination, count) == count;
    }
    // Reads exactly firstCount bytes at offset into first and the secondCount bytes after them into
    // second, in one call; false when fewer were there.
    bool readExactly(int64_t offset, char* first, int64_t firstCount, char* second, int64_t secondCount);
    // Appends at the end of the file; false (and the failure state) unless everything was written.
    bool append(const char* data, int64_t count);
    // The file's current length, or -1.
    int64_t length();
    // Remembers the open file as it is now (the index describes that version); false when it cannot
    // be told.
    bool remember();
    // True when the open file is still the one remembered, unchanged.
    bool unchanged();

private:
    intptr_t handle;
    bool failed;
    Platform::FileIdentity remembered;
};

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
