// Shared test helpers: running code in a child process and reading its output (test_platform.h), a
// per-test temporary directory, and the one OpenGL window of a test process. Depends on GoogleTest,
// SDL 1.2 and the test platform layer.
#pragma once

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>

#include "test_platform.h"

namespace NorvoTest {

// Matches output in which some whole line (text-mode line ends undone) matches the ECMAScript
// regular expression pattern: checks of a death test's output that read alike on every platform.
MATCHER_P(HasLineMatching, pattern, "has a line matching " + ::testing::PrintToString(std::string(pattern))) {
    const std::regex re(pattern);
    std::istringstream lines(fromTextMode(arg));
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, re)) return true;
    }
    return false;
}

// What body cost in a child process (runInChild): how far the child's peak resident memory rose above
// what it held when body started, in KiB (peakMemoryGrowthHereKiB), and the processor time it took, in
// seconds; -1 for what the system cannot say.
struct ChildCost {
    long peakGrowthKiB = -1;
    double cpuSeconds = -1;
};

inline ChildCost costInChild(const std::function<void()>& body) {
    ChildResult child = runInChild([&] {
        double cpu = -1;
        const long growth = peakMemoryGrowthHereKiB([&] {
            const double start = processCpuSeconds();
            body();
            const double end = processCpuSeconds();
            if (start >= 0 && end >= 0) cpu = end - start;
        });
        std::printf("\nchild cost: %ld KiB %f s\n", growth, cpu);
        std::fflush(stdout);
    });
    ChildCost cost;
    const size_t at = child.out.rfind("\nchild cost: ");
    if (exitCode(child) != 0 || at == std::string::npos ||
        std::sscanf(child.out.c_str() + at, "\nchild cost: %ld KiB %lf s", &cost.peakGrowthKiB,
                    &cost.cpuSeconds) != 2) {
        ADD_FAILURE() << "the measured child failed: " << child.err;
        return ChildCost();
    }
    return cost;
}

// Runs body in a child process and gives how far the child's peak resident memory rose above what it
// held when body started, in KiB; -1 when the system cannot say.
inline long peakMemoryGrowthKiB(const std::function<void()>& body) {
    return costInChild(body).peakGrowthKiB;
}

// A fresh directory of its own, removed with everything in it when this object goes.
class TempDir {
public:
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        leave();
        if (path_.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        EXPECT_FALSE(error) << "cannot remove " << path_ << ": " << error.message();
    }

    // Makes the directory, named prefix followed by six random characters; false if that failed.
    bool create(const std::string& prefix) { return makeTempDirectory(prefix, path_); }

    // Makes the directory the working directory, remembering the one it replaces; false if either
    // could not be done.
    bool enter() {
        std::error_code error;
        std::filesystem::path previous = std::filesystem::current_path(error);
        if (error || path_.empty()) return false;
        std::filesystem::current_path(path_, error);
        if (error) return false;
        previous_ = previous;
        return true;
    }

    // Goes back to the working directory that enter() replaced; nothing if it was not entered.
    void leave() {
        if (previous_.empty()) return;
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        EXPECT_FALSE(error) << "cannot go back to " << previous_ << ": " << error.message();
        previous_.clear();
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

// A folder on a small disk of its own (mountSmallDisk), made and mounted by mount() and unmounted
// when this object goes, with whatever it holds: what a full disk does to a save or an archive.
// Declared after the TempDir that holds it, so that it goes first.
class SmallDisk {
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted) {
            EXPECT_TRUE(unmountSmallDisk(path)) << "cannot unmount " << path;
        }
    }

    // Makes the folder path and mounts a disk of kib KiB on it; false, with the reason in why, when
    // that cannot be done here.
    bool mount(const std::string& folder, long kib, std::string& why) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        path = folder;
        mounted = !error && mountSmallDisk(folder, kib, why);
        if (error) why = "cannot make " + folder + ": " + error.message();
        return mounted;
    }

private:
    std::string path;
    bool mounted = false;
};

// Opens the process's OpenGL window (SDL video and a window with a GL context) the first time and
// keeps it to the end of the process: shutting SDL down unloads the GL driver, after which the leak
// checker can no longer tell what the driver left behind. Later calls find the window open.
inline ::testing::AssertionResult openGLWindow(int width = 64, int height = 64) {
    static bool open = false;
    static int openWidth = 0;
    static int openHeight = 0;
    if (open && openWidth == width && openHeight == height) return ::testing::AssertionSuccess();
    if (std::getenv("DISPLAY") == nullptr)
        return ::testing::AssertionFailure() << "needs an X display (run under xvfb-run)";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return ::testing::AssertionFailure() << SDL_GetError();
    if (SDL_SetVideoMode(width, height, 32, SDL_OPENGL) == nullptr)
        return ::testing::AssertionFailure() << SDL_GetError();
    open = true;
    openWidth = width;
    openHeight = height;
    return ::testing::AssertionSuccess();
}

}  // namespace NorvoTest
