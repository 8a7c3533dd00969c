// Archive: writes the engine's flat record format and reads it back through an in-memory index.
// Depends on the path functions, the file system's platform layer (raw file handles), standard assert.
#undef NDEBUG
#include "kestrelengine/archive.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <set>

#include "filesystem/filesystem_platform.h"
#include "filesystem/paths_detail.h"
#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {

namespace {

const int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// Sequential read size of the index scan.
const int64_t kScanChunkBytes = 64 * 1024;

uint32_t decodeLength(const char* bytes) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void encodeLength(uint32_t length, char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

}  // namespace

// ---- ArchiveStream ----

void ArchiveStream::open(const std::string& name, bool forWriting) {
    if (is_open()) return;
    handle = FileSystemPlatform::openFile(name, forWriting);
    failed = handle < 0;
}

void ArchiveStream::close() {
    if (!is_open()) return;
    FileSystemPlatform::closeFile(handle);
    handle = -1;
}

int64_t ArchiveStream::readAt(int64_t offset, char* destination, int64_t count) {
    if (!is_open() || offset < 0 || count < 0) return -1;
    return FileSystemPlatform::readFileAt(handle, destination, count, offset);
}

bool ArchiveStream::readExactly(int64_t offset, char* first, int64_t firstCount, char* second,
                                int64_t secondCount) {
    if (!is_open() || offset < 0 || firstCount < 0 || secondCount < 0) return false;
    return FileSystemPlatform::readFileAt(handle, first, firstCount, second, secondCount, offset);
}

bool ArchiveStream::append(const char* data, int64_t count) {
    if (!is_open() || count < 0 || !FileSystemPlatform::appendFile(handle, data, count)) {
        failed = true;
        return false;
    }
    return true;
}

int64_t ArchiveStream::length() {
    return is_open() ? FileSystemPlatform::fileLength(handle) : -1;
}

// ---- Archive ----

Archive::Archive() : writeMode(false), failed(true), indexedBytes(0), lastFound(nullptr) {}

Archive::Archive(const std::string& name, bool mode)
    : fileName(name), writeMode(mode), failed(false), indexedBytes(0), lastFound(nullptr) {
    openArchiveFile();
    if (!archiveFile.is_open()) {
        failed = true;
        return;
    }
    if (!writeMode) {
        rebuildIndex();
        closeArchiveFile();
    }
}

Archive::~Archive() {
    closeArchiveFile();
}

void Archive::openArchiveFile() {
    archiveFile.open(fileName, writeMode);
}

void Archive::closeArchiveFile() {
    archiveFile.close();
}

void Archive::addFile(const std::string& name, const char* data, int length) {
    if (failed) return;
    assert(archiveFile.is_open());
    assert(writeMode);

    const int64_t position = archiveFile.length();

    char* header = new (std::nothrow) char[kArchiveHeaderBytes]();
    assert(header);
    const std::string normalized = normalizePath(name);
    std::memcpy(header, normalized.data(), std::min<size_t>(normalized.size(), kMaxArchiveNameBytes));
    encodeLength(static_cast<uint32_t>(length), header + kArchiveNameBytes);
    archiveFile.append(header, kArchiveHeaderBytes);
    delete[] header;
    if (length > 0) archiveFile.append(data, length);

    lastFound = nullptr;
    entries[normalized] = Entry{static_cast<int32_t>(position), static_cast<uint32_t>(length)};
}

void Archive::rebuildIndex() {
    entries.clear();
    lastFound = nullptr;
    directories.clear();
    directoryFiles.clear();
    directorySubdirs.clear();
    indexedBytes = 0;
    assert(!writeMode);

    openArchiveFile();
    if (failed) {
        closeArchiveFile();
        return;
    }

    // Headers are parsed out of large sequential reads; a record whose data are too long to be
    // worth reading through is skipped with a seek, and the next read fetches just one header.
    std::vector<char> chunk(kScanChunkBytes);
    int64_t chunkStart = 0;
    int64_t chunkEnd = 0;
    uint32_t lastLength = 0;
    std::map<std::string, std::set<std::string>> subdirs;
    std::string lastDir;
    bool haveLastDir = false;
    int64_t position = 0;
    // Positions are kept as 32-bit signed integers, which bounds how far an archive is indexed.
    while (position <= kMaxPosition) {
        if (position + kArchiveHeaderBytes > chunkEnd) {
            const int64_t want = lastLength >= kScanChunkBytes ? kArchiveHeaderBytes : kScanChunkBytes;
            const int64_t got = archiveFile.readAt(position, chunk.data(), want);
            chunkStart = position;
            chunkEnd = position + std::max<int64_t>(got, 0);
            // A trailing piece shorter than a header ends the scan, and so does a seek past the end
            // after a record cut short.
            if (position + kArchiveHeaderBytes > chunkEnd) break;
        }
        const char* header = chunk.data() + (position - chunkStart);

        // A damaged name field without a zero byte still yields at most its 512 bytes.
        const std::string name(header, strnlen(header, kArchiveNameBytes));
        const uint32_t length = decodeLength(header + kArchiveNameBytes);
        entries[name] = Entry{static_cast<int32_t>(position), length};

        std::string dir = getParentDirectory(name);
        directoryFiles[dir].push_back(getBaseName(name));
        // Records of one directory usually follow each other; its ancestors are entered once.
        if (!haveLastDir || dir != lastDir) {
            lastDir = dir;
            haveLastDir = true;
            while (!dir.empty()) {
                std::string parent = getParentDirectory(dir);
                subdirs[parent].insert(getBaseName(dir));
                dir.swap(parent);
            }
        }

        lastLength = length;
        position += kArchiveHeaderBytes + int64_t(length);
    }

    indexedBytes = std::max<int64_t>(0, archiveFile.length());

    for (const auto& parentChildren : subdirs) {
        const std::string& parent = parentChildren.first;
        std::vector<std::string>& list = directorySubdirs[parent];
        for (const std::string& child : parentChildren.second) {
            list.push_back(child);
            directories[parent.empty() ? child : parent + "/" + child] = true;
        }
    }

    closeArchiveFile();
}

const Archive::Entry* Archive::findEntry(const std::string& name) {
    if (lastFound && name == lastFoundName) return lastFound;
    // Names that are normalised already are looked up as they are, without a copy.
    auto found = isPlainNormalized(name) ? entries.find(name) : entries.find(normalizePath(name));
    if (found == entries.end()) return nullptr;
    lastFoundName = name;
    lastFound = &found->second;
    return lastFound;
}

bool Archive::isWhole(const Entry& entry) const {
    return int64_t(entry.position) + kArchiveHeaderBytes + int64_t(entry.length) <= indexedBytes;
}

char* Archive::loadFile(const std::string& name, int* length, bool addNullTerminator) {
    if (failed) return nullptr;
    assert(!writeMode);
    openArchiveFile();

    const Entry* entry = findEntry(name);
    const int extra = addNullTerminator ? 1 : 0;
    // A record whose length claims more than the file holds gives no data: no huge allocation,
    // and no bytes handed out that were never read.
    if (!entry || !isWhole(*entry) || int64_t(entry->length) + extra > kMaxPosition) {
        closeArchiveFile();
        return nullptr;
    }

    // Header and data in one read; the header must still say what it said when indexed.
    char* data = new (std::nothrow) char[size_t(entry->length) + extra];
    char header[kArchiveHeaderBytes];
    if (data &&
        (!archiveFile.readExactly(entry->position, header, kArchiveHeaderBytes, data, entry->length) ||
         decodeLength(header + kArchiveNameBytes) != entry->length)) {
        delete[] data;
        data = nullptr;
    }
    closeArchiveFile();
    if (!data) return nullptr;

    if (addNullTerminator) data[entry->length] = 0;
    if (length) *length = static_cast<int>(entry->length) + extra;
    return data;
}

char* Archive::loadFilePart(const std::string& name, int length, int offset) {
    if (failed) return nullptr;
    assert(!writeMode);
    openArchiveFile();

    const Entry* entry = findEntry(name);
    if (!entry || !isWhole(*entry) || length < 0 || offset < 0) {
        closeArchiveFile();
        return nullptr;
    }

    char* data = new (std::nothrow) char[size_t(length)]();
    // The read stops at the entry's end; the rest of the buffer stays zero.
    const int64_t count =
        offset < int64_t(entry->length) ? std::min<int64_t>(length, entry->length - offset) : 0;
    if (data && count > 0) {
        if (!archiveFile.readExactly(int64_t(entry->position) + kArchiveHeaderBytes + offset, data, count)) {
            delete[] data;
            data = nullptr;
        }
    }
    closeArchiveFile();
    return data;
}

int Archive::getFileSize(const std::string& name) {
    if (failed) return 0;
    assert(!writeMode);
    // The length recorded in the entry's header, as read when the file was indexed.
    const Entry* entry = findEntry(name);
    if (!entry) return 0;
    // A claim beyond what an int can say is reported as the largest size; reading it gives null.
    return static_cast<int>(std::min<int64_t>(entry->length, kMaxPosition));
}

bool Archive::hasFile(const std::string& path) {
    if (failed) return false;
    return findEntry(path) != nullptr;
}

bool Archive::isDirectory(const std::string& path) {
    if (failed) return false;
    return isPlainNormalized(path) ? directories.count(path) != 0
                                   : directories.count(normalizePath(path)) != 0;
}

void Archive::getFileList(std::vector<std::string>& list) {
    for (const auto& entry : entries) list.push_back(entry.first);
}

void Archive::getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    const std::string dir = normalizePath(directory);
    auto subdirs = directorySubdirs.find(dir);
    if (subdirs != directorySubdirs.end())
        list.insert(list.end(), subdirs->second.begin(), subdirs->second.end());
    auto files = directoryFiles.find(dir);
    if (files != directoryFiles.end()) list.insert(list.end(), files->second.begin(), files->second.end());
}

}  // namespace FileSystem
}  // namespace Norvo
