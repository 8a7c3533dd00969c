// File system sources: a mounted archive, answering through its Archive, which finds an entry once and
// then reads it. Depends on the archive class, the source interface and the file system's reads.
#include "filesystem/archivesource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

namespace {

// An archive's entry read in parts by its name, through the file system each time: its archive must
// stay mounted.
class NamedPart : public PartSource {
public:
    explicit NamedPart(const std::string& p) : path(p) {}

    bool read(int64_t offset, char* destination, int64_t count) override {
        if (offset > INT_MAX || count > INT_MAX) return false;
        std::unique_ptr<char[]> part(loadFilePart(path, int(count), int(offset)));
        if (!part) return false;
        std::memcpy(destination, part.get(), size_t(count));
        return true;
    }

private:
    std::string path;
};

}  // namespace

ArchiveSource::ArchiveSource(const std::string& fileName) : reader(new Archive(fileName, false)) {}

bool ArchiveSource::find(const std::string& path, Found& found) {
    const ArchiveEntry* entry = reader->findEntry(path);
    if (!entry) return false;
    // A claim beyond what an int can say is reported as the largest size; reading it gives null.
    found.size = static_cast<int>(std::min<int64_t>(entry->length, INT_MAX));
    found.isFolder = false;
    found.entry = *entry;
    return true;
}

bool ArchiveSource::load(const std::string&, const Found& found, int* length, bool addNullTerminator,
                         char*& data) {
    data = reader->loadEntry(found.entry, length, addNullTerminator);
    return true;
}

bool ArchiveSource::loadPart(const std::string&, const Found& found, int length, int offset, char*& data) {
    data = reader->loadEntryPart(found.entry, length, offset);
    return true;
}

bool ArchiveSource::openPart(const std::string& path, const Found& found, PartSource*& part, int64_t& size) {
    size = found.size;
    part = new (std::nothrow) NamedPart(path);
    return true;
}

bool ArchiveSource::isFolder(const std::string& path) {
    return reader->isDirectory(path);
}

bool ArchiveSource::list(const std::string& directory, std::set<std::string>& names) {
    std::vector<std::string> listed;
    reader->getDirectoryListing(directory, listed);
    names.insert(listed.begin(), listed.end());
    return true;
}

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
