// Tests of the norvo-pak tool: a tree goes through create, list, cat and extract byte for byte,
// entries that climb out of the destination, that the system cannot write as they are, or that land
// on an earlier entry's file are refused, names are printed escaped, errors give one line and a
// failing status, deep names cost little memory. Depends on the built tool
// (NORVO_BINARY_DIR/tools/norvo-pak), the test platform layer (running it, its peak memory) and
// GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "test_support.h"

namespace {

const std::string kTool = NORVO_BINARY_DIR "/tools/norvo-pak" NORVO_EXE_SUFFIX;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// One archive record written byte by byte (zero-padded 512-byte name, little-endian length, data).
std::string record(const std::string& name, const std::string& data) {
    std::string r(516, '\0');
    r.replace(0, name.size(), name);
    for (int i = 0; i < 4; ++i) r[512 + i] = char((data.size() >> (8 * i)) & 0xff);
    return r + data;
}

class NorvoPakTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.create("norvo-pak-"));
        dir = tempDir.path();
        // The test target depends on the tool whenever the tools are part of the build.
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "tools not built: " << kTool;
    }

    // Runs the tool in the test's folder with the space-separated arguments; its output is taken
    // byte for byte (the tool writes binary standard streams on every platform).
    Result run(const std::string& args) const {
        std::vector<std::string> argv;
        std::istringstream words(args);
        for (std::string word; words >> word;) argv.push_back(word);
        return runWith(argv);
    }
    // The same with the arguments as given, spaces and control characters included.
    Result runWith(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        const NorvoTest::ChildResult r = NorvoTest::runProgram(argv, {}, dir);
        return {NorvoTest::exitCode(r), r.out, r.err};
    }

    // The tool's peak resident memory in KiB, run in the test's folder with its output dropped
    // (programPeakMemoryKiB).
    long peakKiB(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return NorvoTest::programPeakMemoryKiB(argv, dir);
    }

    // A name in the test's folder; names are UTF-8, as the tool takes them (the standard library
    // would read a plain string in some other encoding on Windows).
    std::filesystem::path inDir(const std::string& name) const {
        return std::filesystem::u8path(dir) / std::filesystem::u8path(name);
    }
    void write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path p = inDir(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(inDir(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(inDir(name)); }

    NorvoTest::TempDir tempDir;
    std::string dir;
};

TEST_F(NorvoPakTest, CreateListCatExtractRoundTripATree) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    std::string large;
    for (int i = 0; i < 100000; ++i) large += char('a' + i % 23);
    const std::pair<std::string, std::string> files[] = {
        {"tree/a.txt", "hello\r\n"},      {"tree/empty.txt", ""}, {"tree/sub/b.bin", binary},
        {"tree/sub/deeper/c.dat", large}, {"solo.dat", "solo"},
    };
    for (const auto& f : files) write(f.first, f.second);
    write("tree/.hidden", "skipped");

    Result created = run("create out.pak tree ./solo.dat");
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err, "");

    Result listed = run("list out.pak");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "solo.dat\t4\ntree/a.txt\t7\ntree/empty.txt\t0\ntree/sub/b.bin\t256\ntree/sub/deeper/"
              "c.dat\t100000\n");

    for (const auto& f : files) {
        Result shown = run("cat out.pak " + f.first);
        EXPECT_EQ(shown.status, 0) << f.first;
        EXPECT_TRUE(shown.out == f.second) << f.first;
    }

    Result extracted = run("extract out.pak restored/here");
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    for (const auto& f : files) {
        EXPECT_TRUE(exists("restored/here/" + f.first)) << f.first;
        EXPECT_TRUE(read("restored/here/" + f.first) == f.second) << f.first;
    }
    EXPECT_FALSE(exists("restored/here/tree/.hidden"));
}

