// File system: file and directory operations over the sources, the disk first and then the mounted
// archives (source.h), and the disk's own operations. Depends on the sources, the platform layer and
// the path functions.
#include "kestrelengine/filesystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include "filesystem/filesystem_platform.h"
#include "filesystem/paths_detail.h"
#include "filesystem/source.h"

namespace Norvo {
namespace FileSystem {

using detail::diskSource;
using detail::Found;
using detail::Source;
using detail::visitSources;

namespace {

const size_t kMaxCurrentDirectoryBytes = 2048;

// Names tried for a save's temporary file before the save gives up (another may have taken one).
const int kTemporaryNameAttempts = 8;

// A name for a temporary file in the folder of path, hidden from listings ('.' first), never the same
// twice in one process and unlikely to be another process's.
std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<uint32_t> serial{0};
    const uint64_t mixed =
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull ^
        (uint64_t(serial.fetch_add(1)) << 32) ^ uint64_t(reinterpret_cast<uintptr_t>(&serial));
    static const char kHex[] = "0123456789abcdef";
    std::string name = ".saving-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(mixed >> shift) & 0xf];
    size_t folderEnd = path.size();
    while (folderEnd > 0 && !isSeparator(path[folderEnd - 1])) --folderEnd;
    return path.substr(0, folderEnd) + name;
}

// A device or a pipe is no file that a save could replace: it is written to as before.
int writeInPlace(const std::string& path, const char* data, int length) {
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return -1;
    if (length > 0) file.write(data, length);
    file.close();
    return file.fail() ? -1 : 0;
}

// Reads path through the sources: the first that holds it gives its size (into size), and a size
// below 1 gives no data without asking anyone else; otherwise it, and where it passes the read on
// the later sources that hold the path, are asked in turn until one answers. read(source, found)
// asks one and returns whether it answered.
template <typename Read>
void readThroughSources(const std::string& path, int* size, Read read) {
    bool sized = false;
    auto visit = [&](Source& source) {
        Found found;
        if (!source.find(path, found)) return false;
        if (!sized) {
            sized = true;
            if (size) *size = found.size;
            if (found.size < 1) return true;
        }
        return read(source, found);
    };
    visitSources(visit);
}

}  // namespace

// ---- Files ----

int getFileSize(const std::string& path) {
    int size = -1;
    auto visit = [&](Source& source) {
        Found found;
        if (!source.find(path, found)) return false;
        size = found.size;
        return true;
    };
    visitSources(visit);
    return size;
}

int32_t getModificationTime(const std::string& path) {
    Platform::PathStatus status;
    if (!Platform::statPath(path, status)) return 0;
    return static_cast<int32_t>(status.modificationTime);
}

bool deleteFile(const std::string& path) {
    return Platform::removePath(path);
}

bool renameFile(const std::string& oldPath, const std::string& newPath) {
    return Platform::renamePath(oldPath, newPath);
}

bool isLink(const std::string& path) {
    return Platform::isLink(path);
}

std::string getCurrentDirectory() {
    std::string directory = Platform::currentDirectory(kMaxCurrentDirectoryBytes);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    return directory;
}

char* loadFile(const std::string& path, int* length, bool addNullTerminator) {
    if (length) *length = -1;
    char* data = nullptr;
    readThroughSources(path, length, [&](Source& source, const Found& found) {
        return source.load(path, found, length, addNullTerminator, data);
    });
    return data;
}

char* loadFilePart(const std::string& path, int length, int offset) {
    if (length < 0 || offset < 0) return nullptr;
    char* data = nullptr;
    readThroughSources(path, nullptr, [&](Source& source, const Found& found) {
        return source.loadPart(path, found, length, offset, data);
    });
    return data;
}

int saveFile(const std::string& path, const char* data, int length, bool createDirectories) {
    if (length < 0) return -1;
    if (createDirectories) {
        const std::string parent = getParentDirectory(path);
        if (!parent.empty()) makeDirectories(parent);
    }
    // A link stays and the file it leads to is replaced, as writing through the link would change it.
    const std::string target = Platform::linkTarget(path);
    Platform::PathStatus status;
    if (Platform::statPath(target, status)) {
        if (status.isDirectory) return -1;
        if (!status.isRegularFile) return writeInPlace(target, data, length);
    }

    // The new contents go whole into a file of their own beside the old one, which they then replace
    // in one step: until then a failure (a full disk, say) leaves the old file as it was.
    intptr_t handle = -1;
    std::string temporary;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && handle == -1; ++attempt) {
        temporary = temporaryNameBeside(target);
        handle = Platform::createNewFile(temporary);
    }
    if (handle == -1) return -1;
    bool written = length == 0 || Platform::appendFile(handle, data, length);
    written = written && Platform::flushFile(handle);
    written = Platform::closeFile(handle) && written;
    if (written && Platform::replaceFile(temporary, target)) return 0;
    Platform::removePath(temporary);
    return -1;
}

