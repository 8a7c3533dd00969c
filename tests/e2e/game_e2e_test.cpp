// End-to-end tests of the rocksplitter binary: run on a private virtual X display, driven by real
// key presses (xdotool, through XTEST) or a virtual gamepad (the kernel's uinput, where the machine
// offers it) and checked from screenshots of the game's window. The same tests drive the Windows
// build: NORVO_E2E_GAME names another binary and NORVO_E2E_LAUNCHER the program that runs it (Wine's
// loader); this harness stays a native program, since Xlib and xdotool live on the X server's side.
// Every wait is for what the game shows, bounded only by a generous time: a slow or sanitized run on
// a loaded machine takes longer, never fails for it. Depends on the game's pictures and the program
// support of tests/support (Xvfb, xdotool, Xlib, POSIX processes, Linux's uinput).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pictures.h"
#include "program_support.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The picture grid: 80 columns of 8 pixels, 25 rows of 19.2 pixels, row 0 at the top.
constexpr double kCellWidth = 8.0;
constexpr double kCellHeight = 19.2;
// Pixel rows of the title picture (rows 0 to 17); the text lines sit lower down.
constexpr int kTitleBandBottom = 346;

using NorvoTest::Clock;
using NorvoTest::displayFree;
using NorvoTest::Rgb;
using NorvoTest::Screen;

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

// What the game itself wrote (with a launcher, without its own lines and with "\n" line ends).
std::string gameOutput(const std::string& text) {
    return launcher() == nullptr ? text : NorvoTest::withoutLauncherLines(text);
}

