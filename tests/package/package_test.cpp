// Tests the Debian packages that ./package.sh linux leaves in the folder named by NORVO_DIST_DIR
// (skipped when it is not set). Unpacked with dpkg-deb -x, no root rights needed: their fields,
// files, documentation, listing and icons; the engine package builds and runs a consumer with CMake
// and with pkg-config; the game starts on a virtual display, shows its title and quits on Escape.
// Installed with apt-get into throwaway minimal Debian 12 systems (scripts/debian-system.sh; root
// only, skipped otherwise): the game installed alone starts with either SDL 1.2, or says in one line
// that there is no display; with every package, the engine builds the consumer; a purge leaves
// nothing behind. Depends on dpkg-deb, cmake, pkg-config, ImageMagick, rsvg-convert, appstreamcli,
// Xvfb, xdotool, debootstrap, the game's pictures and icon, and GoogleTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "icon.h"
#include "kestrelengine/image.h"
#include "pictures.h"
#include "program_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kVersion = NORVO_VERSION;
const std::string kLibDir = std::string("usr/lib/") + NORVO_LIBRARY_ARCHITECTURE;
const char* const kPackages[] = {"rocksplitter", "libnorvo-dev", "libnorvo-dev-bin"};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool succeeded(const NorvoTest::ChildResult& r) {
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

fs::path debOf(const std::string& package) {
    return fs::path(std::getenv("NORVO_DIST_DIR")) / (package + "_" + kVersion + "_amd64.deb");
}

std::string field(const std::string& package, const std::string& name) {
    const NorvoTest::ChildResult r = NorvoTest::runProgram({"dpkg-deb", "-f", debOf(package).string(), name});
    return r.out.empty() ? "" : r.out.substr(0, r.out.size() - 1);
}

// The title shows when every filled cell of the title picture is the title's grey at its centre
// (cells of 8 by 19.2 pixels on the 640 by 480 window).
bool showsTitle(const NorvoTest::Screen& s) {
    std::istringstream in(titlePicture);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row) {
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
            if (line[col] == ' ' || line[col] == '.') continue;
            const NorvoTest::Rgb p =
                s.at(static_cast<int>((col + 0.5) * 8.0), static_cast<int>((row + 0.5) * 19.2));
            if (p.r != p.g || p.g != p.b || p.r < 56 || p.r > 136) return false;
        }
    }
    return true;
}

// Starts the game (argv) on a private virtual display, waits for its title, presses Escape and
// expects it to end with status 0.
void playTitleAndQuit(const std::vector<std::string>& argv, const std::string& scratch) {
    NorvoTest::VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "could not start a private Xvfb";
    std::vector<std::string> command = argv;
    for (std::string& arg : command)
        if (arg == "DISPLAY") arg = "DISPLAY=" + display.display();
    const std::string err = scratch + "/game-err.txt";
    pid_t program = NorvoTest::startProgram(command, display.display(), "/dev/null", err);
    NorvoTest::Screen screen;
    const bool shown = display.waitForScreen(program, 30000, showsTitle, &screen);
    if (!shown) NorvoTest::stopProgram(program);
    ASSERT_TRUE(shown) << "no title screen; stderr: " << readText(err);

    ASSERT_TRUE(display.xdotool({"mousemove", "320", "240"}));
    ASSERT_TRUE(display.xdotool({"key", "Escape"}));
    int status = 0;
    const bool ended = NorvoTest::waitForExit(program, 10000, &status);
    if (!ended) NorvoTest::stopProgram(program);
    ASSERT_TRUE(ended) << "Escape did not end the game";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << readText(err);
}

// ---- The packages unpacked -------------------------------------------------------------------------

