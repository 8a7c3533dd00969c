// End-to-end tests of the rocksplitter binary: run on a private virtual X display, driven by real
// key presses (xdotool, through XTEST) and checked from screenshots of the game's window. The same
// tests drive the Windows build: NORVO_E2E_GAME names another binary and NORVO_E2E_LAUNCHER the
// program that runs it (Wine's loader); this harness stays a native program, since Xlib and xdotool
// live on the X server's side. Depends on the game's pictures, Xvfb, xdotool, Xlib, POSIX processes
// and GoogleTest.
#include <gtest/gtest.h>

#include "pictures.h"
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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Room around the window for a frame that the system may draw itself (Wine without a window manager).
constexpr const char* kScreen = "800x600x24";
// The picture grid: 80 columns of 8 pixels, 25 rows of 19.2 pixels, row 0 at the top.
constexpr double kCellWidth = 8.0;
constexpr double kCellHeight = 19.2;
// Pixel rows of the title picture (rows 0 to 17); the text lines sit lower down.
constexpr int kTitleBandBottom = 346;

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Starts a program with DISPLAY set (or left alone when display is empty), the Wayland socket
// forgotten and its output going to the given files (or /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& stdoutPath = "/dev/null", const std::string& stderrPath = "/dev/null",
            const std::string& runtimeDir = "") {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (!runtimeDir.empty()) setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits for the process to end; false when it is still running after the timeout.
bool waitForExit(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        if (Clock::now() > deadline) return false;
        sleepMs(10);
    }
}

