// Test helpers for the browser build's unit tests, which run under node: children are started through
// node's child_process module (a .js program under node itself); the child of runInChild is this test
// program playing the current test again up to the same call, as on Windows; statuses are given in
// the POSIX wait-status form, abort() (which node reports as status 1 after an "Aborted(" line) as a
// SIGABRT ending. Node tells no peak memory and has no chroot or address-space limit.
// Depends on GoogleTest, emscripten's run-time (EM_JS) and node.
#include <emscripten.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "death_test_web.h"
#include "test_platform.h"

// Runs argv (a JSON array; a .js program goes to node) with the extra environment (a JSON object) in
// cwd ("" for this process's) and waits for it. Gives a malloc'd block: the exit status (-1 when it
// did not start, 128 + n for signal n), the lengths of its output and error and their bytes, each
// length a 32-bit little-endian number.
EM_JS(uint8_t*, norvoSpawnSync, (const char* argvJson, const char* envJson, const char* cwd), {
    var argv = JSON.parse(UTF8ToString(argvJson));
    var env = Object.assign({}, process.env, JSON.parse(UTF8ToString(envJson)));
    if (argv[0].endsWith(".js")) argv.unshift(process.execPath);
    var options = {env : env, maxBuffer : 1 << 30, stdio : [ "ignore", "pipe", "pipe" ]};
    var dir = UTF8ToString(cwd);
    if (dir) options.cwd = dir;
    var r = require("child_process").spawnSync(argv[0], argv.slice(1), options);
    var out = r.stdout || Buffer.alloc(0);
    var err = r.stderr || Buffer.alloc(0);
    if (r.error) err = Buffer.concat([ err, Buffer.from(String(r.error)) ]);
    var status = r.error ? -1 : (r.signal ? 128 + require("os").constants.signals[r.signal] : r.status);
    var block = _malloc(12 + out.length + err.length);
    HEAP32[block >> 2] = status;
    HEAP32[(block >> 2) + 1] = out.length;
    HEAP32[(block >> 2) + 2] = err.length;
    HEAPU8.set(out, block + 12);
    HEAPU8.set(err, block + 12 + out.length);
    return block;
});

EM_JS(char*, norvoThisScript, (), {
    var path = require("path").resolve(process.argv[1]);
    var size = lengthBytesUTF8(path) + 1;
    var text = _malloc(size);
    stringToUTF8(path, text, size);
    return text;
});

// Node's environment as "NAME=value" strings one after the other, each ended by a zero byte, the
// whole ended by one more; malloc'd.
EM_JS(char*, norvoNodeEnvironment, (), {
    var end = String.fromCharCode(0);
    var text = "";
    for (var name in process.env) text += name + "=" + process.env[name] + end;
    text += end;
    var size = lengthBytesUTF8(text) + 1;
    var block = _malloc(size);
    stringToUTF8(text, block, size);
    return block;
});

// The processor time node has used, user and system, in seconds.
EM_JS(double, norvoCpuSeconds, (), {
    var usage = process.cpuUsage();
    return (usage.user + usage.system) / 1e6;
});

