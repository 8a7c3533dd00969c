// Test helpers for the browser build's unit tests, which run under node: children are started through
// node's child_process module (a .js program under node itself); the child of runInChild is this test
// program playing the current test again up to the same call, as on Windows (child_replay.h);
// statuses are given in the POSIX wait-status form, abort() (which node reports as status 1 after an
// "Aborted(" line) as a SIGABRT ending. Node tells no peak memory and has no chroot or address-space
// limit. Temporary directories and links are node's POSIX ones (test_shared_posix.cpp).
// Depends on GoogleTest, emscripten's run-time (EM_JS) and node.
#include <emscripten.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "child_replay.h"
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

// The path of the script node runs; malloc'd.
EM_JS(char*, norvoThisScript, (), { return allocateUTF8(require("path").resolve(process.argv[1])); });

// Node's environment as "NAME=value" strings one after the other, each ended by a zero byte, the
// whole ended by one more; malloc'd.
EM_JS(char*, norvoNodeEnvironment, (), {
    var end = String.fromCharCode(0);
    var text = "";
    for (var name in process.env) text += name + "=" + process.env[name] + end;
    return allocateUTF8(text + end);
});

// The processor time node has used, user and system, in seconds.
EM_JS(double, norvoCpuSeconds, (), {
    var usage = process.cpuUsage();
    return (usage.user + usage.system) / 1e6;
});

namespace NorvoTest {

namespace {

// The program's own environment starts with emscripten's defaults: node's is copied in before the
// tests run, so that getenv sees what the parent or the test runner set.
[[maybe_unused]] const bool kNodeEnvironmentCopied = [] {
    char* block = norvoNodeEnvironment();
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry, '=');
        if (equals && equals != entry) setenv(std::string(entry, equals).c_str(), equals + 1, 1);
    }
    std::free(block);
    return true;
}();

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

}  // namespace

std::string standardAssertionReport(const std::string& expression) {
    return "Assertion failed: " + expression + ", at:";
}

bool replayingChild() {
    return ChildReplay::replaying();
}

ChildResult runInChild(const std::function<void()>& body) {
    return ChildReplay::run(body);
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
    // Node ends a program that aborted with status 1, after the run-time's "Aborted(" line.
    const bool aborted = status == 1 && (result.err.rfind("Aborted(", 0) == 0 ||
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

std::string thisExecutable() {
    char* path = norvoThisScript();
    std::string text = path;
    std::free(path);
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

}  // namespace NorvoTest
