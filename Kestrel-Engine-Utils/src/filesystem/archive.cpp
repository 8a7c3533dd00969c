// Archive: writes the engine's flat record format and reads it back through an in-memory index.
// Depends on the path functions, the file system's platform layer (raw file handles), standard assert.
#undef NDEBUG
#include "kestrelengine/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>

#include "filesystem/filesystem_platform.h"
#include "filesystem/paths_detail.h"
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

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

uint64_t hashDirectoryKey(uint32_t parent, char separator, std::string_view name) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    auto mix = [&h](unsigned char byte) { h = (h ^ byte) * 1099511628211ull; };
    for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(parent >> (8 * i)));
    mix(static_cast<unsigned char>(separator));
    for (char c : name) mix(static_cast<unsigned char>(c));
    return h;
}

// Calls step(separator, component) for each component of a directory path in order, with the
// separator before it (0 for the first); an empty first component (a leading separator) is the top
// level itself and is passed over. Stops, false, as soon as step returns false.
template <typename Step>
bool walkComponents(std::string_view path, Step step) {
    char separator = 0;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        if ((separator != 0 || end > start) && !step(separator, path.substr(start, end - start)))
            return false;
        if (end == path.size()) return true;
        separator = path[end];
        start = end + 1;
    }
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

    forgetLookups();
    entries[normalized] = Entry{static_cast<int32_t>(position), static_cast<uint32_t>(length)};
}

void Archive::rebuildIndex() {
    entries.clear();
    forgetLookups();
    directoryTable.clear();
    subdirectoryOrder.clear();
    directoryFiles.clear();
    directoryNames.clear();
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
    // The map's keys stay where they are while entries are only added.
    std::vector<const std::string*> recordNames;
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
        auto entry = entries.insert_or_assign(name, Entry{static_cast<int32_t>(position), length}).first;
        recordNames.push_back(&entry->first);

        lastLength = length;
        position += kArchiveHeaderBytes + int64_t(length);
    }

    indexedBytes = std::max<int64_t>(0, archiveFile.length());
    indexDirectories(recordNames);
    closeArchiveFile();
}

// Every prefix of a record name that ends before one of its separators is a directory, the bytes
// as written (a damaged name may hold empty, "." or ".." components, or backslashes). The prefix
// before the first separator is the top level when it is empty. A record is listed in the
// directory its last separator ends, under the bytes after it.
void Archive::indexDirectories(const std::vector<const std::string*>& recordNames) {
    // Records of one directory usually follow each other: a directory part equal to the last one
    // seen is not walked again.
    struct LastDirectoryPart {
        const std::string* name = nullptr;
        size_t length = 0;
        bool matches(const std::string& other, size_t otherLength) const {
            return name && length == otherLength && other.compare(0, length, *name, 0, length) == 0;
        }
    };
    // Where the last separator of a name is, or npos.
    auto lastSeparator = [](const std::string& name) {
        for (size_t i = name.size(); i > 0; --i) {
            if (isSeparator(name[i - 1])) return i - 1;
        }
        return std::string::npos;
    };

    // First an upper bound of the directories and name bytes to come, so that every table is
    // allocated once: a walked directory part adds at most one directory per component.
    size_t maxDirectories = 1;
    size_t maxNameBytes = 0;
    LastDirectoryPart last;
    for (const std::string* name : recordNames) {
        const size_t separator = lastSeparator(*name);
        const size_t length = separator == std::string::npos ? 0 : separator;
        maxNameBytes += name->size() - length;
        if (length == 0 || last.matches(*name, length)) continue;
        maxDirectories += 1 + size_t(std::count_if(name->begin(), name->begin() + length, isSeparator));
        maxNameBytes += length;
        last = LastDirectoryPart{name, length};
    }
    directoryTable.reserve(maxDirectories);
    directoryTable.assign(1, Directory{0, 0, 0, 0});
    directoryNames.reserve(maxNameBytes);
    directoryFiles.reserve(recordNames.size());

    // Open addressing over directory indices, at most half full, for finding a (parent,
    // separator, component) while building; the sorted subdirectoryOrder answers lookups later.
    const uint32_t kNone = UINT32_MAX;
    size_t slotCount = 16;
    while (slotCount < 2 * maxDirectories) slotCount *= 2;
    std::vector<uint32_t> slots(slotCount, kNone);
    auto addName = [this](std::string_view name) {
        const uint32_t offset = static_cast<uint32_t>(directoryNames.size());
        directoryNames.append(name);
        return offset;
    };
    auto subdirectory = [&](uint32_t parent, char separator, std::string_view name) {
        size_t slot = hashDirectoryKey(parent, separator, name) & (slotCount - 1);
        for (; slots[slot] != kNone; slot = (slot + 1) & (slotCount - 1)) {
            const Directory& d = directoryTable[slots[slot]];
            if (d.parent == parent && d.separator == separator && componentName(d) == name)
                return slots[slot];
        }
        slots[slot] = static_cast<uint32_t>(directoryTable.size());
        directoryTable.push_back(
            Directory{parent, addName(name), static_cast<uint16_t>(name.size()), separator});
        return slots[slot];
    };

    last = LastDirectoryPart{};
    uint32_t lastDirectory = 0;
    for (const std::string* recordName : recordNames) {
        const std::string& name = *recordName;
        const size_t lastSeparatorAt = lastSeparator(name);
        // A name whose only separator leads lies in the top level, like one without any.
        const size_t length = lastSeparatorAt == std::string::npos ? 0 : lastSeparatorAt;
        uint32_t directory = 0;
        if (length > 0 && last.matches(name, length)) {
            directory = lastDirectory;
        } else if (length > 0) {
            walkComponents(std::string_view(name).substr(0, length),
                           [&](char separator, std::string_view component) {
                               directory = subdirectory(directory, separator, component);
                               return true;
                           });
            last = LastDirectoryPart{&name, length};
            lastDirectory = directory;
        }
        const size_t base = lastSeparatorAt == std::string::npos ? 0 : lastSeparatorAt + 1;
        const std::string_view fileName = std::string_view(name).substr(base);
        directoryFiles.push_back(
            DirectoryFile{directory, addName(fileName), static_cast<uint16_t>(fileName.size())});
    }

    subdirectoryOrder.resize(directoryTable.size() - 1);
    for (uint32_t i = 1; i < directoryTable.size(); ++i) subdirectoryOrder[i - 1] = i;
    std::sort(subdirectoryOrder.begin(), subdirectoryOrder.end(), [this](uint32_t a, uint32_t b) {
        const Directory& x = directoryTable[a];
        const Directory& y = directoryTable[b];
        if (x.parent != y.parent) return x.parent < y.parent;
        const int c = componentName(x).compare(componentName(y));
        if (c != 0) return c < 0;
        return static_cast<unsigned char>(x.separator) < static_cast<unsigned char>(y.separator);
    });
    std::stable_sort(
        directoryFiles.begin(), directoryFiles.end(),
        [](const DirectoryFile& a, const DirectoryFile& b) { return a.directory < b.directory; });
}

