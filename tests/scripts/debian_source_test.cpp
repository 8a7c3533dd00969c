// Tests the helper that builds libraries from Debian's source packages (scripts/debian-source.sh): the
// order versions are tried in, the fall-back when a mirror lacks a source, the version-keyed folder
// built once, and its one-line refusals. apt-cache and apt-get are stand-ins on the PATH (a real
// mirror cannot be made to lack a source); everything else is the real script under bash.
// Depends on bash, GoogleTest and the test platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// apt-cache showsrc PACKAGE: the versions listed in $FAKE_APT/versions/PACKAGE, in that file's order.
const char* const kFakeAptCache =
    "#!/bin/sh\n"
    "[ \"$1\" = showsrc ] || exit 1\n"
    "[ -f \"$FAKE_APT/versions/$2\" ] || exit 0\n"
    "sed 's/^/Version: /' \"$FAKE_APT/versions/$2\"\n";

// apt-get source -qq PACKAGE=VERSION: notes the request; refuses what $FAKE_APT/missing lists, as a
// mirror without that source does; else unpacks a tree named for the package.
const char* const kFakeAptGet =
    "#!/bin/sh\n"
    "want=\"$3\"\n"
    "echo \"$want\" >>\"$FAKE_APT/fetched\"\n"
    "if grep -qx \"$want\" \"$FAKE_APT/missing\" 2>/dev/null; then\n"
    "  echo \"E: Failed to fetch $want: 404  Not Found\" >&2; exit 100\n"
    "fi\n"
    "mkdir -p \"${want%%=*}-src\" && echo \"${want#*=}\" >\"${want%%=*}-src/version\"\n";

// Sources the real helpers, keeps apt's sources as they are, and runs the shell command it is given.
// The builds write what they were given where the row's FILE says a build is complete.
const char* const kProbe =
    "#!/usr/bin/env bash\n"
    "set -uo pipefail\n"
    "source \"$NORVO_SOURCE_DIR/scripts/common.sh\"\n"
    "source \"$NORVO_ROOT/scripts/apt-sources.sh\"\n"
    "source \"$NORVO_ROOT/scripts/debian-source.sh\"\n"
    "norvo_enable_deb_src() { return 1; }\n"
    "norvo_apt_update() { return 0; }\n"
    "fake_build() {\n"
    "  mkdir -p \"$2/lib\" &&\n"
    "    echo \"$(cat \"$1/version\") $4 [${NORVO_DEP_PREFIXES:-}] ${NORVO_DEP_TOOLCHAIN:-}\" "
    ">\"$2/lib/built\"\n"
    "}\n"
    "broken_build() { mkdir -p \"$2\"; echo failed >\"$3/make.log\"; return 1; }\n"
    "eval \"$1\"\n";

struct Case {
    const char* name;
    std::vector<std::string> versions;  // what apt-cache lists for "lib", in its order
    std::vector<std::string> missing;   // what the mirror lacks
    const char* built;                  // a folder under DEPS with a complete build before the run, or ""
    const char* build;                  // the build function
    const char* version;                // the version it builds, or ""
    int status;
    const char* out;      // with DEPS for the folder
    const char* err;      // the same
    const char* fetched;  // what apt-get source was asked for, one a line
};

const Case kCases[] = {
    {"NewestFirstInDebianOrder",
     {"1.2-1", "1.10-1"},
     {},
     "",
     "fake_build",
     "1.10-1",
     0,
     "DEPS/lib-1.10-1\n",
     "Building lib (1.10-1) for tests in DEPS/src/lib-1.10-1\n",
     "lib=1.10-1\n"},
    {"FallsBackWhenTheMirrorLacksTheNewest",
     {"1.10-1", "1.2-1"},
     {"lib=1.10-1"},
     "",
     "fake_build",
     "1.2-1",
     0,
     "DEPS/lib-1.2-1\n",
     "Building lib (1.2-1) for tests in DEPS/src/lib-1.2-1\n",
     "lib=1.10-1\nlib=1.2-1\n"},
    {"BuiltOnceThenReused",
     {"1.10-1", "1.2-1"},
     {},
     "lib-1.10-1",
     "fake_build",
     "",
     0,
     "DEPS/lib-1.10-1\n",
     "",
     ""},
    {"EpochLeftOutOfTheFolder",
     {"2:1.0-1"},
     {},
     "",
     "fake_build",
     "2:1.0-1",
     0,
     "DEPS/lib-1.0-1\n",
     "Building lib (2:1.0-1) for tests in DEPS/src/lib-1.0-1\n",
     "lib=2:1.0-1\n"},
    {"NoSourceKnownTakesAnEarlierBuild",
     {},
     {},
     "lib-0.9-1",
     "fake_build",
     "",
     0,
     "DEPS/lib-0.9-1\n",
     "",
     ""},
    {"NoSourceKnownNorBuilt",
     {},
     {},
     "",
     "fake_build",
     "",
     1,
     "",
     "Test build: cannot get the source of lib (apt-get source lib: apt knows no such source package)\n",
     ""},
    {"NoVersionCanBeFetched",
     {"1.0-1"},
     {"lib=1.0-1"},
     "",
     "fake_build",
     "",
     1,
     "",
     "Test build: cannot get the source of lib (apt-get source lib failed: E: Failed to fetch lib=1.0-1: 404 "
     " "
     "Not Found)\n",
     "lib=1.0-1\n"},
    {"FailedBuildLeavesNoPrefix",
     {"1.0-1"},
     {},
     "",
     "broken_build",
     "",
     1,
     "",
     "Building lib (1.0-1) for tests in DEPS/src/lib-1.0-1\n"
     "Test build: building lib failed; see the logs in DEPS/src/lib-1.0-1\n",
     "lib=1.0-1\n"},
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withDeps(std::string text, const std::string& deps) {
    for (size_t at = text.find("DEPS"); at != std::string::npos; at = text.find("DEPS", at + deps.size()))
        text.replace(at, 4, deps);
    return text;
}

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
    std::ofstream(path) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all);
}