void stop(pid_t& pid) {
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

const char* launcher() {
    const char* value = std::getenv("NORVO_E2E_LAUNCHER");
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The game's command line: the binary under test, behind its launcher when there is one.
std::vector<std::string> gameCommand() {
    std::vector<std::string> argv;
    if (launcher() != nullptr) argv.push_back(launcher());
    const char* game = std::getenv("NORVO_E2E_GAME");
    argv.push_back(game != nullptr && *game != '\0' ? game : ROCKSPLITTER_BIN);
    return argv;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the game itself wrote: the lines a launcher adds of its own are left out (Wine's loader puts
// its diagnostics, such as "0550:err:winediag:...", on the program's standard error), and the
// Windows run-time's text-mode line ends become "\n".
std::string gameOutput(const std::string& text) {
    if (launcher() == nullptr) return text;
    static const std::regex launcherLine("[0-9a-f]{4}:(err|fixme|warn|trace):.*");
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!std::regex_match(line, launcherLine)) kept += line + (lines.eof() ? "" : "\n");
    }
    return kept;
}

// Removes the output files the tests write and their directory.
void removeTempDir(const std::string& dir) {
    for (const char* name : {"/stdout.txt", "/stderr.txt"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
}

std::string uniqueTempDir() {
    char templ[] = "/tmp/rocksplitter_e2e_XXXXXX";
    const char* dir = mkdtemp(templ);
    return dir != nullptr ? dir : "/tmp";
}

using NorvoTest::displayFree;
using NorvoTest::displayHolder;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool lit() const { return r != 0 || g != 0 || b != 0; }
    // The title's pulsing grey lies between 0.25 and 0.5 of full brightness.
    bool titleGrey() const { return r == g && g == b && r >= 56 && r <= 136; }
};

// The screen as seen on the root window, row 0 at the top.
struct Screenshot {
    std::vector<Rgb> pixels;
    // Black where nothing was grabbed, so that a failure message can still describe the screen.
    Rgb at(int x, int y) const { return valid() ? pixels[static_cast<std::size_t>(y) * kWidth + x] : Rgb{}; }
    bool valid() const { return !pixels.empty(); }
};

using Cell = std::pair<int, int>;  // column, row

std::set<Cell> titleCells() {
    std::set<Cell> cells;
    std::istringstream in(titlePicture);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row) {
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
            if (line[col] != ' ' && line[col] != '.') cells.insert({col, row});
        }
    }
    return cells;
}

Cell cellUnder(int x, int y) {
    return {static_cast<int>((x + 0.5) / kCellWidth), static_cast<int>((y + 0.5) / kCellHeight)};
}

// The title shows when every filled cell of the title picture is grey at its centre and no pixel
// of the title's band outside those cells is grey.
bool showsTitle(const Screenshot& s, const std::set<Cell>& cells, std::string* why) {
    for (const Cell& c : cells) {
        const int x = static_cast<int>((c.first + 0.5) * kCellWidth);
        const int y = static_cast<int>((c.second + 0.5) * kCellHeight);
        if (!s.at(x, y).titleGrey()) {
            *why = "cell " + std::to_string(c.first) + "," + std::to_string(c.second) + " is not grey";
            return false;
        }
    }
    for (int y = 0; y < kTitleBandBottom; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (s.at(x, y).titleGrey() && cells.count(cellUnder(x, y)) == 0) {
                *why = "grey outside the title's cells at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

// Windows come and go while the tree is walked (Wine makes and drops helper windows as the game
// starts): a request about a window that is already gone fails, and must not end the harness.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

int countGrey(const Screenshot& s) {
    int n = 0;
    for (const Rgb& p : s.pixels) n += p.titleGrey();
    return n;
}

// Lit pixels in a box around the centre of the window, where the ship starts.
int litNearCentre(const Screenshot& s) {
    int n = 0;
    for (int y = 240 - 16; y <= 240 + 16; ++y)
        for (int x = 320 - 20; x <= 320 + 20; ++x) n += s.at(x, y).lit();
    return n;
}

// The x centre of a filled block at least 10 by 8 pixels (a shot; everything else is outlines)
// on the ship's row, or -1.
int shotCentreX(const Screenshot& s) {
    for (int y = 240 - 14; y <= 240 + 6; ++y) {
        for (int x = 0; x + 10 <= kWidth; ++x) {
            bool filled = true;
            for (int dy = 0; dy < 8 && filled; ++dy)
                for (int dx = 0; dx < 10 && filled; ++dx) filled = s.at(x + dx, y + dy).lit();
            if (filled) return x + 6;
        }
    }
    return -1;
}

class GameE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXError);
        dir = uniqueTempDir();
        startDisplay();
        ASSERT_NE(x, nullptr) << "could not start a private Xvfb";
    }

    void TearDown() override {
        stop(game);
        if (x != nullptr) XCloseDisplay(x);
        stop(xvfb);
        removeTempDir(dir);
    }

    void startDisplay() {
        for (int n = 140; n < 240 && x == nullptr; ++n) {
            if (!displayFree(n)) continue;
            display = ":" + std::to_string(n);
            xvfb = spawn({"Xvfb", display, "-screen", "0", kScreen, "-nolisten", "tcp"}, "");
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (Clock::now() < deadline) {
                if (waitpid(xvfb, &status, WNOHANG) == xvfb) {
                    xvfb = -1;  // lost a race for this number: try the next
                    break;
                }
                if ((x = XOpenDisplay(display.c_str())) != nullptr) {
                    // A server that another test started on this number at the same time may be
                    // the one that answered: keep only a connection to our own.
                    if (displayHolder(n) != xvfb) {
                        XCloseDisplay(x);
                        x = nullptr;
                    }
                    break;
                }
                sleepMs(50);
            }
            if (x == nullptr) stop(xvfb);
        }
    }

    void startGame() {
        game = spawn(gameCommand(), display, dir + "/stdout.txt", dir + "/stderr.txt");
        ASSERT_GT(game, 0);
    }

    // Runs xdotool against the private display and requires it to succeed.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = spawn(argv, display);
        int status = 0;
        ASSERT_TRUE(waitForExit(pid, 10000, &status)) << "xdotool hung";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
    }

    // Finds the game's 640 by 480 drawing area, as the first viewable window of that size below the
    // root (breadth first: the game's own window, or under a frame the system draws, the child that
    // holds the GL surface), and gives its place on the screen.
    bool findGameArea(int* left, int* top) {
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
                    if (a.width == kWidth && a.height == kHeight &&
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

    Screenshot grab() {
        Screenshot s;
        int left = 0, top = 0;
        if (!findGameArea(&left, &top)) return s;
        gameLeft = left;
        gameTop = top;
        XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return s;
        s.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int px = 0; px < kWidth; ++px) {
                const unsigned long v = XGetPixel(image, px, y);
                s.pixels[static_cast<std::size_t>(y) * kWidth + px] = Rgb{
                    static_cast<int>((v & image->red_mask) >> 16),
                    static_cast<int>((v & image->green_mask) >> 8), static_cast<int>(v & image->blue_mask)};
            }
        }
        XDestroyImage(image);
        return s;
    }

    // Takes screenshots until the predicate holds or the time is up; gives the last screenshot.
    bool pollScreen(int timeoutMs, const std::function<bool(const Screenshot&)>& ok, Screenshot* last) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            *last = grab();
            if (last->valid() && ok(*last)) return true;
            int status = 0;
            if (waitpid(game, &status, WNOHANG) == game) {
                game = -1;
                ADD_FAILURE() << "the game ended early; stderr: " << readFile(dir + "/stderr.txt");
                return false;
            }
            if (Clock::now() > deadline) return false;
            sleepMs(5);
        }
    }

    // Key presses go to the window under the pointer: the middle of the game's area.
    void pointAtGame() {
        xdotool({"mousemove", std::to_string(gameLeft + kWidth / 2), std::to_string(gameTop + kHeight / 2)});
    }

    // Starts the game and waits for its title picture.
    void startGameAtTitle() {
        ASSERT_NO_FATAL_FAILURE(startGame());
        const std::set<Cell> cells = titleCells();
        Screenshot shot;
        std::string why;
        ASSERT_TRUE(pollScreen(
            15000, [&](const Screenshot& s) { return showsTitle(s, cells, &why); }, &shot))
            << "the title picture did not show: " << why;
    }

    // Presses 'n' on the title screen and waits for the field without the title, the ship at the centre.
    void startPlaying() {
        pointAtGame();
        ASSERT_NO_FATAL_FAILURE(xdotool({"key", "n"}));
        Screenshot shot;
        ASSERT_TRUE(pollScreen(
            5000, [](const Screenshot& s) { return countGrey(s) == 0 && litNearCentre(s) >= 20; }, &shot))
            << "after 'n': " << countGrey(shot) << " grey pixels left, " << litNearCentre(shot)
            << " lit pixels at the centre";
    }

    // Waits for the game to end after what `cause` names, and expects a normal exit with status 0.
    void expectCleanExit(const std::string& cause) {
        int status = 0;
        ASSERT_TRUE(waitForExit(game, 10000, &status)) << "the game did not quit on " << cause;
        game = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir + "/stderr.txt");
    }

    std::string dir;
    std::string display;
    int gameLeft = 0;  // where the last screenshot found the game's area
    int gameTop = 0;
    pid_t xvfb = -1;
    pid_t game = -1;
    Display* x = nullptr;
};