std::pair<size_t, size_t> Archive::subdirectoriesOf(uint32_t parent) const {
    auto byParent = [this](uint32_t index, uint32_t p) { return directoryTable[index].parent < p; };
    auto parentBefore = [this](uint32_t p, uint32_t index) { return p < directoryTable[index].parent; };
    const auto first = std::lower_bound(subdirectoryOrder.begin(), subdirectoryOrder.end(), parent, byParent);
    const auto last = std::upper_bound(first, subdirectoryOrder.end(), parent, parentBefore);
    return {size_t(first - subdirectoryOrder.begin()), size_t(last - subdirectoryOrder.begin())};
}

std::string_view Archive::componentName(const Directory& directory) const {
    return std::string_view(directoryNames).substr(directory.nameOffset, directory.nameLength);
}

uint32_t Archive::findSubdirectory(uint32_t parent, std::string_view name, int separator) const {
    const auto range = subdirectoriesOf(parent);
    const auto first = subdirectoryOrder.begin() + range.first;
    const auto last = subdirectoryOrder.begin() + range.second;
    // Subdirectories of one parent are sorted by name and then separator (as unsigned bytes): for
    // any separator the search starts below them all.
    const int from = separator == kAnySeparator ? 0 : separator;
    const auto found = std::lower_bound(first, last, 0, [&](uint32_t i, int) {
        const Directory& d = directoryTable[i];
        const int c = componentName(d).compare(name);
        return c < 0 || (c == 0 && static_cast<unsigned char>(d.separator) < from);
    });
    if (found == last) return 0;
    const Directory& d = directoryTable[*found];
    if (componentName(d) != name) return 0;
    if (separator != kAnySeparator && static_cast<unsigned char>(d.separator) != separator) return 0;
    return *found;
}

bool Archive::findDirectory(std::string_view path, uint32_t& index) const {
    if (directoryTable.empty()) return false;
    uint32_t directory = 0;
    const bool found = walkComponents(path, [&](char separator, std::string_view component) {
        directory = findSubdirectory(directory, component, static_cast<unsigned char>(separator));
        return directory != 0;
    });
    if (found) index = directory;
    return found;
}

