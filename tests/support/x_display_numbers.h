// X display numbers for private virtual displays: which are free, and which server holds one. Tests
// that run at the same time can start servers on one number at once; the loser exits, but until it
// does a connection to that number may reach the winner, so a test checks the holder. Depends on
// POSIX only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace NorvoTest {

// A display number with no server and no lock behind it.
inline bool displayFree(int n) {
    struct stat st;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    return stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0;
}

// The process that holds display n's lock file (the X server writes its process id there), or -1.
inline pid_t displayHolder(int n) {
    std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
    long pid = -1;
    return lock >> pid ? static_cast<pid_t>(pid) : -1;
}

}  // namespace NorvoTest
