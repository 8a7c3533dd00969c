// Archive: the engine's flat record format, written record by record and read back by offset through
// the archive index. Depends on the archive index, the path functions, the file system's platform
// layer (raw file handles) and the standard assertion.
#undef NDEBUG
#include "kestrelengine/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "filesystem/archive_detail.h"
#include "filesystem/archiveindex.h"
#include "filesystem/filesystem_platform.h"
#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {

namespace {

const int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// Sequential read size of the index scan.
const int64_t kScanChunkBytes = 64 * 1024;
// The header's data length field, which comes right before the data.
constexpr int kLengthFieldBytes = kArchiveHeaderBytes - kArchiveNameBytes;
// Entries up to this size are read together with their length field into one buffer.
const int64_t kMoveReadMaxBytes = 64 * 1024;

uint32_t decodeLength(const char* bytes) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void encodeLength(uint32_t length, char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

using Entry = detail::ArchiveIndex::Entry;

// True when the entry's record lay whole inside the file when it was indexed.
bool isWhole(const Entry& entry, int64_t indexedBytes) {
    return int64_t(entry.position) + kArchiveHeaderBytes + int64_t(entry.length) <= indexedBytes;
}

}  // namespace

// ---- ArchiveStream ----

namespace detail {

void ArchiveStream::open(const std::string& name, bool forWriting) {
    if (is_open()) return;
    handle = Platform::openFile(name, forWriting);
    failed = handle < 0;
}

bool ArchiveStream::close() {
    if (!is_open()) return true;
    const bool closed = Platform::closeFile(handle);
    handle = -1;
    if (!closed) failed = true;
    return closed;
}

int64_t ArchiveStream::readAt(int64_t offset, char* destination, int64_t count) {
    if (!is_open() || offset < 0 || count < 0) return -1;
    return Platform::readFileAt(handle, destination, count, offset);
}

bool ArchiveStream::readExactly(int64_t offset, char* first, int64_t firstCount, char* second,
                                int64_t secondCount) {
    if (!is_open() || offset < 0 || firstCount < 0 || secondCount < 0) return false;
    return Platform::readFileAt(handle, first, firstCount, second, secondCount, offset);
}

bool ArchiveStream::append(const char* data, int64_t count) {
    if (!is_open() || count < 0 || !Platform::appendFile(handle, data, count)) {
        failed = true;
        return false;
    }
    return true;
}

int64_t ArchiveStream::length() {
    return is_open() ? Platform::fileLength(handle) : -1;
}

bool ArchiveStream::remember() {
    return is_open() && Platform::identifyFile(handle, remembered);
}

bool ArchiveStream::unchanged() {
    Platform::FileIdentity now;
    return is_open() && remembered.size >= 0 && Platform::identifyFile(handle, now) && now == remembered;
}

}  // namespace detail

// ---- Archive ----

Archive::Archive() : writeMode(false), failed(true), indexedBytes(0) {}

Archive::Archive(const std::string& name, bool mode)
    : stream(new (std::nothrow) detail::ArchiveStream),
      index(new (std::nothrow) detail::ArchiveIndex),
      fileName(name),
      writeMode(mode),
      failed(false),
      indexedBytes(0) {
    if (!stream || !index) {
        failed = true;
        return;
    }
    openArchiveFile();
    if (!stream->is_open()) {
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
    if (stream) stream->open(fileName, writeMode);
}

void Archive::closeArchiveFile() {
    // What a failed close may have lost of the records written, a reader would miss.
    if (stream && !stream->close() && writeMode) failed = true;
}

void Archive::addFile(const std::string& name, const char* data, int length) {
    if (failed) return;
    detail::ArchiveStream& archiveFile = *stream;
    assert(archiveFile.is_open());
    assert(writeMode);

    const int64_t position = archiveFile.length();

    char* header = new (std::nothrow) char[kArchiveHeaderBytes]();
    assert(header);
    const std::string normalized = normalizePath(name);
    std::memcpy(header, normalized.data(), std::min<size_t>(normalized.size(), kMaxArchiveNameBytes));
    encodeLength(static_cast<uint32_t>(length), header + kArchiveNameBytes);
    const bool written =
        archiveFile.append(header, kArchiveHeaderBytes) && (length <= 0 || archiveFile.append(data, length));
    delete[] header;
    // A record cut short (a full disk) would make every later one unreadable: the archive stops here.
    if (!written) {
        failed = true;
        return;
    }

    index->setEntry(normalized, Entry{static_cast<int32_t>(position), static_cast<uint32_t>(length)});
}

void Archive::rebuildIndex() {
    if (index) index->clear();
    indexedBytes = 0;
    assert(!writeMode);

    openArchiveFile();
    if (failed) {
        closeArchiveFile();
        return;
    }
    detail::ArchiveStream& archiveFile = *stream;

    // Headers are parsed out of large sequential reads; a record whose data are too long to be
    // worth reading through is skipped with a seek, and the next read fetches just one header.
    std::vector<char> chunk(kScanChunkBytes);
    int64_t chunkStart = 0;
    int64_t chunkEnd = 0;
    uint32_t lastLength = 0;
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
        index->addRecord(name, Entry{static_cast<int32_t>(position), length});

        lastLength = length;
        position += kArchiveHeaderBytes + int64_t(length);
    }

    indexedBytes = std::max<int64_t>(0, archiveFile.length());
    archiveFile.remember();
    index->indexDirectories();
    closeArchiveFile();
}

char* Archive::loadFile(const std::string& name, int* length, bool addNullTerminator) {
    if (failed) return nullptr;
    assert(!writeMode);
    const Entry* entry = index->find(name);
    return entry ? loadEntry(*entry, length, addNullTerminator) : nullptr;
}

char* Archive::loadFilePart(const std::string& name, int length, int offset) {
    if (failed) return nullptr;
    assert(!writeMode);
    const Entry* entry = index->find(name);
    return entry ? loadEntryPart(*entry, length, offset) : nullptr;
}

bool Archive::readEntryPart(const Entry& entry, int64_t offset, char* destination, int64_t count) {
    if (failed || !isWhole(entry, indexedBytes) || offset < 0 || count < 0) return false;
    openArchiveFile();
    // The bytes of the entry must come from the file as it was indexed; past its end all is zero.
    const int64_t inside = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(entry.length) - offset));
    const bool read =
        stream->readExactly(int64_t(entry.position) + kArchiveHeaderBytes + offset, destination, inside) &&
        stream->unchanged();
    closeArchiveFile();
    if (!read) {
        std::memset(destination, 0, size_t(count));
        return false;
    }
    std::memset(destination + inside, 0, size_t(count - inside));
    return true;
}