TEST_F(NorvoPakTest, ExtractRefusesNamesThatClimbOutAndKeepsTheRest) {
    write("work/evil.pak", record("../evil1.txt", "x") + record("good.txt", "fine") +
                               record("ok/../../evil2.txt", "x") + record("/tmp-evil3.txt", "x") +
                               record("a\\..\\..\\evil4.txt", "x") + record("..", "x") +
                               record("sub/also-good.txt", "fine too"));
    Result r = run("extract work/evil.pak work/dest");
    EXPECT_EQ(r.status, 1);
    for (const char* name : {"'../evil1.txt'", "'ok/../../evil2.txt'", "'/tmp-evil3.txt'",
                             "'a\\\\..\\\\..\\\\evil4.txt'", "'..'"}) {
        EXPECT_NE(r.err.find(std::string("refused entry ") + name), std::string::npos) << name << "\n"
                                                                                       << r.err;
    }
    EXPECT_EQ(read("work/dest/good.txt"), "fine");
    EXPECT_EQ(read("work/dest/sub/also-good.txt"), "fine too");
    for (const char* escaped :
         {"work/evil1.txt", "evil2.txt", "work/evil2.txt", "/tmp-evil3.txt", "evil4.txt", "work/evil4.txt"}) {
        EXPECT_FALSE(std::filesystem::exists(escaped[0] == '/' ? std::string(escaped) : dir + "/" + escaped))
            << escaped;
    }
}

// Names that Windows cannot write as they are: it opens device names (in any folder, with any
// extension, in any letter case) as devices, drops a trailing dot or space, reads ':' as a stream of
// another file, and stops paths at 259 characters. A Windows build refuses them, one line each, and
// extracts the rest; elsewhere they are ordinary names and are all extracted.
TEST_F(NorvoPakTest, ExtractRefusesNamesThisSystemCannotWriteAndKeepsTheRest) {
    const std::string device = "' is a device name on Windows";
    const std::string trimmed = "' ends in a dot or a space, which Windows drops from a name";
    const std::string reserved = "' holds a character Windows does not allow in a name (< > : \" | ? *)";
    const std::string longFolder = std::string(60, 'd');
    const std::string longName = longFolder + "/" + longFolder + "/" + longFolder + "/" + longFolder + "/" +
                                 longFolder + "/" + longFolder + "/long.txt";
    struct Name {
        std::string stored;
        std::string windowsReason;  // how a Windows build refuses it (a prefix); "" when it does not
    };
    const Name names[] = {
        {"nul.txt", "'nul.txt" + device},
        {"levels/aux.dat", "'aux.dat" + device},
        {"CON", "'CON" + device},
        {"Com1.log", "'Com1.log" + device},
        {"lpt9", "'lpt9" + device},
        {"deep/LpT3.x.y/f.txt", "'LpT3.x.y" + device},
        {"prn .txt", "'prn .txt" + device},
        {"conin$", "'conin$" + device},
        {"x. ", "'x. " + trimmed},
        {"dir./f.txt", "'dir." + trimmed},
        {"space /f.txt", "'space " + trimmed},
        {"a:b.txt", "'a:b.txt" + reserved},
        {"what?.txt", "'what?.txt" + reserved},
        {longName, "its path would be "},
        {"console.txt", ""},
        {"nul_file", ""},
        {"com10.txt", ""},
        {"auxiliary/lpt.txt", ""},
        {"a.b.c", ""},
    };
    std::string archive;
    for (const Name& n : names) archive += record(n.stored, "data of " + n.stored);
    write("odd.pak", archive);

    const bool windows = NorvoTest::windowsFileNames();
    Result r = run("extract odd.pak out");
    int refused = 0;
    for (const Name& n : names) {
        const bool refuse = windows && !n.windowsReason.empty();
        refused += refuse;
        const std::string line = "norvo-pak: refused entry '" + n.stored + "': " + n.windowsReason;
        EXPECT_EQ(r.err.find(line) != std::string::npos, refuse) << n.stored << "\n" << r.err;
        if (!refuse) {
            EXPECT_EQ(read("out/" + n.stored), "data of " + n.stored) << n.stored;
        }
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), refused) << r.err;
    EXPECT_EQ(r.status, refused > 0 ? 1 : 0);
    // Nothing was written in their stead: the folder holds the extracted names alone.
    std::set<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inDir("out"))) {
        if (entry.is_regular_file())
            made.insert(entry.path().lexically_relative(inDir("out")).generic_u8string());
    }
    EXPECT_EQ(made.size(), std::size(names) - refused);
}