// Every package unpacked into one fresh root.
class UnpackedPackages : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("NORVO_DIST_DIR") == nullptr)
            GTEST_SKIP() << "NORVO_DIST_DIR is not set (test.sh sets it after ./package.sh linux)";
        ASSERT_TRUE(dir.create("norvo-package-"));
        root = fs::path(dir.path()) / "root";
        for (const char* package : kPackages) {
            ASSERT_TRUE(fs::exists(debOf(package))) << debOf(package);
            const NorvoTest::ChildResult r =
                NorvoTest::runProgram({"dpkg-deb", "-x", debOf(package).string(), root.string()});
            ASSERT_TRUE(succeeded(r)) << r.err;
        }
    }

    // A compressed file's text.
    std::string gunzipped(const fs::path& file) {
        const NorvoTest::ChildResult r = NorvoTest::runProgram({"gzip", "-dc", file.string()});
        EXPECT_TRUE(succeeded(r)) << file << ": " << r.err;
        return r.out;
    }

    NorvoTest::TempDir dir;
    fs::path root;
};

struct FieldCase {
    const char* package;
    const char* field;
    const char* holds;
};

// The Depends that make the game start on a system that has nothing yet (the GL run-time SDL loads,
// a driver, SDL 1.2 in either form, the compatibility library first); the engine's Multi-Arch and
// what it suggests for its TrueType example.
const FieldCase kFields[] = {
    {"rocksplitter", "Section", "games"},
    {"rocksplitter", "Depends", "libgl1,"},
    {"rocksplitter", "Depends", "libgl1-mesa-dri"},
    {"rocksplitter", "Depends", "libsdl1.2-compat-shim | libsdl1.2debian"},
    {"rocksplitter", "Depends", "libfreetype6"},
    {"libnorvo-dev", "Section", "libdevel"},
    {"libnorvo-dev", "Multi-Arch", "same"},
    {"libnorvo-dev", "Depends", "libsdl1.2-compat-dev | libsdl1.2-dev"},
    {"libnorvo-dev", "Depends", "libnorvo-dev-bin (= " NORVO_VERSION ")"},
    {"libnorvo-dev", "Suggests", "fonts-dejavu-core"},
    {"libnorvo-dev-bin", "Multi-Arch", "foreign"},
    {"libnorvo-dev-bin", "Depends", "libc6"},
};

class PackageField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PackageField, SaysWhatItMust) {
    if (std::getenv("NORVO_DIST_DIR") == nullptr) GTEST_SKIP() << "NORVO_DIST_DIR is not set";
    const FieldCase& c = GetParam();
    const std::string value = field(c.package, c.field);
    EXPECT_TRUE(contains(value, c.holds)) << c.package << " " << c.field << ": " << value;
}