// The title's pulsing grey lies between 0.25 and 0.5 of full brightness.
bool titleGrey(const Rgb& p) {
    return p.r == p.g && p.g == p.b && p.r >= 56 && p.r <= 136;
}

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
bool showsTitle(const Screen& s, const std::set<Cell>& cells, std::string* why) {
    for (const Cell& c : cells) {
        const int x = static_cast<int>((c.first + 0.5) * kCellWidth);
        const int y = static_cast<int>((c.second + 0.5) * kCellHeight);
        if (!titleGrey(s.at(x, y))) {
            *why = "cell " + std::to_string(c.first) + "," + std::to_string(c.second) + " is not grey";
            return false;
        }
    }
    for (int y = 0; y < kTitleBandBottom; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (titleGrey(s.at(x, y)) && cells.count(cellUnder(x, y)) == 0) {
                *why = "grey outside the title's cells at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

int countGrey(const Screen& s) {
    int n = 0;
    for (const Rgb& p : s.pixels) n += titleGrey(p);
    return n;
}

// Lit pixels in a box around the centre of the window, where the ship starts.
int litNearCentre(const Screen& s) {
    int n = 0;
    for (int y = 240 - 16; y <= 240 + 16; ++y)
        for (int x = 320 - 20; x <= 320 + 20; ++x) n += s.at(x, y).lit();
    return n;
}

// The x centre of a filled block at least 10 by 8 pixels (a shot; everything else is outlines)
// on the ship's row, or -1.
int shotCentreX(const Screen& s) {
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

// Bounds of the waits below: far beyond what any run needs, so that only a game that never shows
// what is waited for fails.
constexpr int kStartMs = 120000;  // the game's first picture (a sanitized build under load starts slowly)
constexpr int kShowMs = 60000;    // a picture right after a key press
constexpr int kExitMs = 60000;    // the process's end after Escape or a termination signal
// What the game takes many frames to do (rocks drifting into the ship or out of the way, debris
// expiring): a slowed game runs fewer frames a second.
constexpr int kPlayMs = 180000;

class GameE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.create("rocksplitter_e2e_")) << "no temporary folder";
        // Room around the window for a frame that the system may draw itself (Wine without a
        // window manager).
        ASSERT_TRUE(display.start(800, 600, 140)) << "could not start a private Xvfb";
    }

    void TearDown() override { NorvoTest::stopProgram(game); }

    void startGame() {
        game = NorvoTest::startProgram(gameCommand(), display.display(), dir.path() + "/stdout.txt",
                                       dir.path() + "/stderr.txt");
        ASSERT_GT(game, 0);
    }

    // Runs xdotool against the private display and requires it to succeed.
    void xdotool(const std::vector<std::string>& args) {
        ASSERT_TRUE(display.xdotool(args)) << "xdotool failed";
    }

    // The game's 640 by 480 drawing area; invalid while it has no window.
    Screen grab() {
        if (!display.findArea(kWidth, kHeight, &gameLeft, &gameTop)) return Screen{};
        return display.grab(gameLeft, gameTop, kWidth, kHeight);
    }

    // Takes screenshots until the predicate holds or the time is up; gives the last screenshot.
    bool pollScreen(int timeoutMs, const std::function<bool(const Screen&)>& ok, Screen* last) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            *last = grab();
            if (last->valid() && ok(*last)) return true;
            int status = 0;
            if (waitpid(game, &status, WNOHANG) == game) {
                game = -1;
                ADD_FAILURE() << "the game ended early; stderr: " << readFile(dir.path() + "/stderr.txt");
                return false;
            }
            if (Clock::now() > deadline) return false;
            NorvoTest::sleepMs(5);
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
        Screen shot;
        std::string why;
        ASSERT_TRUE(pollScreen(
            kStartMs, [&](const Screen& s) { return showsTitle(s, cells, &why); }, &shot))
            << "the title picture did not show: " << why;
    }

    // Presses 'n' on the title screen and waits for the field without the title, the ship at the centre.
    void startPlaying() {
        pointAtGame();
        ASSERT_NO_FATAL_FAILURE(xdotool({"key", "n"}));
        Screen shot;
        ASSERT_TRUE(pollScreen(
            kShowMs, [](const Screen& s) { return countGrey(s) == 0 && litNearCentre(s) >= 20; }, &shot))
            << "after 'n': " << countGrey(shot) << " grey pixels left, " << litNearCentre(shot)
            << " lit pixels at the centre";
    }

    // Waits for the game to end after what `cause` names, and expects a normal exit with status 0.
    void expectCleanExit(const std::string& cause) {
        int status = 0;
        ASSERT_TRUE(NorvoTest::waitForExit(game, kExitMs, &status)) << "the game did not quit on " << cause;
        game = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir.path() + "/stderr.txt");
    }

    NorvoTest::TempDir dir;
    NorvoTest::VirtualDisplay display;
    int gameLeft = 0;  // where the last screenshot found the game's area
    int gameTop = 0;
    pid_t game = -1;
};

TEST_F(GameE2ETest, TitleThenShipThenShotThenEscape) {
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    // The window carries the game's name (xdotool fails when no window matches).
    xdotool({"search", "--name", "^Rock Splitter$"});
    ASSERT_NO_FATAL_FAILURE(startPlaying());

    // A shot lives ten frames, and a slow screenshot can miss most of its flight or all of it: Space
    // is pressed again and again (one shot per press; the game reads the key as held at update time,
    // so it is held until the shot was seen and is gone, or longer each time none was seen) until
    // one shot is seen at two places, the second further from the ship. A place to the left of the
    // last one starts the flight again: that is a new shot near the ship, the one seen before (from
    // an earlier press, still flying in a slow game) having expired or hit a rock.
    std::string places;  // every place a shot was seen, for the failure message
    bool away = false;
    int holdMs = 2000;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kShowMs);
    while (!away && Clock::now() < deadline) {
        std::vector<int> flight;
        xdotool({"keydown", "space"});
        Screen shot;
        pollScreen(
            holdMs,
            [&](const Screen& s) {
                const int x = shotCentreX(s);
                if (x <= 340) return !flight.empty();  // none in sight: the flight seen is over
                places += " " + std::to_string(x);
                if (!flight.empty() && x < flight.back()) flight.clear();
                if (flight.empty() || x != flight.back()) flight.push_back(x);
                away = flight.size() >= 2;
                return away;
            },
            &shot);
        xdotool({"keyup", "space"});
        if (HasFailure()) return;
        if (places.empty()) holdMs = std::min(2 * holdMs, 16000);
    }
    ASSERT_TRUE(away) << "no shot seen flying away from the ship, to the right (shots seen at x:" << places
                      << ")";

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
    NorvoTest::TempDir dir;
    ASSERT_TRUE(dir.create("rocksplitter_e2e_"));
    // A free number above every range the test helpers start servers in, so none appears on it.
    int n = 400;
    while (!displayFree(n)) ++n;
    // An empty runtime directory keeps the system's own display probes quiet.
    pid_t pid = NorvoTest::startProgram(gameCommand(), ":" + std::to_string(n), dir.path() + "/stdout.txt",
                                        dir.path() + "/stderr.txt", {"XDG_RUNTIME_DIR=" + dir.path()});
    int status = 0;
    const bool ended = NorvoTest::waitForExit(pid, kExitMs, &status);
    if (!ended) NorvoTest::stopProgram(pid);
    const std::string err = gameOutput(readFile(dir.path() + "/stderr.txt"));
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