namespace NorvoTest {

namespace {

// The program's own environment starts with emscripten's defaults: node's is copied in before the
// tests run (and before anyone asks environmentValue), so that getenv sees what the parent or the test
// runner set.
bool copyNodeEnvironment() {
    static const bool copied = [] {
        char* block = norvoNodeEnvironment();
        for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
            const char* equals = std::strchr(entry, '=');
            if (equals && equals != entry) setenv(std::string(entry, equals).c_str(), equals + 1, 1);
        }
        std::free(block);
        return true;
    }();
    return copied;
}

[[maybe_unused]] const bool kNodeEnvironmentCopied = copyNodeEnvironment();

// Set in a child run by runInChild: which call of which test it is to play.
const char* const kChildCallVar = "NORVO_TEST_CHILD_CALL";
// Written by such a child just before the body runs; what comes before it is the test framework's.
const char* const kChildMarker = "\n--- child output begins ---\n";

std::string nodeEnv(const char* name, bool* set = nullptr) {
    const char* value = std::getenv(name);
    if (set) *set = value != nullptr;
    return value ? value : "";
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

uint32_t readLength(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The current test's full name and how many runInChild calls it has made before this one.
std::string nextChildCallKey() {
    static std::string lastTest;
    static int calls = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    if (test != lastTest) {
        lastTest = test;
        calls = 0;
    }
    return test + "#" + std::to_string(calls++);
}

}  // namespace

int exitCode(const ChildResult& result) {
    return WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
}

bool isAbortStatus(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

bool isFaultStatus(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

void keepCrashesQuiet() {}

bool runInChildForks() {
    return false;
}

const char* environmentValue(const char* name) {
    copyNodeEnvironment();
    return std::getenv(name);
}

std::string standardAssertionReport(const std::string& expression) {
    return "Assertion failed: " + expression + ", at:";
}

bool replayingChild() {
    bool set = false;
    nodeEnv(kChildCallVar, &set);
    return set;
}

ChildResult runInChild(const std::function<void()>& body) {
    const std::string key = nextChildCallKey();
    bool playing = false;
    const std::string wanted = nodeEnv(kChildCallVar, &playing);
    if (playing) {
        // In the child: an earlier call of the test is not the one to play.
        if (key != wanted) return ChildResult();
        std::cout.flush();
        std::fputs(kChildMarker, stdout);
        std::fflush(stdout);
        std::fputs(kChildMarker, stderr);
        std::fflush(stderr);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    const std::string test = key.substr(0, key.rfind('#'));
    ChildResult result = runProgram({thisExecutable(), "--gtest_filter=" + test}, {{kChildCallVar, key}});
    for (std::string* stream : {&result.out, &result.err}) {
        const size_t at = stream->find(kChildMarker);
        *stream = at == std::string::npos ? std::string() : stream->substr(at + std::strlen(kChildMarker));
    }
    return result;
}

ChildResult runProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::string& workingDirectory) {
    std::string args = "[";
    for (const std::string& a : argv) args += (args.size() > 1 ? "," : "") + jsonString(a);
    args += "]";
    std::string env = "{";
    for (const auto& v : environment)
        env += (env.size() > 1 ? "," : "") + jsonString(v.first) + ":" + jsonString(v.second);
    env += "}";
    std::cout.flush();
    uint8_t* block = norvoSpawnSync(args.c_str(), env.c_str(), workingDirectory.c_str());
    const int32_t status = static_cast<int32_t>(readLength(block));
    const uint32_t outLength = readLength(block + 4);
    const uint32_t errLength = readLength(block + 8);
    ChildResult result;
    result.out.assign(reinterpret_cast<const char*>(block + 12), outLength);
    result.err.assign(reinterpret_cast<const char*>(block + 12 + outLength), errLength);
    std::free(block);
    if (status < 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << result.err;
        return result;
    }
    // Node ends a program that aborted with status 1, after the run-time's "Aborted(" line; with 7 when
    // it aborted outside main (in a static constructor or an at-exit function), where the run-time's
    // handler of the uncaught abort throws again.
    const bool aborted = (status == 1 || status == 7) && (result.err.rfind("Aborted(", 0) == 0 ||
                                                          result.err.find("\nAborted(") != std::string::npos);
    if (aborted) {
        result.status = SIGABRT;
    } else if (status >= 128) {
        result.status = status - 128;
    } else {
        result.status = (status & 0xff) << 8;
    }
    return result;
}

bool runProgramWithOutputStalled(const std::vector<std::string>&,
                                 const std::vector<std::pair<std::string, std::string>>&, const std::string&,
                                 ChildResult&, std::string& why) {
    why = "node collects a child's output itself: it cannot be left unread";
    return false;
}

std::string thisExecutable() {
    char* path = norvoThisScript();
    std::string text = path;
    std::free(path);
    return text;
}

std::string fromTextMode(const std::string& text) {
    return text;
}

long peakMemoryGrowthHereKiB(const std::function<void()>& body) {
    body();
    return -1;
}

double processCpuSeconds() {
    return norvoCpuSeconds();
}

long programPeakMemoryKiB(const std::vector<std::string>&, const std::string&) {
    return 0;
}

bool limitAddressSpace(long, std::string& why) {
    why = "node cannot limit a program's address space";
    return false;
}

bool confineToDirectory(const std::string&, std::string& why) {
    why = "node has no chroot";
    return false;
}

bool makeTempDirectory(const std::string& prefix, std::string& path) {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return false;
    path = pattern;
    return true;
}

// Symbolic links through node's file system, as on POSIX.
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

}  // namespace NorvoTest
