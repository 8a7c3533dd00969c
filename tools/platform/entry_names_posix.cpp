// Command-line tools on POSIX: every name without a NUL byte is a file name of its own (a name too long
// for the file system fails when it is written); files are told apart by device and inode number.
// Depends on stat.
#include <sys/stat.h>

#include "entry_names_platform.h"

namespace Norvo {
namespace Platform {

std::string unwritableEntryReason(const std::string&, const std::string&) {
    return std::string();
}

std::string fileIdentity(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace Platform
}  // namespace Norvo