// Names that are different in the archive but lead to one file: alike once normalised on every
// system, and alike in all but letter case where the file system ignores case (Windows; some
// POSIX file systems). The first is extracted; each later one is refused, naming the first.
TEST_F(NorvoPakTest, ExtractRefusesEntriesThatLandOnTheSameFileAsAnEarlierOne) {
    write("probe/case.txt", "");
    const bool ignoresCase = exists("probe/CASE.TXT");
    // Extracted in name order: './a/b.txt' comes first.
    write("same.pak", record("a/b.txt", "3") + record("a\\b.txt", "4") + record("./a/b.txt", "1") +
                          record("a//b.txt", "2") + record("Case.txt", "upper") +
                          record("case.txt", "lower"));
    Result r = run("extract same.pak out");
    EXPECT_EQ(r.status, 1);
    std::string expected =
        "norvo-pak: refused entry 'a//b.txt': it would land on the same file as './a/b.txt'\n"
        "norvo-pak: refused entry 'a/b.txt': it would land on the same file as './a/b.txt'\n"
        "norvo-pak: refused entry 'a\\\\b.txt': it would land on the same file as './a/b.txt'\n";
    if (ignoresCase)
        expected += "norvo-pak: refused entry 'case.txt': it would land on the same file as 'Case.txt'\n";
    EXPECT_EQ(r.err, expected);
    // The archive looks every spelling up in its normalised form, 'a/b.txt'.
    EXPECT_EQ(read("out/a/b.txt"), "3");
    EXPECT_EQ(read("out/Case.txt"), "upper");
    if (!ignoresCase) {
        EXPECT_EQ(read("out/case.txt"), "lower");
    }
}

// A link already in the destination, to a file or a folder outside it: an entry whose path goes
// through it is refused with one line, and nothing outside is written; the other entries are
// extracted. The links are made the way the system under test allows; a kind it cannot make here is
// skipped with the reason.
struct DestinationLink {
    const char* name;
    NorvoTest::LinkKind kind;
    const char* entry;  // the entry whose path goes through the link dest/evil
};

const DestinationLink kDestinationLinks[] = {
    {"FileSymbolicLink", NorvoTest::LinkKind::FileSymbolic, "evil"},
    {"FolderSymbolicLink", NorvoTest::LinkKind::FolderSymbolic, "evil/planted.txt"},
    {"Junction", NorvoTest::LinkKind::Junction, "evil/planted.txt"},
    {"WineHostFolderLink", NorvoTest::LinkKind::HostFolderSymbolic, "evil/planted.txt"},
};

void PrintTo(const DestinationLink& c, std::ostream* os) {
    *os << c.name;
}

class NorvoPakDestinationLinkTest : public NorvoPakTest,
                                    public ::testing::WithParamInterface<DestinationLink> {};

TEST_P(NorvoPakDestinationLinkTest, ExtractNeverWritesThroughALinkInTheDestination) {
    write("victim.txt", "outside");
    write("outside/keep.txt", "outside too");
    std::filesystem::create_directories(inDir("dest"));
    const bool toFolder = std::string(GetParam().entry) != "evil";
    std::string why;
    if (!NorvoTest::makeLink(GetParam().kind, dir + (toFolder ? "/outside" : "/victim.txt"),
                             dir + "/dest/evil", why))
        GTEST_SKIP() << why;
    write("links.pak", record(GetParam().entry, "planted") + record("good.txt", "fine"));

    Result r = run("extract links.pak dest");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo-pak: refused entry '" + std::string(GetParam().entry) +
                         "': it would be written through the link 'dest/evil'\n");
    EXPECT_EQ(read("dest/good.txt"), "fine");
    EXPECT_EQ(read("victim.txt"), "outside");
    EXPECT_FALSE(exists("outside/planted.txt"));
    EXPECT_EQ(read("outside/keep.txt"), "outside too");
    EXPECT_TRUE(NorvoTest::removeLink(GetParam().kind, dir + "/dest/evil"));
}