TEST_F(GameE2ETest, TitleThenShipThenShotThenEscape) {
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    // The window carries the game's name (xdotool fails when no window matches).
    xdotool({"search", "--name", "^Rock Splitter$"});
    ASSERT_NO_FATAL_FAILURE(startPlaying());

    // Held for a few frames so the game sees Space down in its key states.
    xdotool({"keydown", "space"});
    std::vector<int> seen;
    Screenshot shot;
    pollScreen(
        3000,
        [&](const Screenshot& s) {
            const int cx = shotCentreX(s);
            if (cx > 340 && (seen.empty() || cx != seen.back())) seen.push_back(cx);
            return seen.size() >= 2;
        },
        &shot);
    xdotool({"keyup", "space"});
    ASSERT_GE(seen.size(), 2u) << "no shot seen flying away from the ship";
    EXPECT_GT(seen[1], seen[0]) << "the shot moves away from the centre, to the right";

    xdotool({"key", "Escape"});
    expectCleanExit("Escape");
}

// SIGTERM reaches the game as a quit event: it ends the loop and shuts down as Escape does, with
// status 0 (which, in a sanitizer build, also means that the leak check at exit found nothing).
TEST_F(GameE2ETest, TerminationSignalQuitsCleanly) {
    if (launcher() != nullptr)
        GTEST_SKIP() << "a Windows program has no termination signal to handle; Wine ends it outright";
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    kill(game, SIGTERM);
    expectCleanExit("SIGTERM");
}

