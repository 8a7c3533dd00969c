// Test helpers that need the operating system: child processes and their output, how a child ended,
// the standard assertion's report, peak memory, a process shut into a directory, fresh temporary
// directories, links, small disks to fill, pipes and devices in a folder, a process without root's
// rights, files held open against replacing, and how many files are open. Implemented in
// test_platform_posix.cpp, test_platform_win32.cpp and test_platform_web.cpp (node), one chosen by
// CMake; what POSIX and node answer alike is in test_shared_posix.cpp, and the child runs of Windows
// and node in child_replay.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace NorvoTest {

// What a child process left behind: its raw status (a wait status on POSIX, the exit code on
// Windows; read it through exitCode and endedByAbort) and everything it wrote.
struct ChildResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The exit status of a child that ended by exiting; -1 for one ended by a signal. (On Windows every
// process ends with an exit code, abort()'s included.)
int exitCode(const ChildResult& result);

// True for the raw status of a process that abort() ended, as a failed standard assertion ends one:
// a ChildResult's status, or the status an EXPECT_EXIT predicate is given.
bool isAbortStatus(int status);

inline bool endedByAbort(const ChildResult& result) {
    return isAbortStatus(result.status);
}

// True for the raw status of a process that a fault (a null dereference) ended: SIGSEGV on POSIX, the
// access violation's exit code on Windows (or 5, Wine's when it finds no debugger to start).
bool isFaultStatus(int status);

// For a child meant to crash: no core dump, no crash dialog.
void keepCrashesQuiet();

// Whether runInChild's child is a fork of this process (POSIX), rather than a new run of the test.
bool runInChildForks();

// The value of this process's environment variable name, or null. (Under node the program's own
// environment is filled from node's before any test runs; this also works in a static initializer.)
const char* environmentValue(const char* name);

// The words the standard assertion prints for a failed expression (without file, line or function).
// They hold no regular-expression characters of their own, so they also serve as a death-test
// pattern for an expression that holds none.
std::string standardAssertionReport(const std::string& expression);

// Runs body in a child process whose standard output and error are collected here. A body that
// returns ends the child with status 0 at once, without the at-exit work of a normal exit.
// On POSIX the child is a fork of this process. On Windows the current test is run again in a new
// process up to the same call, where body runs; output is taken from that point on, with the
// run-time's text-mode line ends turned back into "\n".
ChildResult runInChild(const std::function<void()>& body);

// Runs the program argv[0] (searched for on the PATH when it names no folder) with the arguments
// that follow (no shell between), with the extra environment variables given, in workingDirectory
// (empty: this process's), and collects its status and its output byte for byte.
ChildResult runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       const std::string& workingDirectory = "");

// As runProgram, but the program's standard output is read only once its standard error holds
// signal (or it has ended): until then its output stalls, as a pipe nobody reads does. False, with the
// reason in why, where that cannot be done (under node, which collects a child's output itself).
bool runProgramWithOutputStalled(const std::vector<std::string>& argv,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 const std::string& signal, ChildResult& result, std::string& why);

// The host system's own files and programs, for a test that checks against a reference tool of the
// host (Debian's hb-shape): under Wine the Linux host's, seen on drive Z:; elsewhere this system's.
// hostFile: the path this program opens the host's file hostFilePath by ("/usr/share/x" is
// "Z:/usr/share/x" under Wine); "" where no host is reachable (on Windows itself).
std::string hostFile(const std::string& hostFilePath);
// The host's path of a file this program names by path (a temporary folder's, to name it to a host
// program); "" when the host cannot reach it.
std::string hostPath(const std::string& path);
// Runs the host's program argv[0] (a host path) with the arguments that follow (host paths where they
// name files), with the extra environment variables given, and collects its status and output as
// runProgram does. Where no host is reachable, a status of -1 and the reason in err.
ChildResult runHostProgram(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment = {});

// The path of this test executable.
std::string thisExecutable();

// Text a program wrote through the run-time's text-mode streams, with the platform's line ends
// turned into "\n" (unchanged on POSIX).
std::string fromTextMode(const std::string& text);

