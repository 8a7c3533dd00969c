// File system: recursive copy and delete of a tree, walked through the listings of the disk and the
// mounted archives; links on disk are never walked through. Depends on the file and directory
// operations, the platform layer (links) and the console.
#include <string>
#include <vector>

#include "filesystem/filesystem_platform.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"

namespace Norvo {
namespace FileSystem {

namespace {

// A listed name that is empty, "." or ".." names no child: walking into it would visit the
// directory again, or its parent. Disk listings skip such names; a damaged archive can list them.
bool namesAChild(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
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
    if (!isDirectory(source, false)) return copyFile(source, destination);
    if (Platform::isLink(source)) {
        Console::out("warning") << "Recursive copy left out \"" << source << "\": a link to a folder"
                                << std::endl;
        return true;
    }
    if (!makeDirectories(destination)) return false;
    std::vector<std::string> names;
    getDirectoryListing(source, names);
    for (const std::string& name : names) {
        if (!namesAChild(name) || !copyRecursive(source + "/" + name, destination + "/" + name)) return false;
    }
    return true;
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
