// Tests the engine for Windows programmers, the SDK zip that ./package.sh windows makes, named by
// NORVO_WINDOWS_SDK_ZIP (skipped when it is not set: test.sh's Windows stage sets it). Unpacked
// with unzip, it holds its files; a program built against it with the MinGW-w64 cross compiler
// through find_package(Norvo) runs under Wine with nothing but SDL.dll beside it; the examples build
// from the SDK's own CMake project. Wine runs in the prefix the environment names (WINEPREFIX).
// Depends on unzip, cmake, the MinGW-w64 cross compiler, Wine and GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kSdkName = std::string("norvo-") + NORVO_VERSION + "-windows-x86_64-sdk";
const std::string kToolchain = std::string(NORVO_SOURCE_DIR) + "/cmake/toolchain-mingw-w64-x86_64.cmake";
const std::string kWine = std::string(NORVO_SOURCE_DIR) + "/scripts/wine64";

bool succeeded(const NorvoTest::ChildResult& r) {
    return NorvoTest::exitCode(r) == 0;
}

// What a Windows program wrote to a text-mode stream, with "\r\n" made "\n".
std::string unixLines(const std::string& text) {
    std::string result;
    for (char c : text)
        if (c != '\r') result += c;
    return result;
}

// The zip unpacked once for every test of the suite.
class WindowsSdk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* zip = std::getenv("NORVO_WINDOWS_SDK_ZIP");
        if (zip == nullptr || *zip == '\0') return;
        dir = new NorvoTest::TempDir;
        if (!dir->create("norvo-windows-sdk-")) return;
        unpacked = NorvoTest::runProgram({"unzip", "-q", zip, "-d", dir->path()});
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (std::getenv("NORVO_WINDOWS_SDK_ZIP") == nullptr)
            GTEST_SKIP() << "NORVO_WINDOWS_SDK_ZIP is not set (test.sh sets it after ./package.sh windows)";
        ASSERT_TRUE(dir != nullptr && !dir->path().empty()) << "no temporary folder";
        ASSERT_TRUE(succeeded(unpacked)) << unpacked.err;
        sdk = fs::path(dir->path()) / kSdkName;
        ASSERT_TRUE(fs::is_directory(sdk)) << "the zip holds no folder " << kSdkName;
    }

    // Configures and builds the CMake project in source with the cross toolchain against the SDK.
    void buildAgainstSdk(const fs::path& source, const fs::path& build) {
        NorvoTest::ChildResult r = NorvoTest::runProgram(
            {NORVO_CMAKE, "-S", source.string(), "-B", build.string(), "-DCMAKE_TOOLCHAIN_FILE=" + kToolchain,
             "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_FIND_ROOT_PATH=" + sdk.string()});
        ASSERT_TRUE(succeeded(r)) << r.out << r.err;
        r = NorvoTest::runProgram({NORVO_CMAKE, "--build", build.string(), "-j", "2"});
        ASSERT_TRUE(succeeded(r)) << r.out << r.err;
    }

    static NorvoTest::TempDir* dir;
    static NorvoTest::ChildResult unpacked;
    fs::path sdk;
};

NorvoTest::TempDir* WindowsSdk::dir = nullptr;
NorvoTest::ChildResult WindowsSdk::unpacked;

TEST_F(WindowsSdk, HoldsTheEngineWhatItLinksAndTheLicences) {
    for (const char* file : {"README.txt",
                             "LICENSE.txt",
                             "include/kestrelengine/font.h",
                             "include/kestrelengine/matrix",
                             "include/SDL/SDL.h",
                             "include/freetype2/ft2build.h",
                             "include/harfbuzz/hb-ft.h",
                             "include/fribidi/fribidi.h",
                             "include/png.h",
                             "include/zlib.h",
                             "lib/libnorvo_utils.a",
                             "lib/libnorvo_graphics.a",
                             "lib/libfreetype.a",
                             "lib/libharfbuzz.a",
                             "lib/libfribidi.a",
                             "lib/libpng16.a",
                             "lib/libz.a",
                             "lib/libSDL.dll.a",
                             "lib/libSDLmain.a",
                             "lib/norvo-utf8-code-page.o",
                             "lib/cmake/Norvo/NorvoConfig.cmake",
                             "lib/cmake/Norvo/NorvoConfigWindows.cmake",
                             "lib/cmake/Norvo/NorvoTargets.cmake",
                             "bin/SDL.dll",
                             "bin/norvo-pak.exe",
                             "examples/CMakeLists.txt",
                             "examples/hello_text.cpp",
                             "examples/truetype_text.cpp",
                             "examples/archive_tour.cpp",
                             "examples/console_channels.cpp",
                             "licenses/SDL-1.2-LGPL-2.1.txt",
                             "licenses/freetype-FTL.txt",
                             "licenses/libpng-LICENSE.txt",
                             "licenses/zlib-LICENSE.txt",
                             "licenses/harfbuzz-COPYING.txt",
                             "licenses/harfbuzz-copyright.txt",
                             "licenses/fribidi-COPYING.txt",
                             "licenses/fribidi-copyright.txt"})
        EXPECT_TRUE(fs::exists(sdk / file)) << file;
    // Nothing of the machine that built it: the package finds everything from its own place.
    for (const auto& entry : fs::recursive_directory_iterator(sdk / "lib/cmake/Norvo")) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(std::string::npos, text.str().find(NORVO_SOURCE_DIR)) << entry.path();
    }
}

TEST_F(WindowsSdk, ArchiveToolRunsUnderWine) {
    const NorvoTest::ChildResult r =
        NorvoTest::runProgram({kWine, (sdk / "bin/norvo-pak.exe").string(), "--help"});
    EXPECT_TRUE(succeeded(r)) << r.err;
    EXPECT_NE(std::string::npos, unixLines(r.out).find("extract")) << r.out;
}

// The program of the installed-package test, built with the cross compiler against the SDK, runs
// under Wine with SDL.dll beside it (a missing DLL would end it with status 53 before main).
TEST_F(WindowsSdk, ConsumerBuildsWithTheCMakePackageAndRunsUnderWine) {
    const fs::path build = fs::path(dir->path()) / "consumer";
    buildAgainstSdk(fs::path(NORVO_SOURCE_DIR) / "tests/install/consumer", build);
    ASSERT_TRUE(fs::exists(build / "SDL.dll"));
    const NorvoTest::ChildResult r = NorvoTest::runProgram({kWine, (build / "norvo_consumer.exe").string()});
    EXPECT_TRUE(succeeded(r)) << r.err;
    EXPECT_EQ("consumer ok\n", unixLines(r.out));
}

// The examples' own project builds all four; the console one runs to its last line.
TEST_F(WindowsSdk, ExamplesBuildFromTheirProject) {
    const fs::path build = fs::path(dir->path()) / "examples";
    buildAgainstSdk(sdk / "examples", build);
    for (const char* program :
         {"hello_text.exe", "truetype_text.exe", "archive_tour.exe", "console_channels.exe", "SDL.dll"})
        EXPECT_TRUE(fs::exists(build / program)) << program;
    const NorvoTest::ChildResult r =
        NorvoTest::runProgram({kWine, (build / "console_channels.exe").string()});
    EXPECT_TRUE(succeeded(r)) << r.err;
    const std::string out = unixLines(r.out);
    EXPECT_EQ(0u, out.rfind("startup: printed at once\n", 0)) << out;
    EXPECT_NE(std::string::npos, out.find("\nboth workers joined\n")) << out;
}

}  // namespace
