// File system: the small platform layer under the file and directory operations and the archive
// (status, directory search, working directory, mkdir, remove, rename, whole-file handles read by
// offset). Implemented in filesystem_posix.cpp and filesystem_win32.cpp, one chosen by CMake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvo {
namespace Platform {

struct PathStatus {
    bool isDirectory;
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

// Raw file handles: no buffering, no newline translation. Writing creates or truncates the file.
// openFile gives -1 on failure.
intptr_t openFile(const std::string& path, bool forWriting);
void closeFile(intptr_t handle);
// Reads up to count bytes at offset (stopping only at the end of the file); the number read, or
// -1 on an error.
int64_t readFileAt(intptr_t handle, char* destination, int64_t count, int64_t offset);
// Reads firstCount bytes at offset into first, then the secondCount bytes that follow into second,
// in one call; true only when all of them were read.
bool readFileAt(intptr_t handle, char* first, int64_t firstCount, char* second, int64_t secondCount,
                int64_t offset);
// Appends count bytes at the end of the file; false unless all were written.
bool appendFile(intptr_t handle, const char* data, int64_t count);
// The file's length, or -1.
int64_t fileLength(intptr_t handle);

}  // namespace Platform
}  // namespace Norvo
