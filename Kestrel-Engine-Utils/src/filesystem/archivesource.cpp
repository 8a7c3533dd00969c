// File system sources: a mounted archive, answering through its Archive, which finds an entry once and
// then reads it. Depends on the archive class and the source interface.
#include "filesystem/archivesource.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <vector>

namespace Norvo {
namespace FileSystem {
namespace detail {

namespace {

// An archive's entry read in parts through the mount that found it: once that is gone, nothing else
// (another archive mounted since with an entry of the same name, the disk) answers in its place.
class MountedPart : public PartSource {
public:
    MountedPart(uint64_t mount, const ArchiveEntry& found) : mountNumber(mount), entry(found) {}

    bool read(int64_t offset, char* destination, int64_t count) override {
        return readMountedEntry(mountNumber, entry, offset, destination, count);
    }

private:
    const uint64_t mountNumber;
    const ArchiveEntry entry;
};

uint64_t nextMountNumber() {
    static std::atomic<uint64_t> count{0};
    return ++count;
}

}  // namespace

ArchiveSource::ArchiveSource(const std::string& fileName)
    : reader(new Archive(fileName, false)), number(nextMountNumber()) {}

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

bool ArchiveSource::openPart(const std::string&, const Found& found, PartSource*& part, int64_t& size) {
    size = found.size;
    part = new (std::nothrow) MountedPart(number, found.entry);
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
