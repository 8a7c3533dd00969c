// Test helpers on POSIX: forked and spawned children read through pipes, glibc's assertion report,
// peak memory from /proc and wait4, an address-space limit and chroot. What node answers alike (wait
// statuses, temporary directories, links) is in test_shared_posix.cpp.
// Depends on GoogleTest and POSIX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "test_platform.h"

// Starts children with their output on two pipes, collects it with the raw wait status, and
// measures or restricts a process's memory, processor time and file-system view. runInChild forks
// to run a callback and runProgram spawns a program; both close their write ends, drain the pipes
// through readBoth and then call waitpid, in that order because a child blocked on a full pipe
// cannot exit. The figures for this process's memory and address space come from /proc.
// limitAddressSpace and confineToDirectory change the calling process lastingly, so call them in a
// child.
extern char** environ;

namespace NorvoTest {

namespace {

// Drains both pipes into result until the child has closed them, then closes them here.
void readBoth(int outFd, int errFd, ChildResult& result) {
    // Both pipes are polled together: reading one to its end first could deadlock with a child
    // that has filled the other.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t got = read(f.fd, buf, sizeof buf);
            // Zero means that no write end is left open; a read error ends the pipe the same way.
            // poll skips an entry whose descriptor is -1.
            if (got <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                (f.fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
}

}  // namespace

std::string standardAssertionReport(const std::string& expression) {
    return "Assertion `" + expression + "' failed";
}

ChildResult runInChild(const std::function<void()>& body) {
    // Text still buffered at the fork would be copied into the child and could come out twice.
    std::cout.flush();
    std::cerr.flush();
    int outPipe[2], errPipe[2];
    EXPECT_EQ(0, pipe(outPipe));
    EXPECT_EQ(0, pipe(errPipe));
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        body();
        std::_Exit(0);
    }
    // While the parent holds a write end, readBoth never sees the end of that pipe.
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    readBoth(outPipe[0], errPipe[0], result);
    waitpid(pid, &result.status, 0);
    return result;
}

ChildResult runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::string& workingDirectory) {
    ChildResult result;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& v : environment) {
            // The "=" is part of the comparison: a given LANG compares five characters, "LANG=",
            // so it replaces LANG but leaves LANGUAGE alone.
            replaced = replaced || std::strncmp(*e, (v.first + "=").c_str(), v.first.size() + 1) == 0;
        }
        if (!replaced) envStrings.push_back(*e);
    }
    for (const auto& v : environment) envStrings.push_back(v.first + "=" + v.second);
    // Pointers are taken once envStrings is complete, since a later push_back could move the
    // strings.
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(&a[0]);
    argp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies dup2 puts
    // on 1 and 2 do not inherit the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    // The error number is the return value, not errno. On failure the result keeps its status of
    // -1.
    int err = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (err != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(err);
        return result;
    }
    readBoth(outPipe[0], errPipe[0], result);
    waitpid(pid, &result.status, 0);
    return result;
}

std::string thisExecutable() {
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0) return std::string();
    return std::string(exe, static_cast<size_t>(len));
}

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when there is none.
long statusFieldKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The colon check rejects longer names that merely begin with field. For "VmHWM:   5120
        // kB", n is 5 and atol reads 5120, stopping at the unit.
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
    }
    std::fclose(f);
    return value;
}

}  // namespace

long peakMemoryGrowthHereKiB(const std::function<void()>& body) {
    // Writing 5 resets the peak to the present size, so that the peak this process inherited from its
    // past does not count.
    bool resettable = false;
    if (FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
        const bool written = std::fputs("5", reset) >= 0;
        // fputs may only fill the buffer, so a refused write can first show in fclose; both must
        // succeed. Otherwise body still runs, but the answer is -1.
        resettable = std::fclose(reset) == 0 && written;
    }
    const long before = statusFieldKiB("VmRSS");
    body();
    const long peak = statusFieldKiB("VmHWM");
    return resettable && before >= 0 && peak >= 0 ? peak - before : -1;
}

double processCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    // For example, 1 s 500000 µs of user time and 250000 µs of system time give 1.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long programPeakMemoryKiB(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    // Everything the child needs is made before the fork: it only replaces itself.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(&a[0]);
    argp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 ||
            (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0))
            _exit(126);
        // No PATH search here, and a relative argv[0] is resolved after the chdir. A failed setup
        // or exec exits with 126 or 127, which the parent turns into -1.
        execv(argp[0], argp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so earlier children do not affect the peak.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

bool limitAddressSpace(long extraKiB, std::string& why) {
    // RLIMIT_AS counts mapped address space, so the base is VmSize rather than resident memory.
    const long present = statusFieldKiB("VmSize");
    if (present < 0) {
        why = "this system does not report a process's address space";
        return false;
    }
    rlimit limit{};
    // With 200000 KiB present and 1024 extra, the limit is 201024 * 1024 = 205848576 bytes.
    // Lowering the hard limit too means an unprivileged process cannot raise it again.
    limit.rlim_cur = limit.rlim_max = rlim_t(present + extraKiB) * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        why = std::string("setrlimit failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool confineToDirectory(const std::string& directory, std::string& why) {
    // chroot leaves the working directory where it was, possibly outside the new root, hence the
    // chdir. If chroot fails, chdir is not tried and errno still tells chroot's reason.
    if (chroot(directory.c_str()) != 0 || chdir("/") != 0) {
        why = "chroot into " + directory + " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace NorvoTest