INSTANTIATE_TEST_SUITE_P(Links, NorvoPakDestinationLinkTest, ::testing::ValuesIn(kDestinationLinks),
                         [](const ::testing::TestParamInfo<DestinationLink>& info) {
                             return info.param.name;
                         });

// The links of kDestinationLinks that lead to a folder: all but the first.
class NorvoPakFolderLinkTest : public NorvoPakTest, public ::testing::WithParamInterface<DestinationLink> {};

// Links to the folder being packed: followed, they would pack the tree inside itself without end.
// Each is left out with one line, as a recursive copy does, and the rest is packed.
TEST_P(NorvoPakFolderLinkTest, CreateLeavesOutLinksToFoldersAndSaysSo) {
    write("tree/a.txt", "a");
    std::string why;
    for (const char* link : {"/tree/loop", "/tree/loop2"}) {
        if (!NorvoTest::makeLink(GetParam().kind, dir + "/tree", dir + link, why)) GTEST_SKIP() << why;
    }
    Result created = run("create out.pak tree");
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err,
              "norvo-pak: left out 'tree/loop': a link to a folder\n"
              "norvo-pak: left out 'tree/loop2': a link to a folder\n");
    EXPECT_EQ(run("list out.pak").out, "tree/a.txt\t1\n");
    for (const char* link : {"/tree/loop", "/tree/loop2"})
        EXPECT_TRUE(NorvoTest::removeLink(GetParam().kind, dir + link));
}

INSTANTIATE_TEST_SUITE_P(Links, NorvoPakFolderLinkTest,
                         ::testing::ValuesIn(kDestinationLinks + 1, std::end(kDestinationLinks)),
                         [](const ::testing::TestParamInfo<DestinationLink>& info) {
                             return info.param.name;
                         });

// An archive that does not fit on the disk is not passed as good: status 1, one line, and no cut
// archive left behind.
TEST_F(NorvoPakTest, CreateOnAFullDiskFailsAndLeavesNoArchive) {
    NorvoTest::SmallDisk disk;
    std::string why;
    if (!disk.mount(dir + "/small", 64, why)) GTEST_SKIP() << why;
    for (int i = 0; i < 4; ++i)
        write("tree/file" + std::to_string(i) + ".bin", std::string(30000, char('a' + i)));

    Result r = run("create small/out.pak tree");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "norvo-pak: cannot write archive 'small/out.pak' whole (is the disk full?); removed it\n");
    EXPECT_FALSE(exists("small/out.pak"));
}

// Names are printed escaped so that every entry is one line of the listing and every error one
// line; cat still takes the name as stored, and extract refuses control characters in a name.
TEST_F(NorvoPakTest, NamesArePrintedEscapedAndControlCharactersAreNotExtracted) {
    struct Name {
        std::string stored;
        std::string printed;
        bool extracted;
        bool operator<(const Name& other) const { return stored < other.stored; }
    };
    const std::set<Name> names = {
        {"two\nlines.txt", "two\\nlines.txt", false},
        {"tab\there", "tab\\there", false},
        {"bell\x07"
         "cr\rdel\x7f",
         "bell\\x07cr\\x0ddel\\x7f", false},
        {"esc\x1b[31m", "esc\\x1b[31m", false},
        {"caf\xc3\xa9 \xe2\x82\xac.txt", "caf\xc3\xa9 \xe2\x82\xac.txt", true},  // UTF-8 stays readable
        {"plain.txt", "plain.txt", true},
    };
    std::string archive, listing, refusals;
    for (const Name& n : names) {
        archive += NorvoTest::archiveRecord(n.stored, "x");
        listing += n.printed + "\t1\n";
        if (!n.extracted)
            refusals += "norvo-pak: refused entry '" + n.printed + "': its name holds control characters\n";
    }
    write("odd.pak", archive);

    Result listed = run("list odd.pak");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, listing);

    EXPECT_EQ(runWith({"cat", "odd.pak", "two\nlines.txt"}).out, "x");
    Result missing = runWith({"cat", "odd.pak", "no\nsuch\\one"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "norvo-pak: no entry 'no\\nsuch\\\\one' in 'odd.pak'\n");

    Result extracted = run("extract odd.pak out");
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err, refusals);
    for (const Name& n : names) EXPECT_EQ(exists("out/" + n.stored), n.extracted) << n.printed;
}