int litIn(const Screen& s, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += s.at(x, y).lit();
    return n;
}

// The prompt's glyphs fill rows 448 to 463 (capitals reach the top row) and leave the bottom line
// empty; nothing is drawn just above it. Rocks drifting through make a frame fail, so callers poll.
bool showsPrompt(const Screen& s) {
    const Box b = kPromptBox;
    return litIn(s, b.left, b.top, b.right, b.top + 1) > 0 &&
           litIn(s, b.left, b.top, b.right, b.top + 16) >= 100 &&
           litIn(s, b.left, b.top + 16, b.right, b.bottom) == 0 &&
           litIn(s, b.left, b.top - 4, b.right, b.top) == 0;
}

// The title text's first line starts at row 368; the rows between the title picture and it are empty.
bool showsTitleText(const Screen& s) {
    const Box b = kTitleTextBox;
    return litIn(s, b.left, b.top, b.right, b.top + 1) > 0 &&
           litIn(s, b.left, b.top, b.right, b.top + 32) >= 400 && litIn(s, b.left, 350, b.right, b.top) == 0;
}

// The pixels the prompt and the title text lit on a picture that showed them. Text is drawn over
// everything else, so while it shows every one of them is lit; once it is gone, only the few that a
// drifting rock happens to cross are. (The first field's rocks reach the text's place a few frames
// after the game starts: a picture with nothing at all there may come too early for a slow
// screenshot to catch.)
struct TextPixels {
    std::vector<std::pair<int, int>> prompt;
    std::vector<std::pair<int, int>> titleText;
};

TextPixels textPixels(const Screen& s) {
    TextPixels text;
    for (const auto& [box, pixels] :
         {std::make_pair(kPromptBox, &text.prompt), std::make_pair(kTitleTextBox, &text.titleText)})
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (s.at(x, y).lit()) pixels->push_back({x, y});
    return text;
}

// The share of the pixels that are lit, in percent (100 for none).
int litPercent(const Screen& s, const std::vector<std::pair<int, int>>& pixels) {
    if (pixels.empty()) return 100;
    size_t n = 0;
    for (const auto& [x, y] : pixels) n += s.at(x, y).lit();
    return static_cast<int>(100 * n / pixels.size());
}

// Neither the prompt nor the title text is drawn: at most a quarter of the pixels of each is lit.
bool showsNoText(const Screen& s, const TextPixels& text) {
    return litPercent(s, text.prompt) <= 25 && litPercent(s, text.titleText) <= 25;
}

int countRed(const Screen& s) {
    int n = 0;
    for (const Rgb& p : s.pixels) n += p.r > 200 && p.g == 0 && p.b == 0;
    return n;
}

}  // namespace

