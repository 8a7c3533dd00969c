// File system: recursive copy and delete of a tree, walked through the listings of the disk and the
// mounted archives; links on disk are never walked through, and a copy opens nothing but regular
// files and folders. Depends on the file and directory operations, the sources (listings that tell
// when a folder cannot be searched), the platform layer (links, raw file handles) and the console.
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "filesystem/filesystem_platform.h"
#include "filesystem/source.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {

namespace {

// Read and written in blocks of this size.
const int64_t kCopyBlockBytes = 1 << 16;

// A listed name that is empty, "." or ".." names no child: walking into it would visit the
// directory again, or its parent. Disk listings skip such names; a damaged archive can list them.
bool namesAChild(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// What was left out of a copy, on "warning": the copy goes on without it.
void leftOut(const std::string& path, const char* why) {
    Console::out("warning") << "Recursive copy left out \"" << path << "\": " << why << std::endl;
}

// What a copy could not do, on "error".
void copyFailed(const std::string& path, const std::string& why) {
    Console::out("error") << "Recursive copy of \"" << path << "\" failed: " << why << std::endl;
}

// Copies one file of the tree from the disk; false, with its line, when it is not copied.
bool copyTreeFile(const std::string& source, const std::string& destination) {
    bool notRegular = false;
    const intptr_t in = Platform::openRegularFile(source, notRegular);
    if (in == -1) {
        if (notRegular) {
            leftOut(source, "neither a file nor a folder");
        } else if (Platform::isLink(source) && !fileExists(source, true)) {
            leftOut(source, "a link that leads nowhere");
        } else if (!fileExists(source, true) && fileExists(source, false)) {
            copyFailed(source, "it lies only in a mounted archive, and only files on disk are copied");
        } else if (!fileExists(source, false)) {
            copyFailed(source, "there is no such file or folder");
        } else {
            copyFailed(source, "it cannot be read");
        }
        return false;
    }
    const intptr_t out = Platform::openFile(destination, true);
    if (out == -1) {
        Platform::closeFile(in);
        copyFailed(source, "\"" + destination + "\" cannot be written");
        return false;
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[kCopyBlockBytes]);
    bool readFailed = !block;
    bool writeFailed = false;
    for (int64_t offset = 0; !readFailed && !writeFailed;) {
        const int64_t got = Platform::readFileAt(in, block.get(), kCopyBlockBytes, offset);
        if (got < 0) readFailed = true;
        if (got <= 0) break;
        writeFailed = !Platform::appendFile(out, block.get(), got);
        offset += got;
    }
    Platform::closeFile(in);
    writeFailed = !Platform::closeFile(out) || writeFailed;
    if (readFailed) {
        copyFailed(source, "it cannot be read");
    } else if (writeFailed) {
        copyFailed(source, "\"" + destination + "\" cannot be written");
    }
    return !readFailed && !writeFailed;
}

}  // namespace

bool copyRecursive(const std::string& source, const std::string& destination) {
    // The empty path lists the root of the file system: no caller means to copy from or into it.
    if (source.empty() || destination.empty()) {
        Console::out("error") << "Recursive copy refused: empty "
                              << (source.empty() ? "source" : "destination") << " path" << std::endl;
        return false;
    }
    // A link to a file is copied as a file. A link to a folder is not walked through (it may lead
    // outside the tree, or back up into it): it is left out, and the copy goes on.
    if (!isDirectory(source, false)) return copyTreeFile(source, destination);
    if (Platform::isLink(source)) {
        leftOut(source, "a link to a folder");
        return true;
    }
    if (!makeDirectories(destination)) {
        copyFailed(source, "the folder \"" + destination + "\" cannot be made");
        return false;
    }
    // Every child is tried, so that one that fails costs no more than itself.
    std::set<std::string> names;
    bool copied = detail::listSources(source, names);
    if (!copied) copyFailed(source, "the folder cannot be searched, so what it holds is not copied");
    for (const std::string& name : names) {
        const std::string child = source + "/" + name;
        if (!namesAChild(name)) {
            leftOut(child, "a name that is no child of its folder");
            copied = false;
            continue;
        }
        copied = copyRecursive(child, destination + "/" + name) && copied;
    }
    return copied;
}

bool deleteRecursive(const std::string& path) {
    // The empty path lists the root of the file system: no caller means to delete from there.
    if (path.empty()) {
        Console::out("error") << "Recursive delete refused: empty path" << std::endl;
        return false;
    }
    // A link is removed itself and never walked through: what it leads to may lie outside the tree.
    if (!Platform::isLink(path) && isDirectory(path, false)) {
        std::vector<std::string> names;
        getDirectoryListing(path, names);
        for (const std::string& name : names) {
            const std::string child = path + "/" + name;
            if (!namesAChild(name) || !deleteRecursive(child)) {
                Console::out("error") << "Recursive delete of \"" << child << "\" failed" << std::endl;
                return false;
            }
        }
    }
    return Platform::removePath(path);
}

}  // namespace FileSystem
}  // namespace Norvo
