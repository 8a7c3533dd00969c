// Test helpers that every POSIX system answers alike, node's file system for the browser build's tests
// included: how a child's wait status ended, text-mode output, temporary directories in /dev/shm or
// /tmp, file-name rules, symbolic links, and the host (this system itself). Beside
// test_platform_posix.cpp and test_platform_web.cpp, which start the children. Depends on POSIX.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "test_platform.h"

namespace NorvoTest {

int exitCode(const ChildResult& result) {
    return WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
}

bool isAbortStatus(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

bool isFaultStatus(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

std::string fromTextMode(const std::string& text) {
    return text;
}

bool makeTempDirectory(const std::string& prefix, std::string& path) {
    // In memory when the machine has /dev/shm: some tests rewrite files thousands of times, which a
    // disk with synchronous discard turns into seconds.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return false;
    path = pattern;
    return true;
}

bool windowsFileNames() {
    return false;
}

bool makeLink(LinkKind kind, const std::string& target, const std::string& link, std::string& why) {
    if (kind == LinkKind::Junction) {
        why = "junctions exist on Windows only";
        return false;
    }
    if (kind == LinkKind::HostFolderSymbolic) {
        why = "a host link differs from a symbolic link only for a Windows program under Wine";
        return false;
    }
    if (symlink(target.c_str(), link.c_str()) != 0) {
        why = "symlink " + link + " -> " + target + " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool removeLink(LinkKind, const std::string& link) {
    return unlink(link.c_str()) == 0 || errno == ENOENT;
}

// The host is this system.
std::string hostFile(const std::string& hostFilePath) {
    return hostFilePath;
}

std::string hostPath(const std::string& path) {
    return path;
}

ChildResult runHostProgram(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    return runProgram(argv, environment);
}

}  // namespace NorvoTest
