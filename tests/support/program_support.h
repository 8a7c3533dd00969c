// Test helpers for whole programs: running one to its end with its output captured, starting one in
// the background, and a private virtual X display whose screen can be read back. Depends on
// GoogleTest, POSIX processes, Xvfb, xdotool and Xlib (a test that includes this links X11).
#pragma once

#include <gtest/gtest.h>

#include "test_support.h"
#include "x_display_numbers.h"

// Xlib after GoogleTest, and without its short macro names, which collide with GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace NorvoTest {

using Clock = std::chrono::steady_clock;

inline void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Replaces the calling (child) process with the program; exit status 127 when it cannot start.
[[noreturn]] inline void execProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Starts the program with DISPLAY set to display (left alone when empty), the environment settings
// ("NAME=value") added and its output going to the given files; the caller waits for it or stops it.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& display,
                          const std::string& stdoutPath = "/dev/null",
                          const std::string& stderrPath = "/dev/null",
                          const std::vector<std::string>& environment = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execProgram(argv);
}

// Waits for the process to end; false when it is still running after the timeout.
inline bool waitForExit(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        if (Clock::now() > deadline) return false;
        sleepMs(10);
    }
}

// Ends the process if it still runs (politely first) and forgets it.
inline void stopProgram(pid_t& pid) {
    if (pid <= 0) return;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        if (!waitForExit(pid, 3000, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    pid = -1;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool lit() const { return r != 0 || g != 0 || b != 0; }
    // Within 3 of each channel: what a GL implementation's rounding may leave of an exact colour.
    bool near(const Rgb& o) const {
        return std::abs(r - o.r) <= 3 && std::abs(g - o.g) <= 3 && std::abs(b - o.b) <= 3;
    }
};

// The whole screen, row 0 at the top.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool valid() const { return !pixels.empty(); }
};

// A private Xvfb of its own display number, for programs that open a window; ended with the object.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() {
        if (x != nullptr) XCloseDisplay(x);
        stopProgram(server);
    }

    // Starts the server and connects to it; false when no display could be started.
    bool start(int width = 640, int height = 480) {
        size = {width, height};
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        for (int n = 240; n < 340 && x == nullptr; ++n) {
            if (!displayFree(n)) continue;
            name = ":" + std::to_string(n);
            server = startProgram({"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp"}, "");
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (Clock::now() < deadline) {
                if (waitpid(server, &status, WNOHANG) == server) {
                    server = -1;  // lost a race for this number: try the next
                    break;
                }
                if ((x = XOpenDisplay(name.c_str())) != nullptr) {
                    // Another test's server on this number may be the one that answered.
                    if (displayHolder(n) != server) {
                        XCloseDisplay(x);
                        x = nullptr;
                    }
                    break;
                }
                sleepMs(50);
            }
            if (x == nullptr) stopProgram(server);
        }
        return x != nullptr;
    }

    const std::string& display() const { return name; }

    // The root window's pixels; invalid when the server does not answer.
    Screen grab() const {
        Screen s;
        XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, size.first, size.second, AllPlanes, ZPixmap);
        if (image == nullptr) return s;
        s.width = size.first;
        s.height = size.second;
        s.pixels.resize(static_cast<size_t>(s.width) * s.height);
        for (int y = 0; y < s.height; ++y) {
            for (int px = 0; px < s.width; ++px) {
                const unsigned long v = XGetPixel(image, px, y);
                s.pixels[static_cast<size_t>(y) * s.width + px] = Rgb{
                    static_cast<int>((v & image->red_mask) >> 16),
                    static_cast<int>((v & image->green_mask) >> 8), static_cast<int>(v & image->blue_mask)};
            }
        }
        XDestroyImage(image);
        return s;
    }

    // Grabs the screen until ok holds or the time is up, leaving the last grab in last. Stops early,
    // false, when the watched program has ended.
    bool waitForScreen(pid_t program, int timeoutMs, const std::function<bool(const Screen&)>& ok,
                       Screen* last) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            *last = grab();
            if (last->valid() && ok(*last)) return true;
            siginfo_t info{};  // left unreaped (WNOWAIT), so the caller still gets its status
            if (waitid(P_PID, program, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program)
                return false;
            if (Clock::now() > deadline) return false;
            sleepMs(20);
        }
    }

    // Runs xdotool on this display (key presses go through XTEST to the window under the pointer);
    // true when it succeeded.
    bool xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = startProgram(argv, name);
        int status = 0;
        if (!waitForExit(pid, 10000, &status)) {
            stopProgram(pid);
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string name;
    std::pair<int, int> size;
    pid_t server = -1;
    Display* x = nullptr;
};

}  // namespace NorvoTest
