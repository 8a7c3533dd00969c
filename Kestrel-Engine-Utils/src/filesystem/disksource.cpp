// File system sources: the disk, the first source every lookup asks, read through the platform's raw
// file handles. Depends on the file system's platform layer and the held files of PartReaders.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "filesystem/filesystem_platform.h"
#include "filesystem/heldfiles.h"
#include "filesystem/source.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

namespace {

// The interface counts in 32-bit ints; a disk file it cannot describe is reported as unusable (-1).
int diskSize(const Platform::PathStatus& status) {
    return status.size <= INT_MAX ? static_cast<int>(status.size) : -1;
}

// Reads exactly count bytes at offset of the file at path into buffer; false on any failure,
// including a read that runs into the end of the file.
bool readExactly(const std::string& path, char* buffer, int64_t count, int64_t offset) {
    const intptr_t handle = Platform::openFile(path, false);
    if (handle == -1) return false;
    const bool readAll = Platform::readFileAt(handle, buffer, count, offset) == count;
    Platform::closeFile(handle);
    return readAll;
}

class DiskSource : public Source {
public:
    bool find(const std::string& path, Found& found) override {
        Platform::PathStatus status;
        if (!Platform::statPath(path, status)) return false;
        found.size = diskSize(status);
        found.isFolder = status.isDirectory;
        return true;
    }

    bool load(const std::string& path, const Found& found, int* length, bool addNullTerminator,
              char*& data) override {
        const int size = found.size;
        const int extra = addNullTerminator ? 1 : 0;
        if (size > INT_MAX - extra) return false;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(size) + extra]);
        if (!buffer || !readExactly(path, buffer.get(), size, 0)) return false;
        if (addNullTerminator) buffer[size_t(size)] = 0;
        if (length) *length = size + extra;
        data = buffer.release();
        return true;
    }

    bool loadPart(const std::string& path, const Found& found, int length, int offset, char*& data) override {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(length)]());
        if (!buffer) return false;
        // What lies past the end of the file stays zero, as in an archive's entry.
        const int64_t count = std::max<int64_t>(0, std::min<int64_t>(length, int64_t(found.size) - offset));
        const intptr_t handle = Platform::openFile(path, false);
        if (handle == -1) return false;
        const int64_t got = Platform::readFileAt(handle, buffer.get(), count, offset);
        Platform::closeFile(handle);
        if (got < 0) return false;
        std::memset(buffer.get() + got, 0, size_t(count - got));
        data = buffer.release();
        return true;
    }

    bool openPart(const std::string& path, const Found&, PartSource*& part, int64_t& size) override {
        return openHeldFile(path, part, size);
    }

    bool isFolder(const std::string& path) override {
        Platform::PathStatus status;
        return Platform::statPath(path, status) && status.isDirectory;
    }

    bool list(const std::string& directory, std::set<std::string>& names) override {
        std::vector<std::string> found;
        // A folder that is not on disk is no failure; one that is there but cannot be searched is.
        if (!Platform::findFiles(directory + "/*", found)) return !isFolder(directory);
        for (const std::string& name : found) {
            // Skips "." and ".." as well as hidden names.
            if (!name.empty() && name[0] != '.') names.insert(name);
        }
        return true;
    }
};

}  // namespace

Source& diskSource() {
    // Never destroyed: files may still be read while the process exits.
    static DiskSource& disk = *new DiskSource;
    return disk;
}

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
