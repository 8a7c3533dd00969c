// Tests of the example programs, each run as a process: hello_text, truetype_text and archive_text on
// a private virtual display with their windows read back, archive_tour and console_channels by their
// output.
// The same tests run the Windows build's examples under Wine: NORVO_EXAMPLES_LAUNCHER names the
// program that starts them (Wine's loader) and NORVO_EXAMPLES_DIR the folder of their .exe files;
// this harness stays a native program, since Xlib and xdotool live on the X server's side. Depends on
// the built examples, Xvfb, xdotool, Xlib and GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"
#include "test_support.h"

namespace {

using NorvoTest::Rgb;
using NorvoTest::Screen;

const char* launcher() {
    const char* value = std::getenv("NORVO_EXAMPLES_LAUNCHER");
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The command line of an example: the native build's program, or behind the launcher the Windows
// build's program of the same name.
std::vector<std::string> exampleCommand(const std::string& nativeProgram,
                                        const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv;
    if (launcher() != nullptr) {
        const char* dir = std::getenv("NORVO_EXAMPLES_DIR");
        argv = {launcher(), std::string(dir != nullptr ? dir : ".") + "/" +
                                std::filesystem::path(nativeProgram).filename().string() + ".exe"};
    } else {
        argv = {nativeProgram};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// What an example wrote itself (without the launcher's own lines, with "\n" line ends).
std::string exampleOutput(const std::string& text) {
    return launcher() != nullptr ? NorvoTest::withoutLauncherLines(text) : text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// One line of text as hello_text draws it with the 8 x 16 built-in font: its top-left pixel, its
// characters and its colour.
struct TextLine {
    int x;
    int y;
    std::string text;
    Rgb color;
};

constexpr Rgb kYellow{255, 204, 51};  // the tint (1, 0.8, 0.2)
constexpr Rgb kGreen{76, 255, 128};   // the layout colour (0.15, 0.5, 0.25), drawn doubled

// The greeting, then the paragraph wrapped at 256 pixels (a word moves down whole when its glyphs
// would pass that width; the space before it stays behind) with a line feed before its last line.
const std::vector<TextLine> kHelloLines = {
    {16, 16, "Hello, text!", kYellow},
    {16, 48, "The layout measures the text,", kGreen},
    {16, 64, "wraps words at the width it is", kGreen},
    {16, 80, "given and builds one quad per", kGreen},
    {16, 96, "glyph.", kGreen},
    {16, 112, "A line feed starts a new line.", kGreen},
};

bool inLine(const TextLine& l, int x, int y) {
    return x >= l.x && x < l.x + 8 * static_cast<int>(l.text.size()) && y >= l.y && y < l.y + 16;
}

bool anyLit(const Screen& s, const TextLine& l) {
    for (int y = l.y; y < l.y + 16; ++y)
        for (int x = l.x; x < l.x + 8 * static_cast<int>(l.text.size()); ++x)
            if (s.at(x, y).lit()) return true;
    return false;
}

// Every lit pixel lies in one of the lines and has its colour, and each line's ink starts in the
// cell of its first character and ends in the cell of its last.
std::string checkText(const Screen& s, const std::vector<TextLine>& expected) {
    std::vector<int> first(expected.size(), s.width), last(expected.size(), -1);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const Rgb p = s.at(x, y);
            if (!p.lit()) continue;
            const auto line = std::find_if(expected.begin(), expected.end(),
                                           [&](const TextLine& l) { return inLine(l, x, y); });
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            if (line == expected.end()) return "ink outside every line at " + where;
            if (!p.near(line->color))
                return "colour " + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
                       std::to_string(p.b) + " at " + where;
            const size_t i = static_cast<size_t>(line - expected.begin());
            first[i] = std::min(first[i], x);
            last[i] = std::max(last[i], x);
        }
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const TextLine& l = expected[i];
        const int n = static_cast<int>(l.text.size());
        if (first[i] < l.x || first[i] >= l.x + 8 || last[i] < l.x + 8 * (n - 1) || last[i] >= l.x + 8 * n)
            return "line \"" + l.text + "\" has ink from x " + std::to_string(first[i]) + " to " +
                   std::to_string(last[i]);
    }
    return "";
}

// One example program in a window on a private virtual display (with room around the window for a
// frame that the system may draw itself: Wine without a window manager), its output in files of a
// temporary folder. SDL_Quit unloads the GL driver, after which the leak checker of a sanitized build can no
// longer tell what the driver kept to the end; the programs run without it (the other checks stay on).
class WindowedProgram {
public:
    // Starts the program (in the working folder, when one is named); false when the display or the
    // folder could not be made.
    bool start(const std::vector<std::string>& argv, const std::string& workingDir = "") {
        if (!display.start(800, 600) || !dir.create("norvo-example-")) return false;
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
        program = NorvoTest::startProgram(argv, display.display(), dir.path() + "/out.txt",
                                          dir.path() + "/err.txt", {asanOptions}, workingDir);
        return true;
    }

    // Waits for the program's 640 by 480 drawing area to show what ready looks for; stops the program
    // when it never did.
    bool waitUntilShown(const std::function<bool(const Screen&)>& ready, Screen* screen) {
        const bool shown = display.waitForWindow(program, 15000, 640, 480, ready, screen);
        if (!shown) NorvoTest::stopProgram(program);
        return shown;
    }

    // Presses Escape (unless only waiting) and waits for the program to end: its exit status, or -1
    // when it had to be stopped or ended by a signal.
    int end(bool pressEscape) {
        if (pressEscape) {
            // Key presses go to the window under the pointer: the middle of the drawing area.
            int left = 0, top = 0;
            EXPECT_TRUE(display.findArea(640, 480, &left, &top));
            EXPECT_TRUE(
                display.xdotool({"mousemove", std::to_string(left + 320), std::to_string(top + 240)}));
            EXPECT_TRUE(display.xdotool({"key", "Escape"}));
        }
        int status = 0;
        if (!NorvoTest::waitForExit(program, 15000, &status)) {
            NorvoTest::stopProgram(program);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string err() const {
        std::ifstream file(dir.path() + "/err.txt", std::ios::binary);
        return exampleOutput(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }

    NorvoTest::VirtualDisplay display;
    NorvoTest::TempDir dir;
    pid_t program = -1;
};

TEST(HelloText, ShowsWrappedLinesInTwoColoursAndQuitsOnEscape) {
    WindowedProgram run;
    ASSERT_TRUE(run.start(exampleCommand(HELLO_TEXT_BIN))) << "could not start a private Xvfb";
    Screen screen;
    ASSERT_TRUE(run.waitUntilShown([](const Screen& s) { return anyLit(s, kHelloLines.back()); }, &screen))
        << "the last line never showed";
    EXPECT_EQ("", checkText(screen, kHelloLines));
    EXPECT_EQ(0, run.end(true)) << run.err();
}

// truetype_text's lines: three from DejaVu Sans (16-pixel line, grey coverage of white) and one from
// the built-in font in cyan. Rows of each band, and where the ink of a line ends at least: past the
// label, so the Greek and Cyrillic letters themselves were drawn.
struct Band {
    int top;
    int minLastX;
    bool builtIn;
};
const Band kTrueTypeBands[] = {{16, 200, false}, {48, 150, false}, {80, 150, false}, {112, 200, true}};
constexpr Rgb kCyan{77, 230, 255};  // the tint (0.3, 0.9, 1)

// Every lit pixel lies in a band (a glyph may reach a pixel above or below its 16-pixel line) and has
// its band's colour: grey for the TrueType lines, cyan for the built-in one; each band's ink starts
// at the left margin and reaches minLastX.
std::string checkTrueTypeText(const Screen& s) {
    std::vector<int> first(std::size(kTrueTypeBands), s.width), last(std::size(kTrueTypeBands), -1);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const Rgb p = s.at(x, y);
            if (!p.lit()) continue;
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            size_t i = 0;
            while (i < std::size(kTrueTypeBands) &&
                   !(y >= kTrueTypeBands[i].top - 2 && y < kTrueTypeBands[i].top + 18))
                ++i;
            if (i == std::size(kTrueTypeBands)) return "ink outside every line at " + where;
            const bool colourOk = kTrueTypeBands[i].builtIn ? p.near(kCyan) : (p.r == p.g && p.g == p.b);
            if (!colourOk)
                return "colour " + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
                       std::to_string(p.b) + " at " + where;
            first[i] = std::min(first[i], x);
            last[i] = std::max(last[i], x);
        }
    }
    for (size_t i = 0; i < std::size(kTrueTypeBands); ++i) {
        if (first[i] < 14 || first[i] > 24 || last[i] < kTrueTypeBands[i].minLastX)
            return "line " + std::to_string(i) + " has ink from x " + std::to_string(first[i]) + " to " +
                   std::to_string(last[i]);
    }
    return "";
}

TEST(TrueTypeText, ShowsLatinGreekAndCyrillicAndQuitsOnEscape) {
#ifndef TRUETYPE_TEXT_BIN
    GTEST_SKIP() << "built without TrueType support (NORVO_WITH_FREETYPE off)";
#else
    WindowedProgram run;
    ASSERT_TRUE(run.start(exampleCommand(TRUETYPE_TEXT_BIN))) << "could not start a private Xvfb";
    Screen screen;
    const auto lastLineShown = [](const Screen& s) {
        for (int x = 16; x < 300; ++x)
            for (int y = 112; y < 128; ++y)
                if (s.at(x, y).lit()) return true;
        return false;
    };
    ASSERT_TRUE(run.waitUntilShown(lastLineShown, &screen)) << "the last line never showed";
    EXPECT_EQ("", checkTrueTypeText(screen));
    EXPECT_EQ(0, run.end(true)) << run.err();
#endif
}

// A font file that is not there: one line on standard error, status 1.
TEST(TrueTypeText, MissingFontFileEndsWithStatusOne) {
#ifndef TRUETYPE_TEXT_BIN
    GTEST_SKIP() << "built without TrueType support (NORVO_WITH_FREETYPE off)";
#else
    WindowedProgram run;
    const std::string missing = "/nonexistent/none.ttf";
    ASSERT_TRUE(run.start(exampleCommand(TRUETYPE_TEXT_BIN, {missing}))) << "could not start a private Xvfb";
    EXPECT_EQ(1, run.end(false));
    EXPECT_EQ("truetype_text: could not load the font " + missing + "\n", run.err());
#endif
}

#ifdef ARCHIVE_TEXT_BIN
// archive_text's lines: the text file it shows, white, from (16, 16) down, one 16-pixel line each.
std::vector<TextLine> archiveTextLines() {
    std::ifstream file(std::string(NORVO_SOURCE_DIR) + "/examples/assets/greeting.txt");
    std::vector<TextLine> expected;
    int y = 16;
    for (std::string line; std::getline(file, line); y += 16)
        if (!line.empty()) expected.push_back({16, y, line, Rgb{255, 255, 255}});
    return expected;
}
#endif

TEST(ArchiveText, ShowsTheTextFileOfTheMountedArchiveAndQuitsOnEscape) {
#ifndef ARCHIVE_TEXT_BIN
    GTEST_SKIP() << "no archive_text in this build: its archive is packed by norvo-pak, which is not built";
#else
    if (launcher() != nullptr)
        GTEST_SKIP()
            << "the Windows build has no archive_text: its archive is packed at build time by norvo-pak, "
               "which a cross build cannot run";
    const std::vector<TextLine> expected = archiveTextLines();
    ASSERT_GE(expected.size(), 2u);
    WindowedProgram run;
    // The engine's paths are relative to the working folder: the program runs beside its archive.
    const std::filesystem::path archive(ARCHIVE_TEXT_PAK);
    ASSERT_TRUE(run.start(exampleCommand(ARCHIVE_TEXT_BIN, {archive.filename().string()}),
                          archive.parent_path().string()))
        << "could not start a private Xvfb";
    Screen screen;
    ASSERT_TRUE(run.waitUntilShown([&](const Screen& s) { return anyLit(s, expected.back()); }, &screen))
        << "the last line never showed: " << run.err();
    EXPECT_EQ("", checkText(screen, expected));
    EXPECT_EQ(0, run.end(true)) << run.err();
    std::ifstream out(run.dir.path() + "/out.txt");
    std::string first;
    std::getline(out, first);
    const auto size =
        std::filesystem::file_size(std::string(NORVO_SOURCE_DIR) + "/examples/assets/greeting.txt");
    EXPECT_EQ("assets/greeting.txt: " + std::to_string(size) + " bytes, read from the archive", first);
#endif
}

// An archive that is not there: one line on standard error, status 1, no window.
TEST(ArchiveText, MissingArchiveEndsWithStatusOne) {
#ifndef ARCHIVE_TEXT_BIN
    GTEST_SKIP() << "no archive_text in this build: its archive is packed by norvo-pak, which is not built";
#else
    if (launcher() != nullptr)
        GTEST_SKIP()
            << "the Windows build has no archive_text: its archive is packed at build time by norvo-pak, "
               "which a cross build cannot run";
    WindowedProgram run;
    ASSERT_TRUE(run.start(exampleCommand(ARCHIVE_TEXT_BIN, {"none.pak"})))
        << "could not start a private Xvfb";
    EXPECT_EQ(1, run.end(false));
    EXPECT_EQ("archive_text: none.pak is not there\n", run.err());
#endif
}

TEST(ArchiveTour, PacksMountsReadsAndLetsTheDiskWin) {
    NorvoTest::TempDir dir;
    ASSERT_TRUE(dir.create("norvo-tour-"));
    const NorvoTest::ChildResult run =
        NorvoTest::runProgram(exampleCommand(ARCHIVE_TOUR_BIN, {"work"}), {}, dir.path());
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_EQ("", exampleOutput(run.err));
    // Three records of a 516-byte header each and 15 + 15 + 30 bytes of data.
    EXPECT_EQ(
        "packed assets/levels/one.txt (15 bytes)\n"
        "packed assets/levels/two.txt (15 bytes)\n"
        "packed assets/readme.txt (30 bytes)\n"
        "assets.pak holds 1608 bytes\n"
        "mounted assets.pak; assets/readme.txt is in an archive\n"
        "assets: levels/ readme.txt\n"
        "assets/levels: one.txt two.txt\n"
        "assets/readme.txt: Hello from inside the archive.\n"
        "assets/levels/two.txt, 7 bytes from offset 8: speed=2\n"
        "with a disk copy, assets/readme.txt is on disk and in an archive: The copy on disk.\n"
        "without it: Hello from inside the archive.\n"
        "unmounted; assets/readme.txt is nowhere\n",
        exampleOutput(run.out));
    // The archive stays for the reader to look at; the loose files are gone.
    const std::filesystem::path work = std::filesystem::path(dir.path()) / "work";
    EXPECT_EQ(1608u, std::filesystem::file_size(work / "assets.pak"));
    EXPECT_FALSE(std::filesystem::exists(work / "assets"));
}

TEST(ConsoleChannels, PrintsEveryChannelAsConfigured) {
    const NorvoTest::ChildResult run = NorvoTest::runProgram(exampleCommand(CONSOLE_CHANNELS_BIN));
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_EQ("", exampleOutput(run.err));
    const std::vector<std::string> before = {
        "startup: printed at once",
        "Plain line on the channel info",
        "warning: \x1b[33mtexture is not a power of two\x1b[0m",
        "error: \x1b[31mfont file not found\x1b[0m",
        "player 1: 1200",
        "player 2: 950",
        "captured 2 lines:",
        "  player 1: 1200",
        "  player 2: 950",
    };
    const std::string after = "both workers joined";
    const std::vector<std::string> got = lines(exampleOutput(run.out));
    ASSERT_EQ(before.size() + 6 + 1, got.size()) << run.out;
    EXPECT_EQ(before, std::vector<std::string>(got.begin(), got.begin() + before.size()));
    EXPECT_EQ(after, got.back());

    // The workers' lines interleave in any way, but each line is whole and each worker's are in order.
    for (const std::string worker : {"worker A", "worker B"}) {
        std::vector<std::string> own;
        for (size_t i = before.size(); i + 1 < got.size(); ++i)
            if (got[i].rfind(worker, 0) == 0) own.push_back(got[i]);
        EXPECT_EQ((std::vector<std::string>{worker + " finished step 1", worker + " finished step 2",
                                            worker + " finished step 3"}),
                  own);
    }
}

}  // namespace
