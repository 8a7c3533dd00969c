// Test helpers on Windows: children started with CreateProcessA and read through pipes (runInChild's
// through child_replay.h), exit codes, the C run-time's assertion report, peak memory through
// GetProcessMemoryInfo, temporary directories, links (symbolic links, junctions), and Wine's host.
// Depends on GoogleTest, windows.h, winioctl.h and psapi.h.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "child_replay.h"
#include "test_platform.h"

namespace NorvoTest {

namespace {

// abort() ends a process with this exit code.
constexpr int kAbortExitCode = 3;

// The directory this process's tests made last, as "process id|path", for the child processes that
// play a test again from its start (a death test, runInChild): they may end without their fixtures'
// clean-up, so they make their directories inside this one, which this process removes.
const char* const kTempParentVar = "NORVO_TEST_TEMP_PARENT";

// One argument quoted so that the child's run-time parses it back unchanged.
std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless they come before a quote.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

void drain(HANDLE pipe, std::string& into) {
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
    CloseHandle(pipe);
}

}  // namespace

int exitCode(const ChildResult& result) {
    return result.status;
}

bool isAbortStatus(int status) {
    return status == kAbortExitCode;
}

bool isFaultStatus(int status) {
    // Wine, told to start no debugger for a crash (as the tests' prefix is), ends the process with 5.
    return static_cast<DWORD>(status) == EXCEPTION_ACCESS_VIOLATION || status == 5;
}

void keepCrashesQuiet() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

bool runInChildForks() {
    return false;
}

const char* environmentValue(const char* name) {
    return std::getenv(name);
}

std::string standardAssertionReport(const std::string& expression) {
    return "Assertion failed: " + expression + ", file";
}

ChildResult runInChild(const std::function<void()>& body) {
    return ChildReplay::run(body);
}

namespace {

ChildResult spawnAndCollect(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::string& workingDirectory, const std::string& stallUntil) {
    ChildResult result;
    std::string commandLine;
    for (const std::string& arg : argv) commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return result;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    // The child gets a block of its own: this process's environment with the extra variables in place
    // (changing this process's own for the moment would race with another thread starting a child).
    std::string block;
    if (char* inherited = GetEnvironmentStringsA()) {
        for (const char* entry = inherited; *entry; entry += std::strlen(entry) + 1) {
            bool replaced = false;
            for (const auto& v : environment) {
                replaced = replaced || _strnicmp(entry, (v.first + "=").c_str(), v.first.size() + 1) == 0;
            }
            if (!replaced) block.append(entry, std::strlen(entry) + 1);
        }
        FreeEnvironmentStringsA(inherited);
    }
    for (const auto& v : environment) block += v.first + "=" + v.second + '\0';
    block += '\0';
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, &block[0],
                       workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
    const DWORD startError = GetLastError();
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        ADD_FAILURE() << "cannot start " << commandLine << ": error " << startError;
        return result;
    }
    if (!stallUntil.empty()) {
        // Standard error alone until it holds the signal; the output pipe fills and stalls meanwhile.
        char buf[4096];
        DWORD got = 0;
        while (result.err.find(stallUntil) == std::string::npos &&
               ReadFile(errRead, buf, sizeof buf, &got, nullptr) && got > 0)
            result.err.append(buf, got);
    }
    std::thread errReader(drain, errRead, std::ref(result.err));
    drain(outRead, result.out);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace

ChildResult runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::string& workingDirectory) {
    return spawnAndCollect(argv, environment, workingDirectory, "");
}

bool runProgramWithOutputStalled(const std::vector<std::string>& argv,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 const std::string& signal, ChildResult& result, std::string&) {
    result = spawnAndCollect(argv, environment, "", signal);
    return true;
}

std::string thisExecutable() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string fromTextMode(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain += text[i];
    }
    return plain;
}

