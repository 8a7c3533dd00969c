// File system: the small platform layer under the file and directory operations (status, directory
// search, working directory, mkdir, remove, rename). Implemented on POSIX in filesystem_posix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvo {
namespace FileSystemPlatform {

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
// Removes a file or an empty directory.
bool removePath(const std::string& path);
bool renamePath(const std::string& oldPath, const std::string& newPath);

}  // namespace FileSystemPlatform
}  // namespace Norvo
