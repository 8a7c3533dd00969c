// Archive index: the entries of an archive by name (an ordered map and a hash index over it) and the
// directory tables implied by the record names, with their listings. Depends on the path functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvo {
namespace FileSystem {
namespace detail {

// Where an entry's record starts (the first byte of its header), and the data length that header
// gave when the file was indexed.
struct ArchiveEntry {
    int32_t position;
    uint32_t length;
};

// Knows nothing of the file: the archive hands it each record's name and place. Names given to the
// lookups are normalised first. Not thread-safe.
class ArchiveIndex {
public:
    using Entry = ArchiveEntry;

    ArchiveIndex() = default;
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

    // Forgets every entry and directory.
    void clear();
    // Sets the entry of a (normalised) name, as a writer does: the directory tables are left as they
    // are.
    void setEntry(const std::string& name, Entry entry);
    // Sets the entry of a name as a scan reads it (a later record of the same name wins) and keeps
    // the name, in record order, for indexDirectories.
    void addRecord(const std::string& name, Entry entry);
    // Builds the directory tables from the names addRecord was given since clear.
    void indexDirectories();

    // The entry of a name (normalised here), or null.
    const Entry* find(const std::string& name);
    // True when the path is a directory implied by the record names; the top level ("") is not one.
    bool isDirectory(const std::string& path) const;
    // Appends every entry name, sorted.
    void listEntries(std::vector<std::string>& list) const;
    // Appends the directory's subdirectories (sorted, once per name) and then its files (in record
    // order); nothing for a directory the index does not know.
    void listDirectory(const std::string& directory, std::vector<std::string>& list) const;

private:
    // A directory implied by the record names: the bytes of a name up to one of its separators, as
    // written in the file. Each is stored once, as its last component and a link to its parent, so
    // that the tables grow with the bytes of the names, not with their depth squared.
    struct Directory {
        uint32_t parent;      // index in directoryTable; entry 0, the top level, has none
        uint32_t nameOffset;  // the last component, in directoryNames
        uint16_t nameLength;
        char separator;  // the separator before the component in the name; 0 for a first component
    };
    // One record's last name component, listed in its directory.
    struct DirectoryFile {
        uint32_t directory;
        uint32_t nameOffset;  // in directoryNames
        uint16_t nameLength;
    };
    // One slot of the hash index: a copy of the entry under the hash and bytes of its name (which
    // stay in entries); a slot without a name is free.
    struct IndexSlot {
        uint64_t hash;
        const char* name;
        size_t nameLength;
        Entry entry;
    };

    // Drops the hash index; called whenever entries change.
    void forgetLookups();
    // Makes the hash index of entries.
    void buildEntryIndex();

    // The three steps of indexDirectories. Bound: reserves every table for the most the record
    // names can imply, so that each is allocated once; gives that most of directories.
    size_t boundDirectories();
    // Intern: walks each record's directory part, storing every directory once, and lists the
    // record's last component in its directory.
    void internDirectories(size_t maxDirectories);
    // Sort: orders the subdirectories by parent, name and separator, and the files by directory
    // (keeping record order within one).
    void sortDirectories();

    // The directory whose name bytes are exactly path, or false.
    bool findDirectory(std::string_view path, uint32_t& index) const;
    // The range of subdirectoryOrder holding the subdirectories of parent.
    std::pair<size_t, size_t> subdirectoriesOf(uint32_t parent) const;
    // A directory's last component, in directoryNames.
    std::string_view componentName(const Directory& directory) const;
    // For findSubdirectory: a subdirectory after whichever separator (the first of that name).
    static constexpr int kAnySeparator = -1;
    // The index of parent's subdirectory with this last component after this separator (a byte
    // value, or kAnySeparator), or 0 when there is none (0 is the top level, no one's subdirectory).
    uint32_t findSubdirectory(uint32_t parent, std::string_view name, int separator) const;

    std::map<std::string, Entry> entries;
    // The same entries by hash of their names, a power of two of slots at most half full; made on
    // the first lookup, empty until then.
    std::vector<IndexSlot> entryIndex;
    // The names addRecord was given, in record order (the map's keys stay where they are while
    // entries are only added); emptied by indexDirectories.
    std::vector<const std::string*> recordNames;
    std::vector<Directory> directoryTable;      // [0] is the top level; empty until indexed
    std::vector<uint32_t> subdirectoryOrder;    // every other directory, by parent, name, separator
    std::vector<DirectoryFile> directoryFiles;  // by directory; within one, in record order
    std::string directoryNames;                 // the name bytes the two tables above point into
};

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo
