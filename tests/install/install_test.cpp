// Tests the installed package: installs this build tree into a temporary prefix, then configures,
// builds and runs a small consumer project that finds it with find_package(Norvo). Needs cmake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_platform.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program (no shell) and gives its exit status and everything it wrote.
CommandResult run(const std::vector<std::string>& argv) {
    const NorvoTest::ChildResult r = NorvoTest::runProgram(argv);
    return {NorvoTest::exitCode(r), r.out + r.err};
}

// One value of the build tree's CMake cache, or "" when absent.
std::string cacheValue(const std::string& name) {
    std::ifstream cache(fs::path(NORVO_BINARY_DIR) / "CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line)) {
        if (line.rfind(name + ":", 0) != 0) continue;
        size_t eq = line.find('=');
        return eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return "";
}

class InstalledPackage : public ::testing::Test {
protected:
    void SetUp() override {
        if (NORVO_CROSSCOMPILING) {
            GTEST_SKIP() << "a cross build installs a package for another system: configuring and "
                            "building its consumer needs that system's CMake and compiler";
        }
        std::string dir;
        ASSERT_TRUE(NorvoTest::makeTempDirectory("norvo-install-", dir));
        root = dir;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    fs::path root;
};

TEST_F(InstalledPackage, ConsumerFindsBuildsAndRuns) {
    std::string cmake = cacheValue("CMAKE_COMMAND");
    if (cmake.empty()) cmake = "cmake";
    const fs::path prefix = root / "prefix";
    const fs::path consumerBuild = root / "consumer-build";

    CommandResult install = run({cmake, "--install", NORVO_BINARY_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(0, install.exitCode) << install.output;
    EXPECT_TRUE(fs::exists(prefix / "include/kestrelengine/encoding.h"));
    EXPECT_TRUE(fs::exists(prefix / "include/kestrelengine/thread.h"));

    // Build the consumer with the same compilers, and with the sanitizers when this tree uses them
    // (their run-time must be linked into any program that links the instrumented libraries).
    std::vector<std::string> configure = {cmake,
                                          "-S",
                                          (fs::path(NORVO_SOURCE_DIR) / "tests/install/consumer").string(),
                                          "-B",
                                          consumerBuild.string(),
                                          "-DCMAKE_PREFIX_PATH=" + prefix.string()};
    for (const char* var : {"CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"}) {
        std::string value = cacheValue(var);
        if (!value.empty()) configure.push_back(std::string("-D") + var + "=" + value);
    }
    std::string sanitize = cacheValue("NORVO_SANITIZE");
    if (!sanitize.empty()) {
        for (char& c : sanitize)
            if (c == ';') c = ',';
        configure.push_back("-DCMAKE_CXX_FLAGS=-fsanitize=" + sanitize);
    }
    CommandResult configured = run(configure);
    ASSERT_EQ(0, configured.exitCode) << configured.output;

    CommandResult built = run({cmake, "--build", consumerBuild.string()});
    ASSERT_EQ(0, built.exitCode) << built.output;

    CommandResult ran = run({(consumerBuild / "norvo_consumer").string()});
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_EQ("consumer ok\n", ran.output);
}

}  // namespace