INSTANTIATE_TEST_SUITE_P(Control, PackageField, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             std::string name = std::string(info.param.package) + "_" + info.param.field +
                                                "_" + std::to_string(info.index);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(UnpackedPackages, HoldTheirFilesUnderTheirNames) {
    for (const char* package : kPackages) {
        EXPECT_EQ(package, field(package, "Package"));
        EXPECT_EQ(kVersion, field(package, "Version"));
        EXPECT_EQ("amd64", field(package, "Architecture"));
        EXPECT_EQ("rocksplitter", field(package, "Source"));
    }
    for (const std::string& file : std::vector<std::string>{
             "usr/games/rocksplitter", "usr/share/applications/rocksplitter.desktop",
             "usr/share/icons/hicolor/scalable/apps/rocksplitter.svg", "usr/share/man/man6/rocksplitter.6.gz",
             "usr/include/kestrelengine/font.h", "usr/include/kestrelengine/matrix",
             kLibDir + "/libnorvo_utils.a", kLibDir + "/libnorvo_graphics.a",
             kLibDir + "/cmake/Norvo/NorvoConfig.cmake", kLibDir + "/pkgconfig/norvo.pc", "usr/bin/norvo-pak",
             "usr/share/man/man1/norvo-pak.1.gz", "usr/share/doc/libnorvo-dev/examples/hello_text.cpp"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    const std::string desktop = readText(root / "usr/share/applications/rocksplitter.desktop");
    EXPECT_TRUE(contains(desktop, "\nExec=/usr/games/rocksplitter\n")) << desktop;
    EXPECT_TRUE(contains(desktop, "\nIcon=rocksplitter\n")) << desktop;
    EXPECT_TRUE(contains(desktop, "\nKeywords=")) << desktop;
}

// Every package: the licence in Debian's machine-readable copyright format, the project's LICENSE
// word for word; the changelog in Debian's format, compressed, its latest entry this version.
TEST_F(UnpackedPackages, CarryTheLicenceAndTheChangelog) {
    std::string licence;
    std::istringstream lines(readText(fs::path(NORVO_SOURCE_DIR) / "LICENSE"));
    // Its text from the warranty paragraph on, as the copyright file indents it (" ." for a blank).
    bool started = false;
    for (std::string line; std::getline(lines, line);) {
        started = started || line.rfind("This software", 0) == 0;
        if (started) licence += line.empty() ? " .\n" : " " + line + "\n";
    }
    ASSERT_FALSE(licence.empty());
    for (const char* package : kPackages) {
        const fs::path doc = root / "usr/share/doc" / package;
        const std::string copyright = readText(doc / "copyright");
        EXPECT_EQ(0u, copyright.find(
                          "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
            << package;
        EXPECT_TRUE(
            contains(copyright, "\nFiles: *\nCopyright: 2026 The Rock Splitter developers\nLicense: Zlib\n"))
            << package;
        EXPECT_TRUE(contains(copyright, "\nLicense: Zlib\n" + licence)) << package << ":\n" << copyright;
        const std::string changelog = gunzipped(doc / "changelog.gz");
        EXPECT_EQ(0u, changelog.find("rocksplitter (" + kVersion + ") ")) << package << ":\n" << changelog;
    }
}

// The software centres' listing passes AppStream's validator and names this release and the game's
// desktop entry.
TEST_F(UnpackedPackages, ListingIsValidAppStream) {
    std::vector<fs::path> listings;
    for (const auto& entry : fs::directory_iterator(root / "usr/share/metainfo"))
        listings.push_back(entry.path());
    ASSERT_EQ(1u, listings.size());
    const NorvoTest::ChildResult r =
        NorvoTest::runProgram({"appstreamcli", "validate", "--no-net", listings[0]});
    EXPECT_TRUE(succeeded(r)) << r.out << r.err;
    const std::string xml = readText(listings[0]);
    std::string id = listings[0].filename().string();
    id.erase(id.size() - std::string(".metainfo.xml").size());
    EXPECT_TRUE(contains(xml, "<id>" + id + "</id>")) << "the file is named by the component's ID";
    EXPECT_TRUE(contains(xml, "<release version=\"" + kVersion + "\"")) << xml;
    EXPECT_TRUE(contains(xml, "<launchable type=\"desktop-id\">rocksplitter.desktop</launchable>")) << xml;
}

// A picture file as plain RGBA bytes, rows from the top (ImageMagick reads it).
std::string rgbaOf(const std::vector<std::string>& convert) {
    const NorvoTest::ChildResult r = NorvoTest::runProgram(convert);
    EXPECT_TRUE(succeeded(r)) << r.err;
    return r.out;
}

// Each size's icon is the build's drawing for that size, pixel for pixel; the scalable one is the
// full drawing, and drawn by an SVG renderer it is the 256-pixel icon but for the smoothing of edges.
TEST_F(UnpackedPackages, IconsAreTheGameDrawingAtEverySize) {
    const fs::path icons = root / "usr/share/icons/hicolor";
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string got =
            rgbaOf({"convert", (icons / name / "apps/rocksplitter.png").string(), "-depth", "8", "rgba:-"});
        std::unique_ptr<Norvo::Image> expected(renderIcon(size));
        ASSERT_EQ(size_t(size) * size * 4, got.size()) << "not " << name;
        for (int i = 0; i < size * size; ++i) {
            const Norvo::Pixel e = *expected->getPixel(i);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(got.data()) + 4 * i;
            ASSERT_TRUE(p[0] == e.r && p[3] == e.a) << name << " pixel " << i % size << "," << i / size;
        }
    }
    const fs::path svg = icons / "scalable/apps/rocksplitter.svg";
    EXPECT_EQ(iconSvg(), readText(svg));
    const fs::path drawn = fs::path(dir.path()) / "svg.png";
    const NorvoTest::ChildResult r =
        NorvoTest::runProgram({"rsvg-convert", "-w", "256", "-h", "256", "-o", drawn.string(), svg.string()});
    ASSERT_TRUE(succeeded(r)) << r.err;
    const std::string fromSvg = rgbaOf({"convert", drawn.string(), "-depth", "8", "rgba:-"});
    const std::string fromPng =
        rgbaOf({"convert", (icons / "256x256/apps/rocksplitter.png").string(), "-depth", "8", "rgba:-"});
    ASSERT_EQ(fromPng.size(), fromSvg.size());
    int differing = 0;
    for (size_t i = 0; i < fromPng.size(); ++i)
        differing +=
            std::abs(static_cast<unsigned char>(fromPng[i]) - static_cast<unsigned char>(fromSvg[i])) > 96;
    EXPECT_LT(differing, static_cast<int>(fromPng.size() / 200))
        << "bytes far apart between the SVG and the PNG";
}

// The CMake package and norvo.pc name no file of the machine that built them: dependencies come as
// imported targets and pkg-config modules found on the consumer's system.
TEST_F(UnpackedPackages, EngineFilesNameNothingOfTheBuildMachine) {
    std::vector<fs::path> files = {root / kLibDir / "pkgconfig/norvo.pc"};
    for (const auto& entry : fs::directory_iterator(root / kLibDir / "cmake/Norvo"))
        files.push_back(entry.path());
    for (const fs::path& file : files) {
        const std::string text = readText(file);
        for (const std::string& machine : {std::string(NORVO_SOURCE_DIR), std::string(NORVO_BINARY_DIR),
                                           std::string(".so"), std::string("/usr/include")})
            EXPECT_FALSE(contains(text, machine)) << file << " names " << machine;
    }
}

TEST_F(UnpackedPackages, ConsumerBuildsWithTheCMakePackage) {
    const fs::path build = fs::path(dir.path()) / "cmake-consumer";
    NorvoTest::ChildResult r = NorvoTest::runProgram(
        {NORVO_CMAKE, "-S", std::string(NORVO_SOURCE_DIR) + "/tests/install/consumer", "-B", build.string(),
         "-DCMAKE_PREFIX_PATH=" + (root / "usr").string(), std::string("-DCMAKE_CXX_COMPILER=") + NORVO_CXX});
    ASSERT_TRUE(succeeded(r)) << r.out << r.err;
    r = NorvoTest::runProgram({NORVO_CMAKE, "--build", build.string()});
    ASSERT_TRUE(succeeded(r)) << r.out << r.err;
    r = NorvoTest::runProgram({(build / "norvo_consumer").string()});
    EXPECT_TRUE(succeeded(r)) << r.err;
    EXPECT_EQ("consumer ok\n", r.out);
}

// norvo.pc finds its folders from its own place, with and without pkg-config's --define-prefix.
class PkgConfigConsumer : public UnpackedPackages, public ::testing::WithParamInterface<const char*> {};

TEST_P(PkgConfigConsumer, BuildsAndRuns) {
    const fs::path program = fs::path(dir.path()) / "pkg-config-consumer";
    const std::string command = "PKG_CONFIG_PATH='" + (root / kLibDir / "pkgconfig").string() +
                                "' && export PKG_CONFIG_PATH && '" + NORVO_CXX + "' -std=c++17 '" +
                                NORVO_SOURCE_DIR + "/tests/install/consumer/main.cpp' -o '" +
                                program.string() + "' $(pkg-config " + GetParam() + " --cflags --libs norvo)";
    NorvoTest::ChildResult r = NorvoTest::runProgram({"sh", "-c", command});
    ASSERT_TRUE(succeeded(r)) << command << "\n" << r.out << r.err;
    r = NorvoTest::runProgram({program.string()});
    EXPECT_TRUE(succeeded(r)) << r.err;
    EXPECT_EQ("consumer ok\n", r.out);
}

INSTANTIATE_TEST_SUITE_P(Modes, PkgConfigConsumer, ::testing::Values("", "--define-prefix"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string("DefinePrefix") : std::string("Plain");
                         });

TEST_F(UnpackedPackages, GameStartsOnItsTitleAndQuitsOnEscape) {
    playTitleAndQuit({(root / "usr/games/rocksplitter").string()}, dir.path());
}

// ---- The packages installed into a fresh Debian system --------------------------------------------

const std::string kSystemScript = std::string(NORVO_SOURCE_DIR) + "/scripts/debian-system.sh";

// Folders whose contents change with any use of the system, not with what a package leaves.
const char* const kChangingFolders[] = {"proc",    "dev",       "sys",     "run",         "tmp",
                                        "var/tmp", "var/cache", "var/log", "var/lib/apt", "var/lib/dpkg"};

// A minimal Debian 12 system of its own, unpacked from the cached image, with the packages in /debs.
class DebianSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("NORVO_DIST_DIR") == nullptr)
            GTEST_SKIP() << "NORVO_DIST_DIR is not set (test.sh sets it after ./package.sh linux)";
        if (geteuid() != 0) GTEST_SKIP() << "installing into a Debian system of its own needs root (chroot)";
        const NorvoTest::ChildResult image = NorvoTest::runProgram({kSystemScript, "image"});
        if (!succeeded(image)) GTEST_SKIP() << "no minimal Debian system could be made: " << image.err;
        // On disk, not in memory: a system with a compiler in it takes a gigabyte.
        const fs::path systems = fs::path(NORVO_BINARY_DIR) / "debian-systems";
        fs::create_directories(systems);
        std::string made = (systems / "XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&made[0]));
        home = made;
        root = home / "root";
        const NorvoTest::ChildResult unpacked =
            NorvoTest::runProgram({kSystemScript, "unpack", root.string()});
        ASSERT_TRUE(succeeded(unpacked)) << unpacked.err;
        fs::create_directories(root / "debs");
        for (const char* package : kPackages)
            fs::copy_file(debOf(package), root / "debs" / debOf(package).filename());
    }

    void TearDown() override {
        if (home.empty()) return;
        const NorvoTest::ChildResult r = NorvoTest::runProgram({kSystemScript, "remove", root.string()});
        EXPECT_TRUE(succeeded(r)) << r.err;
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Runs a command inside the system, as root; fails the test when it fails.
    NorvoTest::ChildResult inside(const std::vector<std::string>& command, bool mustSucceed = true) {
        std::vector<std::string> argv = {kSystemScript, "run", root.string()};
        argv.insert(argv.end(), command.begin(), command.end());
        NorvoTest::ChildResult r = NorvoTest::runProgram(argv);
        if (mustSucceed) {
            EXPECT_TRUE(succeeded(r)) << "in the system: " << command[0] << "\n" << r.out << r.err;
        }
        return r;
    }

    void aptGet(const std::vector<std::string>& args) {
        std::vector<std::string> command = {"apt-get", "-y", "-q", "--no-install-recommends"};
        command.insert(command.end(), args.begin(), args.end());
        inside(command);
    }

    std::string deb(const std::string& package) { return "/debs/" + debOf(package).filename().string(); }

    bool installed(const std::string& package) {
        return inside({"dpkg-query", "-W", "-f=${Status}", package}, false).out == "install ok installed";
    }

    // Every path in the system, but in the folders that any use changes.
    std::set<std::string> paths() {
        std::set<std::string> all;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
            const std::string path = fs::relative(it->path(), root).string();
            bool changing = path == "debs";
            for (const char* folder : kChangingFolders) changing = changing || path == folder;
            if (changing) {
                it.disable_recursion_pending();
                continue;
            }
            all.insert(path);
        }
        return all;
    }

    // The paths there are now that were not there before.
    std::vector<std::string> pathsAddedSince(const std::set<std::string>& before) {
        std::vector<std::string> added;
        for (const std::string& path : paths())
            if (before.count(path) == 0) added.push_back(path);
        return added;
    }

    // The game, started inside the system as an ordinary user, with the environment given.
    std::vector<std::string> gameCommand(const std::vector<std::string>& environment) {
        std::vector<std::string> argv = {kSystemScript, "run", root.string(), "env", "HOME=/nonexistent"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        for (const char* arg :
             {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/games/rocksplitter"})
            argv.push_back(arg);
        return argv;
    }

    // Without a display, with the terminal named or not, and with a display that nobody serves, the
    // game says so in one line and ends with status 1.
    void expectNoDisplayLine() {
        int unused = 240;
        while (!NorvoTest::displayFree(unused)) ++unused;
        const std::string display = ":" + std::to_string(unused);
        struct Case {
            std::vector<std::string> environment;
            std::string line;
        };
        const Case cases[] = {
            {{}, "rocksplitter: no display could be opened (DISPLAY is not set)\n"},
            {{"TERM=xterm"}, "rocksplitter: no display could be opened (DISPLAY is not set)\n"},
            {{"TERM=xterm", "DISPLAY=" + display},
             "rocksplitter: no display could be opened (DISPLAY=" + display + ")\n"},
        };
        for (const Case& c : cases) {
            const NorvoTest::ChildResult r = NorvoTest::runProgram(gameCommand(c.environment));
            EXPECT_EQ(1, NorvoTest::exitCode(r)) << r.err;
            EXPECT_EQ(c.line, r.err) << (c.environment.empty() ? "" : c.environment.back());
            EXPECT_EQ("", r.out);
        }
    }

    fs::path home;  // the system's root and the game's output
    fs::path root;
};

// apt-get install of the game package alone brings everything it needs: the game starts on its
// title and quits on Escape with the compatibility SDL, and again once classic SDL 1.2 has taken
// its place; with either, without a display, it says so in the same line (classic SDL would
// otherwise take the terminal). A purge then takes everything away again.
TEST_F(DebianSystem, GameInstalledAloneStartsWithEitherSdlAndGoesWithoutTrace) {
    const std::set<std::string> before = paths();
    ASSERT_EQ(1u, before.count("usr/bin/apt-get")) << "the system's files were not listed";
    aptGet({"install", deb("rocksplitter")});
    EXPECT_TRUE(installed("libsdl1.2-compat-shim"));
    EXPECT_FALSE(installed("libsdl1.2debian"));
    playTitleAndQuit(gameCommand({"DISPLAY"}), home.string());
    expectNoDisplayLine();

    aptGet({"install", "libsdl1.2debian"});
    EXPECT_TRUE(installed("rocksplitter"));
    EXPECT_FALSE(installed("libsdl1.2-compat-shim"));
    playTitleAndQuit(gameCommand({"DISPLAY"}), home.string());
    expectNoDisplayLine();

    aptGet({"purge", "--autoremove", "rocksplitter", "libsdl1.2debian"});
    EXPECT_FALSE(installed("rocksplitter"));
    EXPECT_EQ(std::vector<std::string>{}, pathsAddedSince(before)) << "left behind";
}

// Every package installed with apt-get: the game starts, the engine builds the consumer with its
// CMake package and with pkg-config, norvo-pak runs; purging them leaves the system as it was.
TEST_F(DebianSystem, EveryPackageWorksAndGoesWithoutTrace) {
    aptGet({"install", "cmake", "g++", "make"});
    const std::set<std::string> before = paths();
    ASSERT_EQ(1u, before.count("usr/bin/apt-get")) << "the system's files were not listed";
    aptGet({"install", deb("rocksplitter"), deb("libnorvo-dev"), deb("libnorvo-dev-bin")});
    playTitleAndQuit(gameCommand({"DISPLAY"}), home.string());
    fs::copy(fs::path(NORVO_SOURCE_DIR) / "tests/install/consumer", root / "consumer",
             fs::copy_options::recursive);
    inside({"cmake", "-S", "/consumer", "-B", "/consumer/build"});
    inside({"cmake", "--build", "/consumer/build"});
    EXPECT_EQ("consumer ok\n", inside({"/consumer/build/norvo_consumer"}).out);
    inside(
        {"sh", "-c",
         "c++ -std=c++17 /consumer/main.cpp -o /consumer/by-pkg-config $(pkg-config --cflags --libs norvo)"});
    EXPECT_EQ("consumer ok\n", inside({"/consumer/by-pkg-config"}).out);
    EXPECT_EQ("", inside({"sh", "-c", "norvo-pak --help >/dev/null"}).err);
    fs::remove_all(root / "consumer");

    aptGet({"purge", "--autoremove", "rocksplitter", "libnorvo-dev", "libnorvo-dev-bin"});
    for (const char* package : kPackages) EXPECT_FALSE(installed(package)) << package;
    EXPECT_EQ(std::vector<std::string>{}, pathsAddedSince(before)) << "left behind";
}

}  // namespace