bool copyFile(const std::string& source, const std::string& destination) {
    std::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    std::ofstream out(destination, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;

    // Copied in blocks so that a failed read or write is seen and reported, never taken for success.
    std::vector<char> block(1 << 16);
    bool ok = true;
    while (ok) {
        in.read(block.data(), block.size());
        const std::streamsize got = in.gcount();
        if (got > 0 && !out.write(block.data(), got)) ok = false;
        if (in.eof()) break;
        if (in.fail()) ok = false;
    }
    in.close();
    out.close();
    return ok && !out.fail();
}

// ---- Directories ----

bool isDirectory(const std::string& path, bool diskOnly) {
    if (path.empty() || path == ".") return true;
    if (diskOnly) return diskSource().isFolder(path);
    auto visit = [&](Source& source) { return source.isFolder(path); };
    return visitSources(visit);
}

bool fileExists(const std::string& path, bool diskOnly) {
    Found found;
    if (diskOnly) return diskSource().find(path, found);
    auto visit = [&](Source& source) { return source.find(path, found) || source.isFolder(path); };
    return visitSources(visit);
}

int getFileLocation(const std::string& path) {
    // The one operation that tells the disk from the archives: it reports them apart.
    int location = 0;
    auto visit = [&](Source& source) {
        Found found;
        if (source.find(path, found) || source.isFolder(path))
            location |= &source == &diskSource() ? FILELOCATION_DISK : FILELOCATION_ARCHIVE;
        return location == (FILELOCATION_DISK | FILELOCATION_ARCHIVE);
    };
    visitSources(visit);
    return location;
}

bool detail::listSources(const std::string& directory, std::set<std::string>& names) {
    bool complete = true;
    auto visit = [&](Source& source) {
        complete = source.list(directory, names) && complete;
        return false;
    };
    visitSources(visit);
    return complete;
}

bool getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    std::set<std::string> names;
    detail::listSources(directory, names);
    list.insert(list.end(), names.begin(), names.end());
    return true;
}

bool getSubdirectories(const std::string& directory, std::vector<std::string>& list) {
    std::vector<std::string> names;
    getDirectoryListing(directory, names);
    for (const std::string& name : names) {
        if (isDirectory(directory + "/" + name, false)) list.push_back(name);
    }
    return true;
}

bool getNonDirectories(const std::string& directory, std::vector<std::string>& list) {
    std::vector<std::string> names;
    getDirectoryListing(directory, names);
    for (const std::string& name : names) {
        if (!isDirectory(directory + "/" + name, false)) list.push_back(name);
    }
    return true;
}

bool makeDirectories(const std::string& path) {
    if (isDirectory(path, true)) return true;
    if (!makeDirectories(getParentDirectory(path))) return false;
    if (Platform::makeDirectory(path)) return true;
    // Made meanwhile by someone else, or named with a trailing separator and made one step above.
    return isDirectory(path, true);
}

bool makeDirectoryForFile(const std::string& path) {
    return makeDirectories(getParentDirectory(path));
}

}  // namespace FileSystem
}  // namespace Norvo
