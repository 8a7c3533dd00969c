// File system platform layer on Win32: _stat64, FindFirstFileA/FindNextFileA, GetCurrentDirectoryA,
// _mkdir, remove/_rmdir, reparse points (links and junctions), MoveFileExA, ReplaceFileA, and
// whole-file handles (CreateFileA, positioned ReadFile, WriteFile, FlushFileBuffers).
// Depends on windows.h and the C run-time; paths are passed on as ANSI strings.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <direct.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "filesystem/filesystem_platform.h"
#include "filesystem/paths_detail.h"

namespace Norvo {
namespace Platform {

namespace {

using FileSystem::isSeparator;

// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces of this size.
const int64_t kMaxPiece = int64_t(1) << 30;

// The path without trailing separators, a root ("/", "C:/") keeping its own.
std::string withoutTrailingSeparators(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && isSeparator(trimmed.back()) && !(trimmed.size() == 3 && trimmed[1] == ':')) {
        trimmed.pop_back();
    }
    return trimmed;
}

}  // namespace

bool statPath(const std::string& path, PathStatus& status) {
    // The run-time's stat refuses "dir/" where POSIX accepts a trailing separator on a directory
    // (and on nothing else): strip it, then require a directory. A root ("/", "C:/") keeps its own.
    const std::string trimmed = withoutTrailingSeparators(path);
    const bool mustBeDirectory = trimmed.size() != path.size();
    struct _stat64 info;
    if (::_stat64(trimmed.c_str(), &info) != 0) return false;
    status.isDirectory = (info.st_mode & _S_IFMT) == _S_IFDIR;
    status.isRegularFile = (info.st_mode & _S_IFMT) == _S_IFREG;
    if (mustBeDirectory && !status.isDirectory) return false;
    status.size = info.st_size;
    status.modificationTime = info.st_mtime;
    return true;
}

bool findFiles(const std::string& pattern, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder that exists but matches nothing (a drive's empty root) is still enumerated.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        names.push_back(found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return true;
}

std::string currentDirectory(size_t maxBytes) {
    std::vector<char> buffer(maxBytes);
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    // Zero is a failure; a length that does not fit is the size the name would need.
    if (length == 0 || length >= buffer.size()) return std::string();
    return std::string(buffer.data(), length);
}

std::string absolutePath(const std::string& path) {
    std::vector<char> buffer(32768);
    const DWORD length = ::GetFullPathNameA(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size()) return path;
    return std::string(buffer.data(), length);
}

bool makeDirectory(const std::string& path) {
    return ::_mkdir(path.c_str()) == 0;
}

bool isLink(const std::string& path) {
    const std::string trimmed = withoutTrailingSeparators(path);
    const DWORD attributes = ::GetFileAttributesA(trimmed.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // The search gives the reparse tag. Symbolic links and junctions stand for a name elsewhere;
    // other reparse points (deduplicated or cloud files) hold their own data. A tag of zero is no
    // tag at all (Wine reports its host's symbolic links so), and whatever cannot be told apart is
    // taken for a link: it is then never walked through.
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(trimmed.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    ::FindClose(search);
    return found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0);
}

bool removePath(const std::string& path) {
    // A link to a folder (a directory symbolic link or a junction) is removed as a directory: that
    // removes the link and leaves what it leads to.
    if (isLink(path)) {
        const std::string trimmed = withoutTrailingSeparators(path);
        const DWORD attributes = ::GetFileAttributesA(trimmed.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ::RemoveDirectoryA(trimmed.c_str()) != 0;
        return ::DeleteFileA(trimmed.c_str()) != 0;
    }
    // remove() deletes files only here; an empty folder goes through _rmdir, as POSIX remove does.
    PathStatus status;
    if (statPath(path, status) && status.isDirectory) return ::_rmdir(path.c_str()) == 0;
    return std::remove(path.c_str()) == 0;
}

bool renamePath(const std::string& oldPath, const std::string& newPath) {
    // rename() refuses an existing destination here; POSIX replaces it. Within one volume the
    // replacement is a single rename of the file system; across volumes it fails, as on POSIX.
    return ::MoveFileExA(oldPath.c_str(), newPath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string linkTarget(const std::string& path) {
    if (!isLink(path)) return path;
    HANDLE file = ::CreateFileA(withoutTrailingSeparators(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::vector<char> buffer(32768);
    const DWORD length = ::GetFinalPathNameByHandleA(file, buffer.data(), DWORD(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(file);
    if (length == 0 || length >= buffer.size()) return path;
    std::string target(buffer.data(), length);
    // The name comes back in the form that passes every length limit: "\\?\C:\..." or
    // "\\?\UNC\server\...".
    if (target.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + target.substr(8);
    if (target.compare(0, 4, "\\\\?\\") == 0) return target.substr(4);
    return target;
}

bool replaceFile(const std::string& replacement, const std::string& path) {
    // With a backup name the old file is never lost: where the replacement cannot be moved in, the
    // old file is at least under that name, from where it is put back.
    const std::string backup = replacement + ".old";
    if (::ReplaceFileA(path.c_str(), replacement.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
        ::DeleteFileA(backup.c_str());
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ::MoveFileExA(replacement.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileExA(backup.c_str(), path.c_str(), 0);
    return false;
}

intptr_t openFile(const std::string& path, bool forWriting) {
    // Shared for deletion too, so an open archive does not stop its file from being removed, as on POSIX.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, share, nullptr,
                                forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    return reinterpret_cast<intptr_t>(file);
}

intptr_t createNewFile(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    return reinterpret_cast<intptr_t>(file);
}

intptr_t openRegularFile(const std::string& path, bool& notRegular) {
    notRegular = false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        notRegular = true;
        return -1;
    }
    const intptr_t handle = openFile(path, false);
    if (handle == -1) return -1;
    // A device name or a pipe is no file on a disk.
    if (::GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK) {
        notRegular = true;
        closeFile(handle);
        return -1;
    }
    return handle;
}

bool closeFile(intptr_t handle) {
    if (handle == -1) return true;
    return ::CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool flushFile(intptr_t handle) {
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

int64_t readFileAt(intptr_t handle, char* destination, int64_t count, int64_t offset) {
    HANDLE file = reinterpret_cast<HANDLE>(handle);
    int64_t done = 0;
    while (done < count) {
        // A read at an explicit position leaves no shared file position behind, like pread.
        OVERLAPPED at = {};
        const uint64_t position = static_cast<uint64_t>(offset + done);
        at.Offset = static_cast<DWORD>(position & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const int64_t piece = count - done < kMaxPiece ? count - done : kMaxPiece;
        DWORD got = 0;
        if (!::ReadFile(file, destination + done, static_cast<DWORD>(piece), &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;  // end of file
        done += got;
    }
    return done;
}

bool readFileAt(intptr_t handle, char* first, int64_t firstCount, char* second, int64_t secondCount,
                int64_t offset) {
    return readFileAt(handle, first, firstCount, offset) == firstCount &&
           readFileAt(handle, second, secondCount, offset + firstCount) == secondCount;
}

bool appendFile(intptr_t handle, const char* data, int64_t count) {
    HANDLE file = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero = {};
    if (!::SetFilePointerEx(file, zero, nullptr, FILE_END)) return false;
    int64_t done = 0;
    while (done < count) {
        const int64_t piece = count - done < kMaxPiece ? count - done : kMaxPiece;
        DWORD put = 0;
        if (!::WriteFile(file, data + done, static_cast<DWORD>(piece), &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

bool identifyFile(intptr_t handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info)) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.number = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.written =
        int64_t((uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    return true;
}

int64_t fileLength(intptr_t handle) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size)) return -1;
    return size.QuadPart;
}

}  // namespace Platform
}  // namespace Norvo