int Archive::getFileSize(const std::string& name) {
    if (failed) return 0;
    assert(!writeMode);
    // The length recorded in the entry's header, as read when the file was indexed.
    const Entry* entry = index->find(name);
    if (!entry) return 0;
    // A claim beyond what an int can say is reported as the largest size; reading it gives null.
    return static_cast<int>(std::min<int64_t>(entry->length, kMaxPosition));
}

const detail::ArchiveEntry* Archive::findEntry(const std::string& name) {
    return failed ? nullptr : index->find(name);
}

char* Archive::loadEntry(const Entry& entry, int* length, bool addNullTerminator) {
    const int extra = addNullTerminator ? 1 : 0;
    // A record whose length claims more than the file holds gives no data: no huge allocation,
    // and no bytes handed out that were never read.
    if (!isWhole(entry, indexedBytes) || int64_t(entry.length) + extra > kMaxPosition) return nullptr;
    openArchiveFile();
    detail::ArchiveStream& archiveFile = *stream;

    // The header's length field and the data in one read (the name is known from the index); the
    // length must still say what it said when indexed.
    const int64_t fieldPosition = int64_t(entry.position) + kArchiveNameBytes;
    char* data = nullptr;
    if (entry.length <= kMoveReadMaxBytes) {
        // Field and data into one buffer, then the data moved over the field: for small entries a
        // plain read and a short move cost less than a read into two places. The buffer keeps room
        // for the terminator (at most one byte, fewer than the field's four).
        const int64_t count = kLengthFieldBytes + int64_t(entry.length);
        data = new (std::nothrow) char[size_t(count)];
        if (data &&
            (archiveFile.readAt(fieldPosition, data, count) != count || decodeLength(data) != entry.length)) {
            delete[] data;
            data = nullptr;
        }
        if (data) std::memmove(data, data + kLengthFieldBytes, entry.length);
    } else {
        data = new (std::nothrow) char[size_t(entry.length) + extra];
        char lengthField[kLengthFieldBytes];
        if (data &&
            (!archiveFile.readExactly(fieldPosition, lengthField, sizeof lengthField, data, entry.length) ||
             decodeLength(lengthField) != entry.length)) {
            delete[] data;
            data = nullptr;
        }
    }
    closeArchiveFile();
    if (!data) return nullptr;

    if (addNullTerminator) data[entry.length] = 0;
    if (length) *length = static_cast<int>(entry.length) + extra;
    return data;
}

char* Archive::loadEntryPart(const Entry& entry, int length, int offset) {
    if (!isWhole(entry, indexedBytes) || length < 0 || offset < 0) return nullptr;
    openArchiveFile();
    char* data = new (std::nothrow) char[size_t(length)]();
    // The read stops at the entry's end; the rest of the buffer stays zero.
    const int64_t count =
        offset < int64_t(entry.length) ? std::min<int64_t>(length, entry.length - offset) : 0;
    if (data && count > 0) {
        if (!stream->readExactly(int64_t(entry.position) + kArchiveHeaderBytes + offset, data, count)) {
            delete[] data;
            data = nullptr;
        }
    }
    closeArchiveFile();
    return data;
}

bool Archive::hasFile(const std::string& path) {
    if (failed) return false;
    return index->find(path) != nullptr;
}

bool Archive::isDirectory(const std::string& path) {
    if (failed) return false;
    return index->isDirectory(path);
}

void Archive::getFileList(std::vector<std::string>& list) {
    if (failed) return;
    index->listEntries(list);
}

void Archive::getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    if (failed) return;
    index->listDirectory(directory, list);
}

}  // namespace FileSystem
}  // namespace Norvo
