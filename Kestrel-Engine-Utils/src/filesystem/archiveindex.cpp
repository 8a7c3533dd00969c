// Archive index: entries by name with a hash index, and the directory tables built from the record
// names in three steps (bound, intern, sort). Depends on the path functions.
#include "filesystem/archiveindex.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "filesystem/paths_detail.h"
#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

namespace {

// Where the last separator of a name is, or npos.
size_t lastSeparator(const std::string& name) {
    for (size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1])) return i - 1;
    }
    return std::string::npos;
}

// The length of a record name's directory part: up to its last separator. A name whose only
// separator leads lies in the top level, like one without any: 0.
size_t directoryPartLength(const std::string& name) {
    const size_t separator = lastSeparator(name);
    return separator == std::string::npos ? 0 : separator;
}

// Records of one directory usually follow each other: a directory part equal to the last one seen
// is not walked again.
struct LastDirectoryPart {
    const std::string* name = nullptr;
    size_t length = 0;
    bool matches(const std::string& other, size_t otherLength) const {
        return name && length == otherLength && other.compare(0, length, *name, 0, length) == 0;
    }
};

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

// ---- Entries ----

void ArchiveIndex::clear() {
    entries.clear();
    forgetLookups();
    recordNames.clear();
    directoryTable.clear();
    subdirectoryOrder.clear();
    directoryFiles.clear();
    directoryNames.clear();
}

void ArchiveIndex::setEntry(const std::string& name, Entry entry) {
    forgetLookups();
    entries[name] = entry;
}

void ArchiveIndex::addRecord(const std::string& name, Entry entry) {
    forgetLookups();
    recordNames.push_back(&entries.insert_or_assign(name, entry).first->first);
}

const ArchiveIndex::Entry* ArchiveIndex::find(const std::string& name) {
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
            return &slot.entry;
        }
    }
}

void ArchiveIndex::buildEntryIndex() {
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

void ArchiveIndex::forgetLookups() {
    entryIndex.clear();
}

void ArchiveIndex::listEntries(std::vector<std::string>& list) const {
    for (const auto& entry : entries) list.push_back(entry.first);
}

// ---- Directory tables ----

// Every prefix of a record name that ends before one of its separators is a directory, the bytes
// as written (a damaged name may hold empty, "." or ".." components, or backslashes). The prefix
// before the first separator is the top level when it is empty. A record is listed in the
// directory its last separator ends, under the bytes after it.
void ArchiveIndex::indexDirectories() {
    internDirectories(boundDirectories());
    sortDirectories();
    recordNames.clear();
    recordNames.shrink_to_fit();
}

size_t ArchiveIndex::boundDirectories() {
    // A walked directory part adds at most one directory per component.
    size_t maxDirectories = 1;
    size_t maxNameBytes = 0;
    LastDirectoryPart last;
    for (const std::string* name : recordNames) {
        const size_t length = directoryPartLength(*name);
        maxNameBytes += name->size() - length;
        if (length == 0 || last.matches(*name, length)) continue;
        maxDirectories += 1 + size_t(std::count_if(name->begin(), name->begin() + length, isSeparator));
        maxNameBytes += length;
        last = LastDirectoryPart{name, length};
    }
    directoryTable.reserve(maxDirectories);
    directoryNames.reserve(maxNameBytes);
    directoryFiles.reserve(recordNames.size());
    return maxDirectories;
}

void ArchiveIndex::internDirectories(size_t maxDirectories) {
    directoryTable.assign(1, Directory{0, 0, 0, 0});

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

    LastDirectoryPart last;
    uint32_t lastDirectory = 0;
    for (const std::string* recordName : recordNames) {
        const std::string& name = *recordName;
        const size_t lastSeparatorAt = lastSeparator(name);
        const size_t length = directoryPartLength(name);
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
}

void ArchiveIndex::sortDirectories() {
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

std::pair<size_t, size_t> ArchiveIndex::subdirectoriesOf(uint32_t parent) const {
    auto byParent = [this](uint32_t index, uint32_t p) { return directoryTable[index].parent < p; };
    auto parentBefore = [this](uint32_t p, uint32_t index) { return p < directoryTable[index].parent; };
    const auto first = std::lower_bound(subdirectoryOrder.begin(), subdirectoryOrder.end(), parent, byParent);
    const auto last = std::upper_bound(first, subdirectoryOrder.end(), parent, parentBefore);
    return {size_t(first - subdirectoryOrder.begin()), size_t(last - subdirectoryOrder.begin())};
}

std::string_view ArchiveIndex::componentName(const Directory& directory) const {
    return std::string_view(directoryNames).substr(directory.nameOffset, directory.nameLength);
}

uint32_t ArchiveIndex::findSubdirectory(uint32_t parent, std::string_view name, int separator) const {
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

bool ArchiveIndex::findDirectory(std::string_view path, uint32_t& index) const {
    if (directoryTable.empty()) return false;
    uint32_t directory = 0;
    const bool found = walkComponents(path, [&](char separator, std::string_view component) {
        directory = findSubdirectory(directory, component, static_cast<unsigned char>(separator));
        return directory != 0;
    });
    if (found) index = directory;
    return found;
}

bool ArchiveIndex::isDirectory(const std::string& path) const {
    if (directoryTable.empty()) return false;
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

void ArchiveIndex::listDirectory(const std::string& directory, std::vector<std::string>& list) const {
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

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