class DebianSource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.create("norvo-debsrc-"));
        fake = fs::path(base.path()) / "apt";
        deps = fs::path(base.path()) / "deps";
        fs::create_directories(fake / "bin");
        fs::create_directories(fake / "versions");
        writeFile(fake / "bin/apt-cache", kFakeAptCache, true);
        writeFile(fake / "bin/apt-get", kFakeAptGet, true);
        writeFile(fake / "probe.sh", kProbe, true);
    }

    // Runs the shell command in the probe, with DEPS in it standing for the libraries' folder.
    NorvoTest::ChildResult probe(const std::string& command) {
        const char* path = std::getenv("PATH");
        return NorvoTest::runProgram({(fake / "probe.sh").string(), withDeps(command, deps.string())},
                                     {{"PATH", (fake / "bin").string() + ":" + (path ? path : "")},
                                      {"FAKE_APT", fake.string()},
                                      {"NORVO_SOURCE_DIR", NORVO_SOURCE_DIR}});
    }

    NorvoTest::TempDir base;
    fs::path fake, deps;
};

class DebianSourceCase : public DebianSource, public ::testing::WithParamInterface<Case> {};

TEST_P(DebianSourceCase, BuildsTheNewestSourceItCanGetOnceIntoItsVersionsFolder) {
    const Case& c = GetParam();
    std::string versions;
    for (const std::string& v : c.versions) versions += v + "\n";
    if (!c.versions.empty()) writeFile(fake / "versions/lib", versions);
    std::string missing;
    for (const std::string& m : c.missing) missing += m + "\n";
    writeFile(fake / "missing", missing);
    if (*c.built != '\0') {
        fs::create_directories(deps / c.built / "lib");
        writeFile(deps / c.built / "lib/built", "earlier\n");
    }

    const NorvoTest::ChildResult run =
        probe(std::string("norvo_source_dep 'Test build' 'for tests' DEPS lib lib lib/built ") + c.build);

    EXPECT_EQ(NorvoTest::exitCode(run), c.status) << run.err;
    EXPECT_EQ(run.out, withDeps(c.out, deps.string()));
    EXPECT_EQ(run.err, withDeps(c.err, deps.string()));
    EXPECT_EQ(readAll(fake / "fetched"), c.fetched);
    if (*c.version != '\0') {
        // Built from the source of the version it names; that source is gone once the build is in.
        const fs::path prefix = run.out.substr(0, run.out.size() - 1);
        EXPECT_EQ(readAll(prefix / "lib/built"), std::string(c.version) + " " + c.version + " [] \n");
        EXPECT_FALSE(fs::exists(deps / "src" / prefix.filename()));
    }
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists(deps / "lib-1.0-1")) << "a failed build leaves no prefix";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebianSourceCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A platform's rows are built in their order, each seeing the prefixes before it, and each prefix is
// exported in its row's variable.
TEST_F(DebianSource, RowsBuildInOrderOnTheRowsBeforeThem) {
    writeFile(fake / "versions/zlib", "1:1.3-1\n");
    writeFile(fake / "versions/libpng", "1.6-2\n");
    const NorvoTest::ChildResult run = probe(
        "norvo_source_deps 'Test build' 'for tests' DEPS /tool.cmake 'ZLIB_PREFIX zlib zlib lib/built "
        "fake_build' "
        "'PNG_PREFIX libpng libpng lib/built fake_build' && echo \"$ZLIB_PREFIX $PNG_PREFIX\" && "
        "cat \"$PNG_PREFIX/lib/built\"");
    ASSERT_EQ(NorvoTest::exitCode(run), 0) << run.err;
    const std::string zlib = (deps / "zlib-1.3-1").string(), png = (deps / "libpng-1.6-2").string();
    EXPECT_EQ(run.out, zlib + " " + png + "\n1.6-2 1.6-2 [" + zlib + "] /tool.cmake\n");
}

}  // namespace
