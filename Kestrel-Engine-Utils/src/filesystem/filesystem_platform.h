// File system: the small platform layer under the file and directory operations and the archive
// (status, directory search, working directory, mkdir, remove, rename, links, whole-file handles read
// by offset, saves that replace a file whole). Implemented in filesystem_posix.cpp and
// filesystem_win32.cpp, one chosen by CMake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvo {
namespace Platform {

struct PathStatus {
    bool isDirectory;
    bool isRegularFile;  // neither a folder nor a device, pipe or socket
    int64_t size;
    int64_t modificationTime;  // seconds since 1970-01-01 UTC
};

// False when the path does not exist or cannot be examined.
bool statPath(const std::string& path, PathStatus& status);

// Appends the names matched by a search pattern of the form directory + "/*" (every entry of that
// directory, "." and ".." included). False when the directory cannot be enumerated.
bool findFiles(const std::string& pattern, std::vector<std::string>& names);

// The working directory, or "" when it cannot be reported within maxBytes.
std::string currentDirectory(size_t maxBytes);
// path as a name that does not depend on the working directory; path itself when it cannot be made.
std::string absolutePath(const std::string& path);

bool makeDirectory(const std::string& path);
// True when the path itself, not what it leads to, is a link: a symbolic link, or on Windows a
// junction or another reparse point that stands for a name elsewhere. Trailing separators are
// ignored, so 'link/' is the link too.
bool isLink(const std::string& path);
// Removes a file, an empty directory, or a link itself (never what it leads to).
bool removePath(const std::string& path);
// Moves a file or directory to newPath, replacing a file already there (atomically where the system
// can).
bool renamePath(const std::string& oldPath, const std::string& newPath);
// What path names once every link on its way is followed (a link that leads nowhere gives the name it
// leads to), or path itself when it is no link; a save replaces that file and keeps the link.
std::string linkTarget(const std::string& path);
// Replaces the file at path by the file at replacement, in one step of the file system, so that path
// names the old file whole or the new one whole; false, the old file untouched and replacement left
// where it is, when that cannot be done. The new file keeps the old one's permissions; a file that
// could not be opened for writing is not replaced either. With no file at path, replacement is
// moved there.
bool replaceFile(const std::string& replacement, const std::string& path);

// Raw file handles: no buffering, no newline translation. Writing creates or truncates the file.
// openFile gives -1 on failure.
intptr_t openFile(const std::string& path, bool forWriting);
// A new file for writing, never one that exists (nor through a link); -1 on failure.
intptr_t createNewFile(const std::string& path);
// An existing regular file (links followed) for reading, never anything else: a pipe or a device
// would block or never end. -1 on failure; notRegular tells that something else is there.
intptr_t openRegularFile(const std::string& path, bool& notRegular);
// False when the system reports that what was written may not all have reached the file.
bool closeFile(intptr_t handle);
// Hands everything written so far to the disk before returning; false on failure.
bool flushFile(intptr_t handle);
// Reads up to count bytes at offset (stopping only at the end of the file); the number read, or
// -1 on an error.
int64_t readFileAt(intptr_t handle, char* destination, int64_t count, int64_t offset);
// Reads firstCount bytes at offset into first, then the secondCount bytes that follow into second,
// in one call; true only when all of them were read.
bool readFileAt(intptr_t handle, char* first, int64_t firstCount, char* second, int64_t secondCount,
                int64_t offset);
// What tells one file, as it is now, from any other and from itself once written to: where it lies
// (device or volume, and its number there), its size, and when it was last written. (Not when its
// entry last changed: renaming another file over it, or a change of permissions, leaves its bytes.)
struct FileIdentity {
    uint64_t device = 0;
    uint64_t number = 0;
    int64_t size = -1;
    int64_t written = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && number == other.number && size == other.size &&
               written == other.written;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// The identity of the open file; false when it cannot be told.
bool identifyFile(intptr_t handle, FileIdentity& identity);
// Appends count bytes at the end of the file; false unless all were written.
bool appendFile(intptr_t handle, const char* data, int64_t count);
// The file's length, or -1.
int64_t fileLength(intptr_t handle);

}  // namespace Platform
}  // namespace Norvo
