// Archive: writes the engine's flat record format and reads it back through an in-memory index.
// Depends on the path functions (normalizePath, getParentDirectory, getBaseName) and the standard assert.
#undef NDEBUG
#include "kestrelengine/archive.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <set>

#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {

namespace {

const int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

uint32_t decodeLength(const char* bytes) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void encodeLength(uint32_t length, char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

std::ios::openmode modeFor(bool writeMode) {
    return writeMode ? (std::ios::out | std::ios::binary | std::ios::trunc) : (std::ios::in | std::ios::binary);
}

}  // namespace

Archive::Archive() : writeMode(false), failed(true) {}

Archive::Archive(const std::string& name, bool mode) : fileName(name), writeMode(mode), failed(false) {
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

Archive::~Archive() { closeArchiveFile(); }

void Archive::openArchiveFile() {
    if (archiveFile.is_open()) return;
    // Reads go straight to the file: every read fetches one header or one entry's exact bytes,
    // and a stream buffer would only add copies and read-ahead past what is asked for.
    if (!writeMode) archiveFile.rdbuf()->pubsetbuf(nullptr, 0);
    // A failed open leaves the stream in its failure state; a successful one clears it.
    archiveFile.open(fileName, modeFor(writeMode));
}

void Archive::closeArchiveFile() {
    if (archiveFile.is_open()) archiveFile.close();
}

void Archive::addFile(const std::string& name, const char* data, int length) {
    if (failed) return;
    assert(archiveFile.is_open());
    assert(writeMode);

    archiveFile.seekp(0, std::ios::end);
    const std::streamoff position = archiveFile.tellp();

    char* header = new (std::nothrow) char[kArchiveHeaderBytes]();
    assert(header);
    const std::string normalized = normalizePath(name);
    std::memcpy(header, normalized.data(), std::min<size_t>(normalized.size(), kMaxArchiveNameBytes));
    encodeLength(static_cast<uint32_t>(length), header + kArchiveNameBytes);
    archiveFile.write(header, kArchiveHeaderBytes);
    delete[] header;
    archiveFile.write(data, length);

    entries[normalized] = static_cast<int32_t>(position);
}

bool Archive::readHeader(int32_t position, uint32_t& length) {
    char header[kArchiveHeaderBytes];
    archiveFile.clear();
    archiveFile.seekg(position);
    if (!archiveFile.read(header, kArchiveHeaderBytes)) {
        archiveFile.clear();
        return false;
    }
    length = decodeLength(header + kArchiveNameBytes);
    return true;
}

int64_t Archive::bytesAfter(int64_t offset) {
    archiveFile.clear();
    archiveFile.seekg(0, std::ios::end);
    const int64_t end = archiveFile.tellg();
    if (end < 0) {
        archiveFile.clear();
        return 0;
    }
    return end > offset ? end - offset : 0;
}

void Archive::rebuildIndex() {
    entries.clear();
    directories.clear();
    directoryFiles.clear();
    directorySubdirs.clear();
    assert(!writeMode);

    openArchiveFile();
    if (failed) {
        closeArchiveFile();
        return;
    }

    std::map<std::string, std::set<std::string>> subdirs;
    int64_t position = 0;
    char header[kArchiveHeaderBytes];
    // Positions are kept as 32-bit signed integers, which bounds how far an archive is indexed.
    while (position <= kMaxPosition) {
        // A seek past the end (a record cut short) makes this read fail and ends the scan; so
        // does a trailing piece shorter than a header.
        archiveFile.clear();
        archiveFile.seekg(position);
        if (!archiveFile.read(header, kArchiveHeaderBytes)) break;

        // A damaged name field without a zero byte still yields at most its 512 bytes.
        const std::string name(header, strnlen(header, kArchiveNameBytes));
        entries[name] = static_cast<int32_t>(position);

        std::string dir = getParentDirectory(name);
        directoryFiles[dir].push_back(getBaseName(name));
        while (!dir.empty()) {
            std::string parent = getParentDirectory(dir);
            subdirs[parent].insert(getBaseName(dir));
            dir.swap(parent);
        }

        position += kArchiveHeaderBytes + int64_t(decodeLength(header + kArchiveNameBytes));
    }
    archiveFile.clear();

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

char* Archive::loadFile(const std::string& name, int* length, bool addNullTerminator) {
    if (failed) return nullptr;
    assert(!writeMode);
    openArchiveFile();

    auto entry = entries.find(normalizePath(name));
    if (entry == entries.end()) {
        closeArchiveFile();
        return nullptr;
    }

    // The record must lie wholly inside the file: a length that claims more than the file holds
    // gives no data rather than a huge allocation or bytes that were never read.
    const int64_t dataStart = int64_t(entry->second) + kArchiveHeaderBytes;
    const int64_t available = bytesAfter(dataStart);
    const int extra = addNullTerminator ? 1 : 0;
    uint32_t recorded = 0;
    char* data = nullptr;
    if (readHeader(entry->second, recorded) && int64_t(recorded) <= available &&
        int64_t(recorded) + extra <= kMaxPosition) {
        data = new (std::nothrow) char[size_t(recorded) + extra];
        if (data && !archiveFile.read(data, recorded)) {
            delete[] data;
            data = nullptr;
            archiveFile.clear();
        }
        if (data) {
            if (addNullTerminator) data[recorded] = 0;
            if (length) *length = static_cast<int>(recorded) + extra;
        }
    }
    closeArchiveFile();
    return data;
}

char* Archive::loadFilePart(const std::string& name, int length, int offset) {
    if (failed) return nullptr;
    assert(!writeMode);
    openArchiveFile();

    auto entry = entries.find(normalizePath(name));
    if (entry == entries.end() || length < 0 || offset < 0) {
        closeArchiveFile();
        return nullptr;
    }

    const int64_t dataStart = int64_t(entry->second) + kArchiveHeaderBytes;
    const int64_t available = bytesAfter(dataStart);
    uint32_t recorded = 0;
    char* data = nullptr;
    if (readHeader(entry->second, recorded) && int64_t(recorded) <= available) {
        data = new (std::nothrow) char[size_t(length)]();
        // The read stops at the entry's end; the rest of the buffer stays zero.
        const int64_t count = offset < int64_t(recorded) ? std::min<int64_t>(length, recorded - offset) : 0;
        if (data && count > 0) {
            archiveFile.seekg(dataStart + offset);
            if (!archiveFile.read(data, count)) {
                delete[] data;
                data = nullptr;
                archiveFile.clear();
            }
        }
    }
    closeArchiveFile();
    return data;
}

int Archive::getFileSize(const std::string& name) {
    if (failed) return 0;
    assert(!writeMode);
    openArchiveFile();

    uint32_t recorded = 0;
    auto entry = entries.find(normalizePath(name));
    if (entry != entries.end() && !readHeader(entry->second, recorded)) recorded = 0;
    closeArchiveFile();
    // A claim beyond what an int can say is reported as the largest size; reading it gives null.
    return static_cast<int>(std::min<int64_t>(recorded, kMaxPosition));
}

bool Archive::hasFile(const std::string& path) {
    if (failed) return false;
    return entries.count(normalizePath(path)) != 0;
}

bool Archive::isDirectory(const std::string& path) {
    if (failed) return false;
    return directories.count(normalizePath(path)) != 0;
}

void Archive::getFileList(std::vector<std::string>& list) {
    for (const auto& entry : entries) list.push_back(entry.first);
}

void Archive::getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    const std::string dir = normalizePath(directory);
    auto subdirs = directorySubdirs.find(dir);
    if (subdirs != directorySubdirs.end()) list.insert(list.end(), subdirs->second.begin(), subdirs->second.end());
    auto files = directoryFiles.find(dir);
    if (files != directoryFiles.end()) list.insert(list.end(), files->second.begin(), files->second.end());
}

}  // namespace FileSystem
}  // namespace Norvo
