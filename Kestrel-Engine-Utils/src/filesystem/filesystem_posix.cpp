// File system platform layer on POSIX: stat, opendir/readdir, getcwd, mkdir, remove, rename.
// Depends on the C library only.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "filesystem/filesystem_platform.h"

namespace Norvo {
namespace FileSystemPlatform {

bool statPath(const std::string& path, PathStatus& status) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = info.st_size;
    status.modificationTime = info.st_mtime;
    return true;
}

bool findFiles(const std::string& pattern, std::vector<std::string>& names) {
    // Only the "all entries" pattern is used: strip the "*" and list the directory it names, so
    // "dir/*" lists dir and "/*" (from an empty directory) lists "/".
    std::string directory = pattern;
    if (!directory.empty() && directory.back() == '*') directory.pop_back();
    if (directory.empty()) directory = ".";

    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return false;
    while (struct dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
    ::closedir(dir);
    return true;
}

std::string currentDirectory(size_t maxBytes) {
    std::vector<char> buffer(maxBytes);
    if (!::getcwd(buffer.data(), buffer.size())) return std::string();
    return std::string(buffer.data());
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool removePath(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool renamePath(const std::string& oldPath, const std::string& newPath) {
    return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

}  // namespace FileSystemPlatform
}  // namespace Norvo
