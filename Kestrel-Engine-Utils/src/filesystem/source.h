// File system sources: what the disk and each mounted archive answer alike (find, read, is a folder,
// list), and the walk over them in lookup order. Depends on the archive index's entry type.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "filesystem/archiveindex.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

// A file opened by a source for reading in parts (PartReader's), read at any offset.
class PartSource {
public:
    virtual ~PartSource() = default;
    // count bytes from offset into destination, bytes past the end reading as zero; false when the
    // file cannot be read (any more).
    virtual bool read(int64_t offset, char* destination, int64_t count) = 0;
};

// What a source holds under a path, as its find saw it; handed back to the same source's reads.
struct Found {
    // In the file system's terms: a 32-bit count, -1 for a disk file too large to describe.
    int size = -1;
    // The disk finds a folder too, with whatever size the platform gives it; reading it fails.
    bool isFolder = false;
    // An archive's entry.
    ArchiveEntry entry = {0, 0};
};

// The disk or one mounted archive. The reads return true when this source answers, with data null
// where it has the path but no bytes to give (a damaged record); false passes the read on to the
// next source, as the disk does when the file it found cannot be read. An archive always answers.
class Source {
public:
    virtual ~Source() = default;

    // Looks the path up once: true when this source holds it (on disk anything there; in an archive
    // an entry, never a folder).
    virtual bool find(const std::string& path, Found& found) = 0;
    // The whole of what find found (new[]), plus a zero byte with addNullTerminator; length receives
    // the size read, plus one for the zero byte.
    virtual bool load(const std::string& path, const Found& found, int* length, bool addNullTerminator,
                      char*& data) = 0;
    // length bytes from offset (new[]); bytes past the end read as zero.
    virtual bool loadPart(const std::string& path, const Found& found, int length, int offset,
                          char*& data) = 0;
    // Opens what find found for reading in parts (new), its size in size.
    virtual bool openPart(const std::string& path, const Found& found, PartSource*& part, int64_t& size) = 0;
    virtual bool isFolder(const std::string& path) = 0;
    // Adds the bare names in the directory (on disk those not starting with '.'); false when this
    // source holds the directory but cannot list it.
    virtual bool list(const std::string& directory, std::set<std::string>& names) = 0;
};

// A call of visitSources' visitor, without copying or allocating it.
class SourceVisitor {
public:
    template <typename Visit>
    SourceVisitor(Visit& visit)  // NOLINT: made from a lambda at every call
        : object(&visit), call([](void* o, Source& s) { return (*static_cast<Visit*>(o))(s); }) {}
    bool operator()(Source& source) const { return call(object, source); }

private:
    void* object;
    bool (*call)(void*, Source&);
};

// The disk.
Source& diskSource();

// Calls visit on the disk and then on each mounted archive in mount order until it returns true;
// true when it did. The lock over the mounted archives is taken after the disk, never around it,
// and held from the first archive to the end of the walk: visit must not log or mount.
bool visitSources(const SourceVisitor& visit);

// Adds what every source lists in the directory (getDirectoryListing's names); false when one of them
// holds the directory but cannot list it.
bool listSources(const std::string& directory, std::set<std::string>& names);

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