TEST_F(GameE2ETest, TextOnTitleGoneInPlayPromptBackWhenLost) {
    startGame();
    NorvoTest::Screen shot;
    ASSERT_TRUE(pollScreen(
        kStartMs, [](const NorvoTest::Screen& s) { return showsPrompt(s) && showsTitleText(s); }, &shot))
        << "title text and prompt not where expected: " << litIn(shot, 0, 448, 640, 464)
        << " lit in the prompt rows";

    const TextPixels text = textPixels(shot);
    ASSERT_GE(text.prompt.size(), 100u);
    ASSERT_GE(text.titleText.size(), 400u);

    pointAtGame();
    xdotool({"key", "n"});
    ASSERT_TRUE(pollScreen(
        kShowMs, [&](const NorvoTest::Screen& s) { return showsNoText(s, text); }, &shot))
        << "text still shown while playing: " << litPercent(shot, text.prompt) << "% of the prompt's "
        << text.prompt.size() << " pixels and " << litPercent(shot, text.titleText)
        << "% of the title text's " << text.titleText.size() << " pixels lit";

    // Flying straight ahead from the centre runs into a rock of the (always identical) first field;
    // once the ship's debris has expired the lost picture and the prompt show.
    xdotool({"keydown", "Up"});
    const bool lost = pollScreen(
        kPlayMs, [](const NorvoTest::Screen& s) { return countRed(s) > 1000; }, &shot);
    xdotool({"keyup", "Up"});
    ASSERT_TRUE(lost) << "the lost picture did not show";
    ASSERT_TRUE(pollScreen(kPlayMs, showsPrompt, &shot)) << "the prompt did not return on the lost screen";
}

// With no input after 'n' the drifting rocks of the first field reach the idle ship in the centre:
// the lost picture shows, and Escape then quits with status 0.
TEST_F(GameE2ETest, IdleShipIsLostThenEscapeQuits) {
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    NorvoTest::Screen shot;
    ASSERT_TRUE(pollScreen(
        kPlayMs, [](const NorvoTest::Screen& s) { return countRed(s) > 1000; }, &shot))
        << "the lost picture did not show";

    xdotool({"key", "Escape"});
    expectCleanExit("Escape");
}

namespace {

// A virtual pad made through the kernel's uinput, with the controls and identity of a wired Xbox 360
// pad, so that the system's own joystick drivers and SDL see it as they see that pad.
class VirtualPad {
public:
    ~VirtualPad() {
        if (fd_ < 0) return;
        ioctl(fd_, UI_DEV_DESTROY);
        close(fd_);
    }

    // Empty once the pad exists; otherwise why it cannot be made.
    std::string make() {
        fd_ = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
        if (fd_ < 0) return std::string("/dev/uinput: ") + std::strerror(errno);
        bool ok = ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd_, UI_SET_EVBIT, EV_ABS) == 0;
        for (int key : {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
                        BTN_MODE, BTN_THUMBL, BTN_THUMBR})
            ok = ok && ioctl(fd_, UI_SET_KEYBIT, key) == 0;
        uinput_setup setup;
        std::memset(&setup, 0, sizeof setup);
        setup.id = {BUS_USB, 0x045e, 0x028e, 0x0114};
        std::snprintf(setup.name, sizeof setup.name, "Microsoft X-Box 360 pad");
        ok = ok && ioctl(fd_, UI_DEV_SETUP, &setup) == 0;
        const struct {
            int code, minimum, maximum;
        } axes[] = {{ABS_X, -32768, 32767},  {ABS_Y, -32768, 32767},  {ABS_Z, 0, 255},
                    {ABS_RX, -32768, 32767}, {ABS_RY, -32768, 32767}, {ABS_RZ, 0, 255},
                    {ABS_HAT0X, -1, 1},      {ABS_HAT0Y, -1, 1}};
        for (const auto& a : axes) {
            uinput_abs_setup abs;
            std::memset(&abs, 0, sizeof abs);
            abs.code = static_cast<__u16>(a.code);
            abs.absinfo.minimum = a.minimum;
            abs.absinfo.maximum = a.maximum;
            ok = ok && ioctl(fd_, UI_SET_ABSBIT, a.code) == 0 && ioctl(fd_, UI_ABS_SETUP, &abs) == 0;
        }
        ok = ok && ioctl(fd_, UI_DEV_CREATE) == 0;
        return ok ? "" : std::string("uinput refused the pad: ") + std::strerror(errno);
    }