namespace {

// A process's present and peak working set in KiB; false when the system cannot say. (Wine answers
// zeros for a process that has ended.)
bool workingSetKiB(HANDLE process, long& present, long& peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters) || counters.PeakWorkingSetSize == 0)
        return false;
    present = static_cast<long>(counters.WorkingSetSize / 1024);
    peak = static_cast<long>(counters.PeakWorkingSetSize / 1024);
    return true;
}

}  // namespace

long peakMemoryGrowthHereKiB(const std::function<void()>& body) {
    long before = 0, peakBefore = 0, peak = 0, unused = 0;
    if (!workingSetKiB(GetCurrentProcess(), before, peakBefore)) return -1;
    // Windows keeps a process's peak and cannot lower it: the pages this process held above its
    // present size before (a test's inputs made and their copies freed) would hide the body's own
    // rise up to that height. Pages held and touched fill that gap first, so whatever the body takes
    // raises the peak above them.
    const SIZE_T gap = peakBefore > before ? SIZE_T(peakBefore - before) * 1024 : 0;
    char* filler =
        gap > 0 ? static_cast<char*>(VirtualAlloc(nullptr, gap, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
                : nullptr;
    if (gap > 0 && filler == nullptr) return -1;
    for (SIZE_T at = 0; at < gap; at += 4096) filler[at] = 1;
    bool measured = workingSetKiB(GetCurrentProcess(), before, unused);
    if (measured) {
        body();
        measured = workingSetKiB(GetCurrentProcess(), unused, peak);
    }
    if (filler != nullptr) VirtualFree(filler, 0, MEM_RELEASE);
    return measured ? peak - before : -1;
}

double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {  // in units of 100 ns
        return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

long programPeakMemoryKiB(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    std::string commandLine;
    for (const std::string& arg : argv) commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = null;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                       workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
    CloseHandle(null);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    long present = 0, peak = 0;
    if (!GetExitCodeProcess(process.hProcess, &code) || code != 0)
        peak = -1;
    else if (!workingSetKiB(process.hProcess, present, peak))
        peak = 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return peak;
}

bool limitAddressSpace(long, std::string& why) {
    why = "a Windows process cannot limit its own address space";
    return false;
}

bool confineToDirectory(const std::string& directory, std::string& why) {
    why = "Windows cannot shut a process into " + directory;
    return false;
}

namespace {

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool makeTempDirectory(const std::string& prefix, std::string& path) {
    const std::string self = std::to_string(GetCurrentProcessId());
    std::string base;
    char inherited[MAX_PATH * 4];
    const DWORD inheritedLength = GetEnvironmentVariableA(kTempParentVar, inherited, sizeof inherited);
    if (inheritedLength > 0 && inheritedLength < sizeof inherited) {
        const std::string value(inherited, inheritedLength);
        const size_t bar = value.find('|');
        if (bar != std::string::npos && value.substr(0, bar) != self && isDirectory(value.substr(bar + 1))) {
            base = value.substr(bar + 1) + "\\";
        }
    }
    // Under Wine drive Z: is the host's root: its memory-backed folder spares the disk the tests
    // that rewrite files thousands of times. Elsewhere, the user's temporary folder.
    if (base.empty() && isDirectory("Z:\\dev\\shm")) base = "Z:\\dev\\shm\\";
    if (base.empty()) {
        char temp[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length > MAX_PATH) return false;
        base.assign(temp, length);
    }
    // Not rand(): the tests of the game rely on nobody else drawing from it.
    static unsigned long long state =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + prefix;
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(state >> 33) % 36];
        }
        if (_mkdir(name.c_str()) == 0) {
            path = name;
            SetEnvironmentVariableA(kTempParentVar, (self + "|" + path).c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

namespace {

std::wstring wide(const std::string& text) {
    const int count = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring out(size_t(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], count);
    out.resize(size_t(count) - 1);
    return out;
}

bool isReparsePoint(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string errorText(const char* call) {
    return std::string(call) + " failed with error " + std::to_string(GetLastError());
}

// A junction's reparse data: the target as the system names it ("\??\C:\x") and as printed ("C:\x").
bool setJunction(const std::string& link, const std::string& target, std::string& why) {
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(wide(target).c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4) {
        why = errorText("GetFullPathNameW");
        return false;
    }
    const std::wstring substitute = L"\\??\\" + std::wstring(full, length);
    const std::wstring print(full, length);
    // Tag, data length, reserved; then offsets and lengths of the two names, then the names.
    struct {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        wchar_t names[MAX_PATH * 10];
    } data = {};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteLength = WORD(substitute.size() * sizeof(wchar_t));
    data.printOffset = WORD(data.substituteLength + sizeof(wchar_t));
    data.printLength = WORD(print.size() * sizeof(wchar_t));
    std::memcpy(data.names, substitute.c_str(), data.substituteLength + sizeof(wchar_t));
    std::memcpy(data.names + substitute.size() + 1, print.c_str(), data.printLength + sizeof(wchar_t));
    data.dataLength = WORD(4 * sizeof(WORD) + data.printOffset + data.printLength + sizeof(wchar_t));

    HANDLE handle = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = errorText("CreateFileA on the junction's folder");
        return false;
    }
    DWORD returned = 0;
    const BOOL set = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0,
                                     &returned, nullptr);
    if (!set) why = errorText("FSCTL_SET_REPARSE_POINT");
    CloseHandle(handle);
    return set;
}

// Runs a host program (argv[0] on drive Z:; Wine starts host programs for CreateProcess) and waits
// until done() holds, which is how its work is seen: Wine's process for it may end before it does.
// False when not under Wine, when there is no such program, or when done() never came to hold.
bool runHostUntil(const std::vector<std::string>& argv, const std::function<bool()>& done) {
    for (const std::string& arg : argv) {
        if (arg.empty()) return false;
    }
    if (!underWine() || GetFileAttributesA(argv[0].c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    runProgram(argv);
    for (int waited = 0; waited < 30000 && !done(); waited += 10) Sleep(10);
    return done();
}

}  // namespace

// Under Wine, drive Z: is the host's root.
std::string hostFile(const std::string& hostFilePath) {
    return underWine() && !hostFilePath.empty() && hostFilePath[0] == '/' ? "Z:" + hostFilePath
                                                                          : std::string();
}

std::string hostPath(const std::string& path) {
    if (path.size() < 2 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') return std::string();
    std::string host = path.substr(2);
    for (char& c : host) {
        if (c == '\\') c = '/';
    }
    return host;
}

ChildResult runHostProgram(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    ChildResult result;
    std::string folder;
    if (argv.empty() || !underWine()) {
        result.err = "no host system to run a program of: not under Wine";
        return result;
    }
    if (!makeTempDirectory("host-run-", folder) || hostPath(folder).empty()) {
        result.err = "no temporary folder on the host's drive Z: for " + argv[0];
        return result;
    }
    // Wine starts a host program for CreateProcess, but what it hands back is a stand-in process that
    // ends at once, with neither the program's output nor its status. So the host's shell keeps both
    // in files of the folder, the status last and whole (renamed into place once written).
    const char* const kKeepInFiles =
        "d=$1; shift; \"$@\" </dev/null >\"$d/out\" 2>\"$d/err\"; echo $? >\"$d/status.part\"; "
        "/bin/mv \"$d/status.part\" \"$d/status\"";
    std::vector<std::string> wrapped{"Z:\\bin\\sh", "-c", kKeepInFiles, "sh", hostPath(folder)};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    runProgram(wrapped, environment);
    // The shell's end is seen only through its files. The wait is bounded against a shell that never
    // started (a host without /bin/sh) alone: far beyond what any program a test runs this way takes.
    const std::string status = folder + "\\status";
    const ULONGLONG giveUp = GetTickCount64() + 300 * 1000;
    while (GetFileAttributesA(status.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < giveUp)
        Sleep(10);
    const auto read = [](const std::string& path, std::string& into) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        into.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    std::string code;
    if (read(status, code) && !code.empty()) {
        read(folder + "\\out", result.out);
        read(folder + "\\err", result.err);
        result.status = std::atoi(code.c_str());
    } else {
        result.err = "the host's shell never finished running " + argv[0];
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}

bool windowsFileNames() {
    return true;
}

bool makeLink(LinkKind kind, const std::string& target, const std::string& link, std::string& why) {
    switch (kind) {
        case LinkKind::FileSymbolic:
        case LinkKind::FolderSymbolic: {
            // Without the privilege, developer mode still allows unprivileged links.
            const DWORD kAllowUnprivileged = 0x2;
            const DWORD flags =
                kAllowUnprivileged | (kind == LinkKind::FolderSymbolic ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
            if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags)) {
                why = errorText("CreateSymbolicLinkW") + " (it needs the privilege or developer mode)";
                return false;
            }
            if (!isReparsePoint(link)) {
                why = "CreateSymbolicLinkW reported success but made no link (Wine 8 does so)";
                return false;
            }
            return true;
        }
        case LinkKind::Junction:
            if (!CreateDirectoryA(link.c_str(), nullptr)) {
                why = errorText("CreateDirectoryA");
                return false;
            }
            if (!setJunction(link, target, why)) {
                RemoveDirectoryA(link.c_str());
                return false;
            }
            return true;
        case LinkKind::HostFolderSymbolic:
            if (!runHostUntil({"Z:\\bin\\ln", "-s", hostPath(target), hostPath(link)},
                              [&link] { return isReparsePoint(link); })) {
                why =
                    "a host link is made only under Wine, by the host's ln, on drive Z:, and Wine "
                    "must show it as a reparse point";
                return false;
            }
            return true;
    }
    why = "unknown kind of link";
    return false;
}

bool removeLink(LinkKind kind, const std::string& link) {
    // Wine removes none of its host's links; the host's rm does.
    if (kind == LinkKind::HostFolderSymbolic) {
        return runHostUntil({"Z:\\bin\\rm", "-f", hostPath(link)},
                            [&link] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
    }
    const DWORD attributes = GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryA(link.c_str()) != 0;
    return DeleteFileA(link.c_str()) != 0;
}

namespace {

// The size of the file system that holds path, in bytes; 0 when it cannot be told.
unsigned long long diskBytes(const std::string& path) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(path.c_str(), &available, &total, &free)) return 0;
    return total.QuadPart;
}

}  // namespace

bool mountSmallDisk(const std::string& directory, long kib, std::string& why) {
    const unsigned long long bytes = static_cast<unsigned long long>(kib) * 1024;
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0777";
    if (!runHostUntil({"Z:\\bin\\mount", "-t", "tmpfs", "-o", options, "tmpfs", hostPath(directory)}, [&] {
            const unsigned long long now = diskBytes(directory);
            return now > 0 && now <= bytes;
        })) {
        why =
            "a small disk is mounted for a Windows program only under Wine, by the host's mount with "
            "root's rights, on drive Z:";
        return false;
    }
    return true;
}

bool unmountSmallDisk(const std::string& directory) {
    const unsigned long long small = diskBytes(directory);
    return runHostUntil({"Z:\\bin\\umount", "-l", hostPath(directory)},
                        [&] { return diskBytes(directory) != small; });
}

bool makeSpecialFile(SpecialFileKind, const std::string&, std::string& why) {
    why = "Windows keeps no pipes or devices in folders";
    return false;
}

bool giveUpRootRights(std::string& why) {
    why = "a Windows program has no POSIX permissions to be bound by";
    return false;
}

bool holdFileAgainstReplacing(const std::string& path, intptr_t& hold, std::string& why) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = errorText("CreateFileA");
        return false;
    }
    hold = reinterpret_cast<intptr_t>(file);
    return true;
}

void releaseFileHold(intptr_t hold) {
    CloseHandle(reinterpret_cast<HANDLE>(hold));
}

long openFileCount() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? long(count) : -1;
}

}  // namespace NorvoTest
