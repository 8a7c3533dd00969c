// File system platform layer on POSIX: stat, lstat, readlink, opendir/readdir, getcwd, mkdir, remove,
// rename, and whole-file handles (open, pread, write, fstat, fsync, close); the read into two places is
// in filesystem_splitread_posix.cpp.
// Depends on the C library only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "filesystem/filesystem_platform.h"

namespace Norvo {
namespace Platform {

bool statPath(const std::string& path, PathStatus& status) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegularFile = S_ISREG(info.st_mode);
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

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const std::string directory = currentDirectory(4096);
    if (directory.empty()) return path;
    return path.empty() ? directory : directory + "/" + path;
}

bool makeDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

namespace {

// A trailing separator would make a call look through a link: the path without it.
std::string withoutTrailingSeparators(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

}  // namespace

bool isLink(const std::string& path) {
    struct stat info;
    return ::lstat(withoutTrailingSeparators(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool removePath(const std::string& path) {
    if (isLink(path)) return ::unlink(withoutTrailingSeparators(path).c_str()) == 0;
    return std::remove(path.c_str()) == 0;
}

bool renamePath(const std::string& oldPath, const std::string& newPath) {
    return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

std::string linkTarget(const std::string& path) {
    std::string current = path;
    // At most as many links as the system itself follows on one path.
    for (int hop = 0; hop < 40; ++hop) {
        const std::string trimmed = withoutTrailingSeparators(current);
        struct stat info;
        if (::lstat(trimmed.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(size_t(info.st_size > 0 ? info.st_size : 4096) + 1);
        const ssize_t length = ::readlink(trimmed.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || size_t(length) >= buffer.size()) return current;
        std::string target(buffer.data(), size_t(length));
        // A relative target is taken from the link's own folder.
        const size_t slash = trimmed.rfind('/');
        if (target[0] != '/' && slash != std::string::npos) target = trimmed.substr(0, slash + 1) + target;
        current = target;
    }
    return current;
}

bool replaceFile(const std::string& replacement, const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
        // The permissions, but never the set-user or set-group bits of another owner's file.
        ::chmod(replacement.c_str(), info.st_mode & 0777);
    }
    return ::rename(replacement.c_str(), path.c_str()) == 0;
}

intptr_t openFile(const std::string& path, bool forWriting) {
    const int flags = forWriting ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

intptr_t createNewFile(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

intptr_t openRegularFile(const std::string& path, bool& notRegular) {
    notRegular = false;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        notRegular = true;
        return -1;
    }
    // Without waiting, in case a pipe has taken the file's place since.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        notRegular = examined;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool closeFile(intptr_t handle) {
    if (handle < 0) return true;
    // Linux closes the file even when the call is interrupted.
    return ::close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

bool flushFile(intptr_t handle) {
    int result;
    do {
        result = ::fsync(static_cast<int>(handle));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int64_t readFileAt(intptr_t handle, char* destination, int64_t count, int64_t offset) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(static_cast<int>(handle), destination + done, size_t(count - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;  // end of file
        done += got;
    }
    return done;
}

bool appendFile(intptr_t handle, const char* data, int64_t count) {
    if (::lseek(static_cast<int>(handle), 0, SEEK_END) < 0) return false;
    int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(static_cast<int>(handle), data + done, size_t(count - done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += put;
    }
    return true;
}

bool identifyFile(intptr_t handle, FileIdentity& identity) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return false;
    identity.device = uint64_t(info.st_dev);
    identity.number = uint64_t(info.st_ino);
    identity.size = info.st_size;
    identity.written = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

int64_t fileLength(intptr_t handle) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    return info.st_size;
}

}  // namespace Platform
}  // namespace Norvo