TEST_F(NorvoPakTest, ErrorsGiveOneLineAndAFailingStatus) {
    write("a.txt", "a");
    write("cut.pak", record("whole.txt", "ok") + record("cut.txt", "0123456789").substr(0, 520));
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"list missing.pak", 1, "norvo-pak: cannot open archive 'missing.pak'\n"},
        {"cat missing.pak a.txt", 1, "norvo-pak: cannot open archive 'missing.pak'\n"},
        {"extract missing.pak out", 1, "norvo-pak: cannot open archive 'missing.pak'\n"},
        {"create new.pak a.txt missing.txt", 1,
         "norvo-pak: cannot read 'missing.txt': no such file or folder\n"},
        {"create nodir/new.pak a.txt", 1, "norvo-pak: cannot create archive 'nodir/new.pak'\n"},
        {"cat cut.pak nothere.txt", 1, "norvo-pak: no entry 'nothere.txt' in 'cut.pak'\n"},
        {"cat cut.pak cut.txt", 1, "norvo-pak: entry 'cut.txt' in 'cut.pak' is damaged or cut short\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_FALSE(exists("new.pak"));
    EXPECT_EQ(run("cat cut.pak whole.txt").out, "ok");

    // A damaged entry is reported and the others are still extracted.
    Result partial = run("extract cut.pak dest");
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(partial.err, "norvo-pak: entry 'cut.txt' is damaged or cut short; not extracted\n");
    EXPECT_EQ(read("dest/whole.txt"), "ok");
}

// Listing 1,000 records whose 511-byte names nest 252 folders each once peaked at about 300 MiB
// for a half-megabyte file; it may cost only a little more than listing a single record.
TEST_F(NorvoPakTest, ListingDeepNamesCostsMemoryInProportionToTheirBytes) {
    write("one.pak", NorvoTest::archiveRecord("one.txt", "x"));
    write("deep.pak", NorvoTest::deepNameArchive());
    const long base = peakKiB({"list", "one.pak"});
    const long deep = peakKiB({"list", "deep.pak"});
    if (base == 0 || deep == 0) GTEST_SKIP() << "this system cannot tell a finished program's peak memory";
    ASSERT_GT(base, 0);
    ASSERT_GT(deep, 0);
    EXPECT_LT(deep - base, 24 * 1024) << "KiB; one record: " << base << " KiB";
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) names.insert(NorvoTest::deepName(i));
    std::string expected;
    for (const std::string& name : names) expected += name + "\t1\n";
    EXPECT_TRUE(run("list deep.pak").out == expected);
}

TEST_F(NorvoPakTest, HelpAndUsageErrors) {
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: norvo-pak"), std::string::npos);
    EXPECT_EQ(help.err, "");
    for (const char* args : {"", "frobnicate", "list", "cat a.pak", "create only.pak", "extract a.pak"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err.rfind("norvo-pak: ", 0), 0u) << args;
        EXPECT_NE(r.err.find("Usage: norvo-pak"), std::string::npos) << args;
    }
}

}  // namespace
