// File system sources: a mounted archive, which owns its read-mode Archive and answers lookups through
// it. Depends on the archive class and the source interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filesystem/source.h"
#include "kestrelengine/archive.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

// Called only under the lock over the mounted archives, as the archive is not thread-safe.
class ArchiveSource : public Source {
public:
    // Opens and indexes the archive file in read mode; check archive().hasFailed().
    explicit ArchiveSource(const std::string& fileName);

    Archive& archive() { return *reader; }
    // Tells this mount from every other of the process, including a later one of the same file.
    uint64_t mountNumber() const { return number; }
    // count bytes from offset inside the entry into destination, past its end zeros; false once the
    // archive's file has changed since it was mounted, or cannot be read.
    bool readPart(const ArchiveEntry& entry, int64_t offset, char* destination, int64_t count) {
        return reader->readEntryPart(entry, offset, destination, count);
    }

    bool find(const std::string& path, Found& found) override;
    bool load(const std::string& path, const Found& found, int* length, bool addNullTerminator,
              char*& data) override;
    bool loadPart(const std::string& path, const Found& found, int length, int offset, char*& data) override;
    bool openPart(const std::string& path, const Found& found, PartSource*& part, int64_t& size) override;
    bool isFolder(const std::string& path) override;
    bool list(const std::string& directory, std::set<std::string>& names) override;

private:
    std::unique_ptr<Archive> reader;
    const uint64_t number;
};

// Reads as ArchiveSource::readPart through the archive of that mount number while it stays mounted,
// under the lock over the mounted archives; false once it is unmounted.
bool readMountedEntry(uint64_t mountNumber, const ArchiveEntry& entry, int64_t offset, char* destination,
                      int64_t count);

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
