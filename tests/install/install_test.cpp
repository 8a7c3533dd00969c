// Tests the installed package: installs this build tree into a temporary prefix, then configures,
// builds and runs a small consumer project that finds it with find_package(Norvo). Needs cmake.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, got);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const fs::path& p) {
    return "'" + p.string() + "'";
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
        char pattern[] = "/tmp/norvo-install-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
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

    CommandResult install = run(shellQuoted(cmake) + " --install " + shellQuoted(NORVO_BINARY_DIR) +
                                " --prefix " + shellQuoted(prefix));
    ASSERT_EQ(0, install.exitCode) << install.output;
    EXPECT_TRUE(fs::exists(prefix / "include/kestrelengine/encoding.h"));
    EXPECT_TRUE(fs::exists(prefix / "include/kestrelengine/thread.h"));

    // Build the consumer with the same compilers, and with the sanitizers when this tree uses them
    // (their run-time must be linked into any program that links the instrumented libraries).
    std::string configure = shellQuoted(cmake) + " -S " +
                            shellQuoted(fs::path(NORVO_SOURCE_DIR) / "tests/install/consumer") + " -B " +
                            shellQuoted(consumerBuild) + " -DCMAKE_PREFIX_PATH=" + shellQuoted(prefix);
    for (const char* var : {"CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"}) {
        std::string value = cacheValue(var);
        if (!value.empty()) configure += std::string(" -D") + var + "=" + shellQuoted(value);
    }
    std::string sanitize = cacheValue("NORVO_SANITIZE");
    if (!sanitize.empty()) {
        for (char& c : sanitize)
            if (c == ';') c = ',';
        configure += " '-DCMAKE_CXX_FLAGS=-fsanitize=" + sanitize + "'";
    }
    CommandResult configured = run(configure);
    ASSERT_EQ(0, configured.exitCode) << configure << "\n" << configured.output;

    CommandResult built = run(shellQuoted(cmake) + " --build " + shellQuoted(consumerBuild));
    ASSERT_EQ(0, built.exitCode) << built.output;

    CommandResult ran = run(shellQuoted(consumerBuild / "norvo_consumer"));
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_EQ("consumer ok\n", ran.output);
}

}  // namespace