TEST(GameWithoutDisplay, PrintsOneLineAndExitsWithOne) {
    const std::string dir = uniqueTempDir();
    int n = 240;
    while (!displayFree(n)) ++n;
    // An empty runtime directory keeps the system's own display probes quiet.
    const pid_t pid =
        spawn(gameCommand(), ":" + std::to_string(n), dir + "/stdout.txt", dir + "/stderr.txt", dir);
    int status = 0;
    const bool ended = waitForExit(pid, 15000, &status);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string err = gameOutput(readFile(dir + "/stderr.txt"));
    removeTempDir(dir);
    ASSERT_TRUE(ended) << "the game kept running without a display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Natively SDL falls back to a driver that draws nowhere and its leftover text is not quoted; the
    // Windows build's video driver fails SDL_Init itself, with a reason that belongs to the failure.
    const std::string reason = launcher() != nullptr ? ": Couldn't create window" : "";
    const std::string line = "rocksplitter: no display could be opened (DISPLAY=:" + std::to_string(n) + ")";
    EXPECT_EQ(err, line + reason + "\n");
}

}  // namespace

namespace {

// Where the text blocks land in the 640 by 480 window with the built-in 8 by 16 font: the prompt
// (18 glyphs, two lines high) centred on the bottom edge, the title text (52 glyphs at its widest,
// five lines high) 32 pixels above it.
struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};
constexpr Box kPromptBox{320 - 18 * 8 / 2, 448, 320 + 18 * 8 / 2, 480};
constexpr Box kTitleTextBox{320 - 52 * 8 / 2, 368, 320 + 52 * 8 / 2, 448};

int litIn(const Screenshot& s, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += s.at(x, y).lit();
    return n;
}

// The prompt's glyphs fill rows 448 to 463 (capitals reach the top row) and leave the bottom line
// empty; nothing is drawn just above it. Rocks drifting through make a frame fail, so callers poll.
bool showsPrompt(const Screenshot& s) {
    const Box b = kPromptBox;
    return litIn(s, b.left, b.top, b.right, b.top + 1) > 0 && litIn(s, b.left, b.top, b.right, b.top + 16) >= 100 &&
           litIn(s, b.left, b.top + 16, b.right, b.bottom) == 0 && litIn(s, b.left, b.top - 4, b.right, b.top) == 0;
}

// The title text's first line starts at row 368; the rows between the title picture and it are empty.
bool showsTitleText(const Screenshot& s) {
    const Box b = kTitleTextBox;
    return litIn(s, b.left, b.top, b.right, b.top + 1) > 0 && litIn(s, b.left, b.top, b.right, b.top + 32) >= 400 &&
           litIn(s, b.left, 350, b.right, b.top) == 0;
}

bool showsNoText(const Screenshot& s) {
    return litIn(s, kTitleTextBox.left, kTitleTextBox.top, kTitleTextBox.right, 480) == 0;
}

int countRed(const Screenshot& s) {
    int n = 0;
    for (const Rgb& p : s.pixels) n += p.r > 200 && p.g == 0 && p.b == 0;
    return n;
}

}  // namespace

TEST_F(GameE2ETest, TextOnTitleGoneInPlayPromptBackWhenLost) {
    startGame();
    Screenshot shot;
    ASSERT_TRUE(pollScreen(15000, [](const Screenshot& s) { return showsPrompt(s) && showsTitleText(s); }, &shot))
        << "title text and prompt not where expected: " << litIn(shot, 0, 448, 640, 464) << " lit in the prompt rows";

    pointAtGame();
    xdotool({"key", "n"});
    ASSERT_TRUE(pollScreen(10000, showsNoText, &shot)) << "text still shown while playing";

    // Flying straight ahead from the centre runs into a rock of the (always identical) first field;
    // once the ship's debris has expired the lost picture and the prompt show.
    xdotool({"keydown", "Up"});
    const bool lost = pollScreen(15000, [](const Screenshot& s) { return countRed(s) > 1000; }, &shot);
    xdotool({"keyup", "Up"});
    ASSERT_TRUE(lost) << "the lost picture did not show";
    ASSERT_TRUE(pollScreen(10000, showsPrompt, &shot)) << "the prompt did not return on the lost screen";
}

// With no input after 'n' the drifting rocks of the first field reach the idle ship in the centre:
// the lost picture shows, and Escape then quits with status 0.
TEST_F(GameE2ETest, IdleShipIsLostThenEscapeQuits) {
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    Screenshot shot;
    ASSERT_TRUE(pollScreen(
        60000, [](const Screenshot& s) { return countRed(s) > 1000; }, &shot))
        << "the lost picture did not show";

    xdotool({"key", "Escape"});
    expectCleanExit("Escape");
}
