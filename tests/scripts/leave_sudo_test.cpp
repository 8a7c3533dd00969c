// Tests the scripts' start under sudo (scripts/common.sh, norvo_leave_sudo): a probe script in a
// throwaway tree is run as root with and without SUDO_USER and reports who built. Needs root (it acts
// as sudo would) and the system's "nobody" user; skipped otherwise. Depends on bash, runuser, GoogleTest.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Sources the real set-up, leaves sudo like run.sh does, then records who it runs as in build/.
const char* const kProbe =
    "#!/usr/bin/env bash\n"
    "set -euo pipefail\n"
    "source \"$(cd \"$(dirname \"${BASH_SOURCE[0]}\")\" && pwd)/scripts/common.sh\"\n"
    "norvo_leave_sudo \"$@\"\n"
    "mkdir -p \"$NORVO_ROOT/build\"\n"
    "echo \"$(id -un) $*\" > \"$NORVO_ROOT/build/who\"\n";

struct Case {
    const char* name;
    const char* sudoUser;  // "" for a plain run as root
    bool treeIsTheUsers;   // else root's, which the user cannot write to
    bool rootBuildDir;     // build/ left behind by an earlier run as root
    int status;
    const char* who;  // build/who afterwards, "" when the probe must stop before making it
};

const Case kCases[] = {
    {"SudoBuildsAsTheCaller", "nobody", true, false, 0, "nobody a b\n"},
    {"PlainRootStaysRoot", "", false, false, 0, "root a b\n"},
    {"TreeTheCallerCannotWrite", "nobody", false, false, 1, ""},
    {"BuildLeftByRoot", "nobody", true, true, 1, ""},
};

class LeaveSudo : public ::testing::TestWithParam<Case> {};

TEST_P(LeaveSudo, BuildsAsTheUserWhoRanSudoOrStopsWithOneLine) {
    const Case& c = GetParam();
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";

    NorvoTest::TempDir base;
    ASSERT_TRUE(base.create("norvo-sudo-"));
    ASSERT_EQ(0, chmod(base.path().c_str(), 0755));  // the user must reach the tree inside
    const fs::path tree = fs::path(base.path()) / "tree";
    fs::create_directories(tree / "scripts");
    fs::copy_file(fs::path(NORVO_SOURCE_DIR) / "scripts/common.sh", tree / "scripts/common.sh");
    std::ofstream(tree / "probe.sh") << kProbe;
    fs::permissions(tree / "probe.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    if (c.rootBuildDir) fs::create_directory(tree / "build");
    if (c.treeIsTheUsers) {
        for (const fs::path& p : {tree, tree / "scripts", tree / "scripts/common.sh", tree / "probe.sh"})
            ASSERT_EQ(0, chown(p.c_str(), nobody->pw_uid, nobody->pw_gid));
    }

    const std::string probe = (tree / "probe.sh").string();
    const std::string sudoUser = std::string("SUDO_USER=") + c.sudoUser;
    const NorvoTest::ChildResult run = NorvoTest::runInChild([&] {
        unsetenv("SUDO_USER");
        if (*c.sudoUser != '\0') putenv(const_cast<char*>(sudoUser.c_str()));
        execl(probe.c_str(), probe.c_str(), "a", "b", static_cast<char*>(nullptr));
        _exit(127);
    });

    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(c.status, WEXITSTATUS(run.status)) << run.err;
    std::ifstream whoFile(tree / "build/who");
    std::stringstream who;
    who << whoFile.rdbuf();
    EXPECT_EQ(c.who, who.str());
    if (c.status == 0) {
        struct stat st;
        ASSERT_EQ(0, stat((tree / "build/who").c_str(), &st));
        EXPECT_EQ(*c.sudoUser != '\0' ? nobody->pw_uid : 0u, st.st_uid);
        EXPECT_EQ("", run.err);
    } else {
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LeaveSudo, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
