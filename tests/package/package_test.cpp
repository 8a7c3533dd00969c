// Tests the Debian packages that ./package.sh linux leaves in the folder named by NORVO_DIST_DIR
// (skipped when it is not set): unpacked with dpkg-deb -x, no root rights needed, the engine package
// builds and runs a consumer with CMake and with pkg-config, and the game package starts on a virtual
// display, shows its title and quits on Escape. Depends on dpkg-deb, cmake, pkg-config, ImageMagick,
// Xvfb, xdotool, the game's pictures and icon, and GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool succeeded(const NorvoTest::ChildResult& r) {
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

// Both packages unpacked into a fresh root.
class UnpackedPackages : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dist = std::getenv("NORVO_DIST_DIR");
        if (dist == nullptr)
            GTEST_SKIP() << "NORVO_DIST_DIR is not set (test.sh sets it after ./package.sh linux)";
        game = fs::path(dist) / ("rocksplitter_" + kVersion + "_amd64.deb");
        dev = fs::path(dist) / ("libnorvo-dev_" + kVersion + "_amd64.deb");
        ASSERT_TRUE(dir.create("norvo-package-"));
        root = fs::path(dir.path()) / "root";
        for (const fs::path& deb : {game, dev}) {
            ASSERT_TRUE(fs::exists(deb)) << deb;
            const NorvoTest::ChildResult r =
                NorvoTest::runProgram({"dpkg-deb", "-x", deb.string(), root.string()});
            ASSERT_TRUE(succeeded(r)) << r.err;
        }
    }

    std::string field(const fs::path& deb, const std::string& name) {
        const NorvoTest::ChildResult r = NorvoTest::runProgram({"dpkg-deb", "-f", deb.string(), name});
        return r.out.empty() ? "" : r.out.substr(0, r.out.size() - 1);
    }

    NorvoTest::TempDir dir;
    fs::path root;
    fs::path game;
    fs::path dev;
};

TEST_F(UnpackedPackages, HoldTheirFilesUnderTheirNames) {
    EXPECT_EQ("rocksplitter", field(game, "Package"));
    EXPECT_EQ("libnorvo-dev", field(dev, "Package"));
    for (const fs::path& deb : {game, dev}) {
        EXPECT_EQ(kVersion, field(deb, "Version"));
        EXPECT_EQ("amd64", field(deb, "Architecture"));
    }
    EXPECT_NE(std::string::npos, field(game, "Depends").find("libsdl1.2")) << field(game, "Depends");

    for (const char* file :
         {"usr/games/rocksplitter", "usr/share/applications/rocksplitter.desktop",
          "usr/share/icons/hicolor/128x128/apps/rocksplitter.png", "usr/include/kestrelengine/font.h",
          "usr/include/kestrelengine/matrix", "usr/lib/libnorvo_utils.a", "usr/lib/libnorvo_graphics.a",
          "usr/lib/cmake/Norvo/NorvoConfig.cmake", "usr/lib/pkgconfig/norvo.pc", "usr/bin/norvo-pak",
          "usr/share/doc/libnorvo-dev/examples/hello_text.cpp"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    const std::string desktop = readText(root / "usr/share/applications/rocksplitter.desktop");
    EXPECT_NE(std::string::npos, desktop.find("\nExec=/usr/games/rocksplitter\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("\nIcon=rocksplitter\n")) << desktop;
}

// The icon is the build's drawing of the title picture, pixel for pixel (ImageMagick reads the PNG
// back as plain RGBA bytes, rows from the top).
TEST_F(UnpackedPackages, IconIsTheTitlePicture) {
    const NorvoTest::ChildResult r = NorvoTest::runProgram(
        {"convert", (root / "usr/share/icons/hicolor/128x128/apps/rocksplitter.png").string(), "-depth", "8",
         "rgba:-"});
    ASSERT_TRUE(succeeded(r)) << r.err;
    std::unique_ptr<Norvo::Image> expected(renderTitleIcon(128));
    ASSERT_EQ(size_t(128 * 128 * 4), r.out.size()) << "not 128 by 128";
    for (int i = 0; i < 128 * 128; ++i) {
        const Norvo::Pixel e = *expected->getPixel(i);
        const unsigned char* got = reinterpret_cast<const unsigned char*>(r.out.data()) + 4 * i;
        ASSERT_TRUE(got[0] == e.r && got[1] == e.g && got[2] == e.b && got[3] == e.a)
            << "pixel " << i % 128 << "," << i / 128 << ": red " << int(got[0]) << " for " << int(e.r);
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

// norvo.pc finds its prefix from its own place, and so does pkg-config's --define-prefix.
class PkgConfigConsumer : public UnpackedPackages, public ::testing::WithParamInterface<const char*> {};

TEST_P(PkgConfigConsumer, BuildsAndRuns) {
    const fs::path program = fs::path(dir.path()) / "pkg-config-consumer";
    const std::string command = "PKG_CONFIG_PATH='" + (root / "usr/lib/pkgconfig").string() +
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

TEST_F(UnpackedPackages, GameStartsOnItsTitleAndQuitsOnEscape) {
    NorvoTest::VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "could not start a private Xvfb";
    const std::string err = dir.path() + "/game-err.txt";
    pid_t program = NorvoTest::startProgram({(root / "usr/games/rocksplitter").string()}, display.display(),
                                            "/dev/null", err);
    NorvoTest::Screen screen;
    const bool shown = display.waitForScreen(program, 15000, showsTitle, &screen);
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

}  // namespace
