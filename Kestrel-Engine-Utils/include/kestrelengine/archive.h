/// @file
/// Archive: the engine's flat archive file, written record by record and read back through an index.
/// Depends on the path functions of the file system and the standard assertion.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvo {
namespace FileSystem {

/// @name Record layout
/// Records lie back to back from offset 0, with no file header:
/// @verbatim
///   512 bytes  name, normalised, zero-padded (at most 511 bytes, so byte 511 is always zero)
///     4 bytes  data length, unsigned 32-bit little-endian
///     length   data
/// @endverbatim
///@{
const int kArchiveNameBytes = 512;                       ///< the name field
const int kMaxArchiveNameBytes = kArchiveNameBytes - 1;  ///< longest name stored; longer ones are cut
const int kArchiveHeaderBytes = kArchiveNameBytes + 4;   ///< name field and data length
///@}

/// The archive's file as the archive uses it: opened for reading or for writing, read at any offset,
/// appended to, straight through to the file with no buffer of its own. Closed when destroyed.
/// Not thread-safe.
class ArchiveStream {
public:
    ArchiveStream() : handle(-1), failed(false) {}
    ~ArchiveStream() { close(); }
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    /// Opens the file named name; does nothing while a file is open. Writing creates the file or
    /// truncates it. A failed open puts the stream into its failure state; a successful one clears it.
    void open(const std::string& name, bool forWriting);
    /// Closes the file, if one is open.
    void close();
    /// True while a file is open.
    bool is_open() const { return handle >= 0; }
    /// True after a failed open or append, until the next successful open.
    bool fail() const { return failed; }

    /// Reads up to count bytes at offset; the number read (fewer only at the end of the file), or -1.
    int64_t readAt(int64_t offset, char* destination, int64_t count);
    /// Reads exactly count bytes at offset; false when fewer were there.
    bool readExactly(int64_t offset, char* destination, int64_t count) {
        return readAt(offset, destination, count) == count;
    }
    /// Reads exactly firstCount bytes at offset into first and the secondCount bytes after them into
    /// second, in one call; false when fewer were there.
    bool readExactly(int64_t offset, char* first, int64_t firstCount, char* second, int64_t secondCount);
    /// Appends at the end of the file; false (and the failure state) unless everything was written.
    bool append(const char* data, int64_t count);
    /// The file's current length, or -1.
    int64_t length();

private:
    intptr_t handle;
    bool failed;
};

/// One archive file, opened either for writing (records are appended) or for reading (scanned once
/// into an index). In read mode the file is open only while an operation runs. Names and directory
/// paths given to any operation are normalised first (normalizePath). Not thread-safe: the file
/// system calls mounted archives under its own lock; any other user keeps one object to one thread
/// at a time.
///
/// See the example archive_tour.cpp.
class Archive {
public:
    /// A failed, inert archive.
    Archive();
    /// Write mode creates or truncates the file; read mode indexes it. Check hasFailed() afterwards:
    /// a file that does not open leaves the archive failed and inert.
    Archive(const std::string& fileName, bool writeMode);
    /// Closes the file; in write mode the archive is complete from then on.
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    /// Appends one record of length bytes from data (write mode only; asserted). A name longer than
    /// 511 bytes is cut. Does nothing on a failed archive.
    virtual void addFile(const std::string& name, const char* data, int length);
    /// The entry's bytes (new[], owned by the caller), or null when it is absent or its record is
    /// damaged. length receives the size, plus one with addNullTerminator (a zero byte is appended).
    /// Read mode only (asserted).
    virtual char* loadFile(const std::string& name, int* length, bool addNullTerminator);
    /// length bytes starting at offset inside the entry (new[], owned by the caller); what lies past
    /// the entry's end reads as zero. Null when absent, damaged, or length or offset is negative.
    /// Read mode only (asserted).
    virtual char* loadFilePart(const std::string& name, int length, int offset);
    /// The recorded data length; 0 when absent. Read mode only (asserted).
    virtual int getFileSize(const std::string& name);
    /// Rescans the file (read mode only; asserted).
    virtual void rebuildIndex();

    /// True when the path is an entry (directories never are).
    bool hasFile(const std::string& path);
    /// True when the path is a directory implied by the entry names; the top level ("") is not one.
    bool isDirectory(const std::string& path);
    /// Appends every entry name, sorted.
    void getFileList(std::vector<std::string>& list);
    /// Appends the directory's subdirectories (sorted) and then its files (in record order), as bare
    /// names; nothing for a directory the archive does not know.
    void getDirectoryListing(const std::string& directory, std::vector<std::string>& list);
    /// The file name the archive was opened with.
    const std::string& getFileName() const { return fileName; }
    /// True when the file did not open; the archive then answers every lookup negatively.
    bool hasFailed() const { return failed; }

    /// Opens the archive's file if it is closed (for writing in write mode); the read operations
    /// open and close it themselves.
    void openArchiveFile();
    /// Closes the archive's file if it is open.
    void closeArchiveFile();

private:
    // Where an entry's record starts (the first byte of its header), and the data length that
    // header gave when the file was indexed.
    struct Entry {
        int32_t position;
        uint32_t length;
    };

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

    // The entry of a name (normalised here), or null.
    const Entry* findEntry(const std::string& name);
    // Drops the lookup cache and the hash index; called whenever entries change.
    void forgetLookups();
    // Makes the hash index of entries.
    void buildEntryIndex();
    // True when the entry's record lay whole inside the file when it was indexed.
    bool isWhole(const Entry& entry) const;
    // Builds the directory tables from the record names, in record order.
    void indexDirectories(const std::vector<const std::string*>& recordNames);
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
    // One slot of the hash index: a copy of the entry under the hash and bytes of its name (which
    // stay in entries); a slot without a name is free.
    struct IndexSlot {
        uint64_t hash;
        const char* name;
        size_t nameLength;
        Entry entry;
    };
    // The same entries by hash of their names, a power of two of slots at most half full; made on
    // the first lookup, empty until then.
    std::vector<IndexSlot> entryIndex;
    std::vector<Directory> directoryTable;      // [0] is the top level; empty until indexed
    std::vector<uint32_t> subdirectoryOrder;    // every other directory, by parent, name, separator
    std::vector<DirectoryFile> directoryFiles;  // by directory; within one, in record order
    std::string directoryNames;                 // the name bytes the two tables above point into
    std::string fileName;
    ArchiveStream archiveFile;
    bool writeMode;
    bool failed;
    int64_t indexedBytes;  // the file's length when it was indexed
    // The last name found, so that the size check and the read that follow a lookup (as the file
    // system does them) find it again without a search. Cleared whenever entries change.
    std::string lastFoundName;
    const Entry* lastFound;
};

}  // namespace FileSystem
}  // namespace Norvo
