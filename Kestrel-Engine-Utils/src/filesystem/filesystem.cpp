// File system: file and directory operations over the disk merged with mounted archives, files read in
// parts, and the process-wide table of mounted archives. Depends on the archive, the platform layer,
// Mutex, console.
#include "kestrelengine/filesystem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <set>

#include "filesystem/filesystem_platform.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/thread.h"

namespace Norvo {
namespace FileSystem {

namespace {

// Mounted archives in mount order, owned by the table, and the lock over the table and every call
// into a mounted archive. Built at static initialisation; at exit the table's storage goes without
// destroying archives still mounted (call unmountAllArchives to release them).
Mutex archivesMutex;
std::vector<Archive*> mountedArchives;

const size_t kMaxCurrentDirectoryBytes = 2048;

// The interface counts in 32-bit ints; a disk file it cannot describe is reported as unusable (-1).
int diskSize(const Platform::PathStatus& status) {
    return status.size <= INT_MAX ? static_cast<int>(status.size) : -1;
}

// The disk's size of path, or the size recorded in the first archive holding it; -1 when found
// nowhere.
int sizeOf(const std::string& path) {
    Platform::PathStatus status;
    if (Platform::statPath(path, status)) return diskSize(status);
    MutexLock lock(archivesMutex);
    for (Archive* archive : mountedArchives) {
        if (archive->hasFile(path)) return archive->getFileSize(path);
    }
    return -1;
}

// Reads count bytes at offset of the disk file into buffer; false on any failure, including a
// read that runs into the end of the file.
bool readDiskFile(const std::string& path, char* buffer, int count, int offset) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    if (offset > 0) file.seekg(offset);
    file.read(buffer, count);
    const bool readAll = !file.fail() && file.gcount() == count;
    file.close();
    return readAll && !file.fail();
}

// A listed name that is empty, "." or ".." names no child: walking into it would visit the
// directory again, or its parent. Disk listings skip such names; a damaged archive can list them.
bool namesAChild(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

// ---- Mounting ----

void mountArchive(const std::string& name) {
    MutexLock lock(archivesMutex);
    const std::string normalized = normalizePath(name);
    for (Archive* archive : mountedArchives) {
        if (archive->getFileName() == normalized) return;
    }
    Archive* archive = new Archive(normalized, false);
    if (!archive->hasFailed()) {
        mountedArchives.push_back(archive);
        return;
    }
    delete archive;
    Console::out("error") << "Failed to open archive file \"" << name << "\"" << std::endl;
}

void unmountArchive(const std::string& name) {
    MutexLock lock(archivesMutex);
    const std::string normalized = normalizePath(name);
    for (auto it = mountedArchives.begin(); it != mountedArchives.end(); ++it) {
        if ((*it)->getFileName() == normalized) {
            delete *it;
            mountedArchives.erase(it);
            return;
        }
    }
}

void unmountAllArchives() {
    MutexLock lock(archivesMutex);
    for (Archive* archive : mountedArchives) delete archive;
    mountedArchives.clear();
}

// ---- Files ----

int getFileSize(const std::string& path) {
    return sizeOf(path);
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

std::string getCurrentDirectory() {
    std::string directory = Platform::currentDirectory(kMaxCurrentDirectoryBytes);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    return directory;
}

char* loadFile(const std::string& path, int* length, bool addNullTerminator) {
    Platform::PathStatus status;
    if (!Platform::statPath(path, status)) {
        // Not on disk: the first archive holding the path answers, size check and read under one
        // hold of the lock.
        MutexLock lock(archivesMutex);
        for (Archive* archive : mountedArchives) {
            if (!archive->hasFile(path)) continue;
            const int size = archive->getFileSize(path);
            if (length) *length = size;
            return size < 1 ? nullptr : archive->loadFile(path, length, addNullTerminator);
        }
        if (length) *length = -1;
        return nullptr;
    }

    const int size = diskSize(status);
    if (length) *length = size;
    // An empty disk file gives no data; the archives are not asked.
    if (size < 1) return nullptr;
    const int extra = addNullTerminator ? 1 : 0;
    if (size <= INT_MAX - extra) {
        char* buffer = new (std::nothrow) char[size_t(size) + extra];
        if (buffer && readDiskFile(path, buffer, size, 0)) {
            if (addNullTerminator) {
                buffer[size] = 0;
                if (length) *length = size + 1;
            }
            return buffer;
        }
        delete[] buffer;
    }

    // The disk read failed: the archives answer.
    MutexLock lock(archivesMutex);
    for (Archive* archive : mountedArchives) {
        if (archive->hasFile(path)) return archive->loadFile(path, length, addNullTerminator);
    }
    return nullptr;
}

detail::PartReader* detail::PartReader::open(const std::string& path) {
    std::unique_ptr<PartReader> reader(new (std::nothrow) PartReader());
    if (!reader) return nullptr;
    Platform::PathStatus status;
    if (Platform::statPath(path, status) && !status.isDirectory) {
        // As with loadFile, an empty disk file gives no data and the archives are not asked.
        if (diskSize(status) < 1) return nullptr;
        reader->handle = Platform::openFile(path, false);
        if (reader->handle != -1) {
            reader->length = Platform::fileLength(reader->handle);
            // As loadFile, the file system describes sizes in 32-bit ints.
            if (reader->length < 1 || reader->length > INT_MAX) return nullptr;
            return reader.release();
        }
    }
    // Not a disk file that opens (a directory, say): the first archive holding it answers.
    MutexLock lock(archivesMutex);
    for (Archive* archive : mountedArchives) {
        if (!archive->hasFile(path)) continue;
        const int size = archive->getFileSize(path);
        if (size < 1) return nullptr;
        reader->path = path;
        reader->length = size;
        return reader.release();
    }
    return nullptr;
}

detail::PartReader::~PartReader() {
    if (handle != -1) Platform::closeFile(handle);
}

bool detail::PartReader::read(int64_t offset, char* destination, int64_t count) {
    if (offset < 0 || count < 0) return false;
    if (handle == -1) {
        if (offset > INT_MAX || count > INT_MAX) return false;
        std::unique_ptr<char[]> part(loadFilePart(path, int(count), int(offset)));
        if (!part) return false;
        std::memcpy(destination, part.get(), size_t(count));
        return true;
    }
    const int64_t got = Platform::readFileAt(handle, destination, count, offset);
    if (got < 0) return false;
    std::memset(destination + got, 0, size_t(count - got));
    return true;
}

char* loadFilePart(const std::string& path, int length, int offset) {
    if (length < 0 || offset < 0) return nullptr;
    Platform::PathStatus status;
    const bool onDisk = Platform::statPath(path, status);
    if (onDisk) {
        const int size = diskSize(status);
        if (size < 1) return nullptr;
        char* buffer = new (std::nothrow) char[size_t(length)]();
        if (buffer && readDiskFile(path, buffer, std::min(length, size), offset)) return buffer;
        delete[] buffer;
    }

    // The first archive holding the path answers. When the disk does not know the path, its size
    // comes from that archive, and an entry without data gives null as an empty file does.
    MutexLock lock(archivesMutex);
    for (Archive* archive : mountedArchives) {
        if (!archive->hasFile(path)) continue;
        if (!onDisk && archive->getFileSize(path) < 1) return nullptr;
        return archive->loadFilePart(path, length, offset);
    }
    return nullptr;
}

int saveFile(const std::string& path, const char* data, int length, bool createDirectories) {
    if (length < 0) return -1;
    if (createDirectories) {
        const std::string parent = getParentDirectory(path);
        if (!parent.empty()) makeDirectories(parent);
    }
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return -1;
    if (length > 0) file.write(data, length);
    file.close();
    return file.fail() ? -1 : 0;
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

bool copyRecursive(const std::string& source, const std::string& destination) {
    // The empty path lists the root of the file system: no caller means to copy from or into it.
    if (source.empty() || destination.empty()) {
        Console::out("error") << "Recursive copy refused: empty "
                              << (source.empty() ? "source" : "destination") << " path" << std::endl;
        return false;
    }
    // A link to a file is copied as a file. A link to a folder is not walked through (it may lead
    // outside the tree, or back up into it): it is left out, and the copy goes on.
    if (!isDirectory(source, false)) return copyFile(source, destination);
    if (Platform::isLink(source)) {
        Console::out("warning") << "Recursive copy left out \"" << source << "\": a link to a folder"
                                << std::endl;
        return true;
    }
    if (!makeDirectories(destination)) return false;
    std::vector<std::string> names;
    getDirectoryListing(source, names);
    for (const std::string& name : names) {
        if (!namesAChild(name) || !copyRecursive(source + "/" + name, destination + "/" + name)) return false;
    }
    return true;
}

// ---- Directories ----

bool isDirectory(const std::string& path, bool diskOnly) {
    if (path.empty() || path == ".") return true;
    Platform::PathStatus status;
    if (Platform::statPath(path, status) && status.isDirectory) return true;
    if (!diskOnly) {
        MutexLock lock(archivesMutex);
        const std::string normalized = normalizePath(path);
        for (Archive* archive : mountedArchives) {
            if (archive->isDirectory(normalized)) return true;
        }
    }
    return false;
}

bool fileExists(const std::string& path, bool diskOnly) {
    Platform::PathStatus status;
    if (Platform::statPath(path, status)) return true;
    if (diskOnly) return false;
    MutexLock lock(archivesMutex);
    const std::string normalized = normalizePath(path);
    for (Archive* archive : mountedArchives) {
        if (archive->hasFile(normalized) || archive->isDirectory(normalized)) return true;
    }
    return false;
}

int getFileLocation(const std::string& path) {
    int location = 0;
    {
        MutexLock lock(archivesMutex);
        for (Archive* archive : mountedArchives) {
            if (archive->hasFile(path) || archive->isDirectory(path)) location |= FILELOCATION_ARCHIVE;
        }
    }
    if (fileExists(path, true)) location |= FILELOCATION_DISK;
    return location;
}

bool getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    std::set<std::string> names;

    std::vector<std::string> found;
    Platform::findFiles(directory + "/*", found);
    for (const std::string& name : found) {
        // Skips "." and ".." as well as hidden names.
        if (!name.empty() && name[0] != '.') names.insert(name);
    }

    const std::string normalized = normalizePath(directory);
    std::vector<std::string> inArchives;
    {
        MutexLock lock(archivesMutex);
        for (Archive* archive : mountedArchives) archive->getDirectoryListing(normalized, inArchives);
    }
    names.insert(inArchives.begin(), inArchives.end());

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

bool deleteRecursive(const std::string& path) {
    // The empty path lists the root of the file system: no caller means to delete from there.
    if (path.empty()) {
        Console::out("error") << "Recursive delete refused: empty path" << std::endl;
        return false;
    }
    // A link is removed itself and never walked through: what it leads to may lie outside the tree.
    if (!Platform::isLink(path) && isDirectory(path, false)) {
        std::vector<std::string> names;
        getDirectoryListing(path, names);
        for (const std::string& name : names) {
            const std::string child = path + "/" + name;
            if (!namesAChild(name) || !deleteRecursive(child)) {
                Console::out("error") << "Recursive delete of \"" << child << "\" failed" << std::endl;
                return false;
            }
        }
    }
    return Platform::removePath(path);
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
