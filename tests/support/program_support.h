// Test helpers for whole programs: starting one in the background with its output in files, waiting
// for it or stopping it, and a private virtual X display whose screen and windows can be read back.
// Used by the end-to-end, examples' and package tests. Depends on GoogleTest, POSIX processes, Xvfb,
// xdotool and Xlib (a test that includes this links X11).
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
#include <regex>
#include <sstream>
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
// ("NAME=value") added, its output going to the given files and, when one is named, in that working
// folder; the caller waits for it or stops it.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& display,
                          const std::string& stdoutPath = "/dev/null",
                          const std::string& stderrPath = "/dev/null",
                          const std::vector<std::string>& environment = {},
                          const std::string& workingDir = "") {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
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

// What a program started through a launcher wrote itself: the lines the launcher adds of its own are
// left out (Wine's loader puts its diagnostics, such as "0550:err:winediag:...", on the program's
// standard error), and the Windows run-time's text-mode line ends become "\n".
inline std::string withoutLauncherLines(const std::string& text) {
    static const std::regex launcherLine("[0-9a-f]{4}:(err|fixme|warn|trace):.*");
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!std::regex_match(line, launcherLine)) kept += line + (lines.eof() ? "" : "\n");
    }
    return kept;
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

// A grabbed part of the screen, row 0 at the top.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // Black outside the grab, or where nothing was grabbed, so that a failure message can still
    // describe the screen.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{};
        return pixels[static_cast<size_t>(y) * width + x];
    }
    bool valid() const { return !pixels.empty(); }
};

// Windows come and go while a window tree is walked (Wine makes and drops helper windows as a
// program starts): a request about a window that is already gone fails, and must not end the test.
inline int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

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

    // Starts the server with a screen of that size on the first free display number from firstNumber
    // on, and connects to it; false when no display could be started.
    bool start(int width = 640, int height = 480, int firstNumber = 240) {
        size = {width, height};
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        for (int n = firstNumber; n < firstNumber + 100 && x == nullptr; ++n) {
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
    Screen grab() const { return grab(0, 0, size.first, size.second); }

    // The pixels of the screen's rectangle at left, top; invalid when the server does not answer.
    Screen grab(int left, int top, int width, int height) const {
        Screen s;
        XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) return s;
        s.width = width;
        s.height = height;
        s.pixels.resize(static_cast<size_t>(s.width) * s.height);
        // The server's usual 32-bit pixels are read straight from the rows (fast enough to sample a
        // moving picture in a sanitized build); any other layout through Xlib, pixel by pixel.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < s.height; ++y) {
            const unsigned char* row = reinterpret_cast<const unsigned char*>(image->data) +
                                       static_cast<size_t>(y) * image->bytes_per_line;
            for (int px = 0; px < s.width; ++px) {
                const unsigned long v = direct ? static_cast<unsigned long>(row[4 * px]) |
                                                     static_cast<unsigned long>(row[4 * px + 1]) << 8 |
                                                     static_cast<unsigned long>(row[4 * px + 2]) << 16 |
                                                     static_cast<unsigned long>(row[4 * px + 3]) << 24
                                               : XGetPixel(image, px, y);
                s.pixels[static_cast<size_t>(y) * s.width + px] = Rgb{
                    static_cast<int>((v & image->red_mask) >> 16),
                    static_cast<int>((v & image->green_mask) >> 8), static_cast<int>(v & image->blue_mask)};
            }
        }
        XDestroyImage(image);
        return s;
    }

    // Finds the first viewable window of that size below the root, breadth first (a program's own
    // window, or under a frame the system draws, the child that holds its drawing), and gives its
    // place on the screen; false when there is none.
    bool findArea(int width, int height, int* left, int* top) const {
        XSetErrorHandler(ignoreXError);
        std::vector<Window> level{DefaultRootWindow(x)};
        while (!level.empty()) {
            std::vector<Window> next;
            for (Window w : level) {
                Window rootReturn, parent;
                Window* children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(x, w, &rootReturn, &parent, &children, &count)) continue;
                for (unsigned int i = 0; i < count; ++i) {
                    XWindowAttributes a;
                    if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
                    Window child;
                    if (a.width == width && a.height == height &&
                        XTranslateCoordinates(x, children[i], DefaultRootWindow(x), 0, 0, left, top,
                                              &child)) {
                        XFree(children);
                        return true;
                    }
                    next.push_back(children[i]);
                }
                if (children != nullptr) XFree(children);
            }
            level.swap(next);
        }
        return false;
    }

    // Grabs the screen until ok holds or the time is up, leaving the last grab in last. Stops early,
    // false, when the watched program has ended.
    bool waitForScreen(pid_t program, int timeoutMs, const std::function<bool(const Screen&)>& ok,
                       Screen* last) const {
        return waitFor(
            program, timeoutMs, [&] { return grab(); }, ok, last);
    }

    // The same for the drawing area of that size (see findArea): a grab is invalid while there is no
    // such window.
    bool waitForWindow(pid_t program, int timeoutMs, int width, int height,
                       const std::function<bool(const Screen&)>& ok, Screen* last) const {
        const auto take = [&] {
            int left = 0, top = 0;
            return findArea(width, height, &left, &top) ? grab(left, top, width, height) : Screen{};
        };
        return waitFor(program, timeoutMs, take, ok, last);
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
    bool waitFor(pid_t program, int timeoutMs, const std::function<Screen()>& take,
                 const std::function<bool(const Screen&)>& ok, Screen* last) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            *last = take();
            if (last->valid() && ok(*last)) return true;
            siginfo_t info{};  // left unreaped (WNOWAIT), so the caller still gets its status
            if (waitid(P_PID, program, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program)
                return false;
            if (Clock::now() > deadline) return false;
            sleepMs(20);
        }
    }

    std::string name;
    std::pair<int, int> size;
    pid_t server = -1;
    Display* x = nullptr;
};

}  // namespace NorvoTest