    void press(int key, bool down) { send(EV_KEY, key, down ? 1 : 0); }

private:
    void send(int type, int code, int value) {
        input_event events[2];
        std::memset(events, 0, sizeof events);
        events[0].type = static_cast<__u16>(type);
        events[0].code = static_cast<__u16>(code);
        events[0].value = value;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        ASSERT_EQ(write(fd_, events, sizeof events), static_cast<ssize_t>(sizeof events));
    }

    int fd_ = -1;
};

// Whether the system lists an input device of that name yet.
bool inputDeviceListed(const std::string& name) {
    return readFile("/proc/bus/input/devices").find("Name=\"" + name + "\"") != std::string::npos;
}

}  // namespace

// A pad plays as the keyboard does: Start starts a game, the south button fires, Back quits. Needs a
// machine that can make a virtual pad; where it cannot (no /dev/uinput, as in most containers), the
// skip says so, and the pad's mapping onto the keys is tested below SDL's joystick layer instead.
TEST_F(GameE2ETest, VirtualPadStartsFiresAndQuits) {
    if (launcher() != nullptr)
        GTEST_SKIP()
            << "under Wine the pad reaches the game through Wine's own joystick drivers, whose numbering "
               "of a Linux pad this test does not pin; the Windows numbering is tested below SDL";
    VirtualPad pad;
    const std::string why = pad.make();
    if (!why.empty())
        GTEST_SKIP()
            << "no virtual gamepad can be made on this machine (" << why
            << "); the pads' mapping onto the keys is tested below SDL's joystick layer (game.Numberings/"
               "PadMappingTest, game.PadKeyboardTest, game.PadKeysTest)";
    const auto listed = Clock::now() + std::chrono::milliseconds(kShowMs);
    while (!inputDeviceListed("Microsoft X-Box 360 pad") && Clock::now() < listed) NorvoTest::sleepMs(20);
    ASSERT_TRUE(inputDeviceListed("Microsoft X-Box 360 pad")) << "the system never listed the virtual pad";

    // SDL 1.2 lists the pads when the game starts, and the game names each one it opens.
    ASSERT_NO_FATAL_FAILURE(startGameAtTitle());
    const auto named = Clock::now() + std::chrono::milliseconds(kShowMs);
    while (readFile(dir.path() + "/stdout.txt").find("Gamepad: ") == std::string::npos &&
           Clock::now() < named)
        NorvoTest::sleepMs(20);
    ASSERT_NE(readFile(dir.path() + "/stdout.txt").find("Gamepad: "), std::string::npos)
        << "the game opened no pad; its output:\n"
        << readFile(dir.path() + "/stdout.txt");

    pad.press(BTN_START, true);
    NorvoTest::Screen shot;
    const bool playing = pollScreen(
        kShowMs, [](const NorvoTest::Screen& s) { return countGrey(s) == 0 && litNearCentre(s) >= 20; },
        &shot);
    pad.press(BTN_START, false);
    ASSERT_TRUE(playing) << "Start did not start a game";

    pad.press(BTN_SOUTH, true);
    const bool fired = pollScreen(
        kShowMs, [](const NorvoTest::Screen& s) { return shotCentreX(s) > 340; }, &shot);
    pad.press(BTN_SOUTH, false);
    ASSERT_TRUE(fired) << "the south button fired no shot";

    pad.press(BTN_SELECT, true);
    expectCleanExit("Back");
}
