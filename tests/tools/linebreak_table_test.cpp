// Tests of the line breaker's table generator: made again from Debian's unicode-data it gives the table
// checked in byte for byte, and it refuses a folder without Unicode's files. Depends on the built tool
// (NORVO_BINARY_DIR/tools/unicode/linebreak-table), the test platform layer and GoogleTest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"

namespace {

const std::string kTool = NORVO_BINARY_DIR "/tools/unicode/linebreak-table" NORVO_EXE_SUFFIX;
const std::string kTable = NORVO_SOURCE_DIR "/Kestrel-Engine-Graphics/src/font/text/linebreakproperties.cpp";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LineBreakTableTest : public testing::Test {
protected:
    void SetUp() override {
        // A helper of the building machine: a cross build has none.
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "generator not built: " << kTool;
        ASSERT_TRUE(tempDir.create("linebreak-table-"));
    }
    NorvoTest::TempDir tempDir;
};

TEST_F(LineBreakTableTest, MadeAgainFromUnicodeDataIsTheCheckedInTable) {
    const std::string out = tempDir.path() + "/table.cpp";
    const NorvoTest::ChildResult r = NorvoTest::runProgram({kTool, "/usr/share/unicode", out});
    ASSERT_EQ(NorvoTest::exitCode(r), 0) << r.err;
    const std::string made = readAll(out);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == readAll(kTable))
        << "the table is not what " << kTool << " makes from /usr/share/unicode: run it to make it again";
}

TEST_F(LineBreakTableTest, FolderWithoutUnicodeFilesIsRefusedInOneLine) {
    const NorvoTest::ChildResult r =
        NorvoTest::runProgram({kTool, tempDir.path(), tempDir.path() + "/t.cpp"});
    EXPECT_EQ(NorvoTest::exitCode(r), 1);
    EXPECT_EQ(r.err,
              "linebreak-table: cannot read " + tempDir.path() + "/extracted/DerivedGeneralCategory.txt\n");
    EXPECT_FALSE(std::filesystem::exists(tempDir.path() + "/t.cpp"));
}

}  // namespace
