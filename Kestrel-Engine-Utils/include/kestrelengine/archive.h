/// @file
/// Archive: the engine's flat archive file, written record by record and read back through an index.
/// Depends on the path functions of the file system and the standard assertion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

// The archive's file, its index and the file system's view of a mounted archive: internal to the
// library.
namespace detail {
class ArchiveStream;
class ArchiveIndex;
struct ArchiveEntry;
class ArchiveSource;
}  // namespace detail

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
    /// 511 bytes is cut. Does nothing on a failed archive. A record that cannot be written whole (a
    /// full disk) leaves the archive failed, so that nothing is appended after a cut record.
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
    /// True when the file did not open (or the archive had no memory to start with); the archive
    /// then answers every lookup negatively. In write mode also once a record could not be written
    /// whole or closeArchiveFile() could not close the file cleanly: the file is then no whole archive
    /// (call closeArchiveFile() after the last addFile and check here before keeping it).
    bool hasFailed() const { return failed; }

    /// Opens the archive's file if it is closed (for writing in write mode); the read operations
    /// open and close it themselves.
    void openArchiveFile();
    /// Closes the archive's file if it is open. In write mode a close that the system reports as
    /// failed (written data may be lost) leaves the archive failed.
    void closeArchiveFile();

private:
    // A mounted archive, seen by the file system, looks an entry up once and then reads it.
    friend class detail::ArchiveSource;
    const detail::ArchiveEntry* findEntry(const std::string& name);
    char* loadEntry(const detail::ArchiveEntry& entry, int* length, bool addNullTerminator);
    char* loadEntryPart(const detail::ArchiveEntry& entry, int length, int offset);
    // count bytes from offset inside the entry into destination (past its end zeros), only from the
    // file as it was indexed: false once it has changed, or cannot be read.
    bool readEntryPart(const detail::ArchiveEntry& entry, int64_t offset, char* destination, int64_t count);

    // Both made by the constructor that takes a file name; a failed archive may have neither.
    std::unique_ptr<detail::ArchiveStream> stream;
    std::unique_ptr<detail::ArchiveIndex> index;
    std::string fileName;
    bool writeMode;
    bool failed;
    int64_t indexedBytes;  // the file's length when it was indexed
};

}  // namespace FileSystem
}  // namespace Norvo