const Archive::Entry* Archive::findEntry(const std::string& name) {
    if (lastFound && name == lastFoundName) return lastFound;
    // The hash index is made on the first lookup, not while indexing, so that mounting costs no more
    // than the scan.
    if (entryIndex.empty() && !entries.empty()) buildEntryIndex();
    if (entryIndex.empty()) return nullptr;
    // Names that are normalised already are looked up as they are, without a copy.
    std::string normalized;
    std::string_view key = name;
    if (!isPlainNormalized(name)) {
        normalized = normalizePath(name);
        key = normalized;
    }
    const uint64_t hash = std::hash<std::string_view>()(key);
    const size_t mask = entryIndex.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = entryIndex[i];
        if (!slot.name) return nullptr;
        if (slot.hash == hash && slot.nameLength == key.size() &&
            std::memcmp(slot.name, key.data(), key.size()) == 0) {
            lastFoundName = name;
            lastFound = &slot.entry;
            return lastFound;
        }
    }
}

void Archive::buildEntryIndex() {
    // Open addressing at most half full: a lookup touches one slot and the name's bytes, mostly.
    size_t size = 2;
    while (size < 2 * entries.size()) size *= 2;
    entryIndex.assign(size, IndexSlot{});
    const size_t mask = size - 1;
    for (const auto& entry : entries) {
        const uint64_t hash = std::hash<std::string_view>()(entry.first);
        size_t i = hash & mask;
        while (entryIndex[i].name) i = (i + 1) & mask;
        entryIndex[i] = IndexSlot{hash, entry.first.data(), entry.first.size(), entry.second};
    }
}

void Archive::forgetLookups() {
    lastFound = nullptr;
    entryIndex.clear();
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

    // The header's length field and the data in one read (the name is known from the index); the
    // length must still say what it said when indexed.
    const int64_t fieldPosition = int64_t(entry->position) + kArchiveNameBytes;
    char* data = nullptr;
    if (entry->length <= kMoveReadMaxBytes) {
        // Field and data into one buffer, then the data moved over the field: for small entries a
        // plain read and a short move cost less than a read into two places. The buffer keeps room
        // for the terminator (at most one byte, fewer than the field's four).
        const int64_t count = kLengthFieldBytes + int64_t(entry->length);
        data = new (std::nothrow) char[size_t(count)];
        if (data && (archiveFile.readAt(fieldPosition, data, count) != count ||
                     decodeLength(data) != entry->length)) {
            delete[] data;
            data = nullptr;
        }
        if (data) std::memmove(data, data + kLengthFieldBytes, entry->length);
    } else {
        data = new (std::nothrow) char[size_t(entry->length) + extra];
        char lengthField[kLengthFieldBytes];
        if (data &&
            (!archiveFile.readExactly(fieldPosition, lengthField, sizeof lengthField, data, entry->length) ||
             decodeLength(lengthField) != entry->length)) {
            delete[] data;
            data = nullptr;
        }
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
    if (failed || directoryTable.empty()) return false;
    const std::string normalized = isPlainNormalized(path) ? path : normalizePath(path);
    // A directory answers to its parent's path, a '/' and its last component, or to that component
    // alone below the top level: separators inside the path are taken as written, the last one
    // is always '/'.
    size_t last = normalized.size();
    while (last > 0 && !isSeparator(normalized[last - 1])) --last;
    const std::string_view name = normalized;
    if (last == 0) return findSubdirectory(0, name, kAnySeparator) != 0;
    uint32_t parent = 0;
    if (name[last - 1] != '/' || last == 1 || !findDirectory(name.substr(0, last - 1), parent)) return false;
    return findSubdirectory(parent, name.substr(last), kAnySeparator) != 0;
}

void Archive::getFileList(std::vector<std::string>& list) {
    for (const auto& entry : entries) list.push_back(entry.first);
}

void Archive::getDirectoryListing(const std::string& directory, std::vector<std::string>& list) {
    uint32_t index = 0;
    if (!findDirectory(normalizePath(directory), index)) return;
    // Subdirectories once per name (the same name after different separators is one), sorted.
    const auto range = subdirectoriesOf(index);
    const Directory* previous = nullptr;
    for (size_t i = range.first; i < range.second; ++i) {
        const Directory& d = directoryTable[subdirectoryOrder[i]];
        if (previous && componentName(*previous) == componentName(d)) continue;
        list.emplace_back(componentName(d));
        previous = &d;
    }
    const auto files = std::equal_range(
        directoryFiles.begin(), directoryFiles.end(), DirectoryFile{index, 0, 0},
        [](const DirectoryFile& a, const DirectoryFile& b) { return a.directory < b.directory; });
    for (auto it = files.first; it != files.second; ++it)
        list.emplace_back(std::string_view(directoryNames).substr(it->nameOffset, it->nameLength));
}

}  // namespace FileSystem
}  // namespace Norvo