// Runs body in this process and gives how far the process's peak resident memory rose above what it
// held just before, in KiB; -1 when the system cannot say. Memory allocated but never touched does
// not count: only pages the body really used. On Linux the peak is first lowered to the present
// size. Windows cannot lower it: there pages are held and touched up to the old peak while the body
// runs, so that only the body's own rise moves the peak.
long peakMemoryGrowthHereKiB(const std::function<void()>& body);

// The processor time this process has used so far, user and system, in seconds; -1 when the system
// cannot say.
double processCpuSeconds();

// Runs the program argv[0] (a path) with the arguments that follow, in workingDirectory, with its
// standard output dropped, and gives its peak resident memory in KiB; 0 when the system cannot tell
// a finished program's peak (Wine cannot); -1 when it could not be started or did not exit with 0.
long programPeakMemoryKiB(const std::vector<std::string>& argv, const std::string& workingDirectory);

// Limits this process's address space to what it holds now plus extraKiB, so that an allocation larger
// than that fails as it would on a machine without the memory (meant for a child of runInChild). False,
// with the reason in why, where that cannot be done, as on Windows.
bool limitAddressSpace(long extraKiB, std::string& why);

// Makes directory the root of this process's view of the file system and its working directory
// (chroot, which needs root rights); false, with the reason in why, where that cannot be done, as
// on Windows, which has no such thing.
bool confineToDirectory(const std::string& directory, std::string& why);

// Makes a fresh directory named prefix plus random characters in a temporary place (in memory where
// the machine offers one) and gives its path; false if that failed.
bool makeTempDirectory(const std::string& prefix, std::string& path);

// True in a Windows build: file names then follow Windows' rules (devices, trimmed names, letter
// case ignored), whatever system runs the program (Wine included).
bool windowsFileNames();

// The kinds of link a test can ask for. A host link is one that Wine's host made (the host's own
// symbolic link, seen through Wine): it exists only for a Windows test run under Wine, where the
// Windows calls make no link at all.
enum class LinkKind { FileSymbolic, FolderSymbolic, Junction, HostFolderSymbolic };

// Makes link a link of that kind to target (an absolute path). False, with the reason in why, where
// this system cannot make that kind of link here; the test then skips that case.
bool makeLink(LinkKind kind, const std::string& target, const std::string& link, std::string& why);
// Removes a link that makeLink made, never what it leads to (nothing when it is gone already); false
// when it stays.
bool removeLink(LinkKind kind, const std::string& link);

// Mounts a file system of its own on directory (an empty folder) that holds at most kib KiB, so that a
// test can fill it as a disk fills up: a tmpfs, mounted with root's rights (under Wine by the host's
// mount). False, with the reason in why, where that cannot be done.
bool mountSmallDisk(const std::string& directory, long kib, std::string& why);
// Unmounts what mountSmallDisk mounted, with whatever it holds; false when it stays.
bool unmountSmallDisk(const std::string& directory);

// Files that are neither regular files nor folders: a named pipe, and a character device that reads
// like the null device.
enum class SpecialFileKind { Pipe, Device };
// Makes one at path; false, with the reason in why, where this system cannot make that kind here.
bool makeSpecialFile(SpecialFileKind kind, const std::string& path, std::string& why);

// Makes this process one whose file permissions apply to it: run as root, it becomes the user nobody
// for good. False, with the reason in why, where that cannot be done.
bool giveUpRootRights(std::string& why);

// Holds the file open as another program may, so that it can be neither deleted nor replaced until
// releaseFileHold (Windows: shared for reading only). False, with the reason in why, where no such
// hold exists (POSIX replaces and deletes files that are open).
bool holdFileAgainstReplacing(const std::string& path, intptr_t& hold, std::string& why);
void releaseFileHold(intptr_t hold);

// How many files this process has open now (on Windows: handles of any kind, so only differences
// tell); -1 when the system cannot say.
long openFileCount();

}  // namespace NorvoTest
