// Tests of the archive format: the exact record layout, the index, whole and partial reads, damaged
// and truncated files, and misuse assertions. Depends on kestrelengine/archive.h and GoogleTest.
#include "kestrelengine/archive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

using Norvo::FileSystem::Archive;

namespace {

// One record written byte by byte: zero-padded 512-byte name, little-endian length, data. The
// length field may claim something other than the data's size.
std::string record(const std::string& name, const std::string& data, int64_t claimed = -1) {
    std::string r(516, '\0');
    r.replace(0, name.size(), name);
    const uint32_t length = claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed);
    for (int i = 0; i < 4; ++i) r[512 + i] = char((length >> (8 * i)) & 0xff);
    return r + data;
}

std::string asString(const char* data, int length) {
    return data ? std::string(data, length) : "<null>";
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory-backed when the machine has it: the truncation test rewrites a file over a thousand
        // times, which a disk with synchronous discard turns into seconds.
        ASSERT_TRUE(tempDir.create("norvo-archive-"));
        dir = tempDir.path();
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    void writeBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string readBytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The whole entry as a string, or "<null>"; checks that the length matches.
    static std::string load(Archive& archive, const std::string& name, bool terminator = false) {
        int length = -7;
        std::unique_ptr<char[]> data(archive.loadFile(name, &length, terminator));
        if (!data) return "<null>";
        return std::string(data.get(), length);
    }
    static std::string part(Archive& archive, const std::string& name, int length, int offset) {
        std::unique_ptr<char[]> data(archive.loadFilePart(name, length, offset));
        return asString(data.get(), length);
    }

    // The two-record archive of the format description: 'a.txt' (abc) and an empty 'dir/sub/b.bin'.
    std::string twoRecords() const { return record("a.txt", "abc") + record("dir/sub/b.bin", ""); }

    NorvoTest::TempDir tempDir;
    std::string dir;
};

TEST_F(ArchiveTest, WriterProducesTheExactTwoRecordLayout) {
    {
        Archive writer(path("two.pak"), true);
        ASSERT_FALSE(writer.hasFailed());
        writer.addFile("a.txt", "abc", 3);
        writer.addFile("./dir\\sub/b.bin", "", 0);  // stored under its normalised name
        EXPECT_TRUE(writer.hasFile("a.txt"));
    }
    const std::string bytes = readBytes("two.pak");
    ASSERT_EQ(bytes.size(), 1035u);
    EXPECT_EQ(bytes, twoRecords());
    EXPECT_EQ(bytes.substr(0, 6), std::string("a.txt\0", 6));
    EXPECT_EQ(bytes.substr(512, 4), std::string("\3\0\0\0", 4));
    EXPECT_EQ(bytes.substr(516, 3), "abc");
    EXPECT_EQ(bytes.substr(519, 14), std::string("dir/sub/b.bin\0", 14));
    EXPECT_EQ(bytes.substr(519 + 512, 4), std::string("\0\0\0\0", 4));
}

TEST_F(ArchiveTest, ReaderIndexesTheHandWrittenTwoRecordFile) {
    writeBytes("two.pak", twoRecords());
    Archive archive(path("two.pak"), false);
    ASSERT_FALSE(archive.hasFailed());

    std::vector<std::string> files;
    archive.getFileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "dir/sub/b.bin"}));

    EXPECT_TRUE(archive.isDirectory("dir"));
    EXPECT_TRUE(archive.isDirectory("dir/sub"));
    EXPECT_TRUE(archive.isDirectory("./dir\\sub/"));
    EXPECT_FALSE(archive.isDirectory(""));  // the top level is not one of the directories
    EXPECT_FALSE(archive.isDirectory("a.txt"));
    EXPECT_FALSE(archive.hasFile("dir"));
    EXPECT_TRUE(archive.hasFile("dir/sub/b.bin"));

    // Sizes come from the header found at each entry's recorded position.
    EXPECT_EQ(archive.getFileSize("a.txt"), 3);
    EXPECT_EQ(archive.getFileSize("dir/sub/b.bin"), 0);
    EXPECT_EQ(archive.getFileSize("missing"), 0);
    EXPECT_EQ(archive.getFileName(), path("two.pak"));
}

TEST_F(ArchiveTest, DirectoryListingsPutSortedSubdirectoriesBeforeFilesInRecordOrder) {
    writeBytes("tree.pak", record("z.txt", "1") + record("b/x", "2") + record("a.txt", "3") +
                               record("m/n/o", "4") + record("b/c", "5"));
    Archive archive(path("tree.pak"), false);
    struct Case {
        const char* directory;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"b", "m", "z.txt", "a.txt"}},
        {".", {"b", "m", "z.txt", "a.txt"}},
        {"b", {"x", "c"}},
        {"m", {"n"}},
        {"m/n/", {"o"}},
        {"nowhere", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list = {"kept"};
        archive.getDirectoryListing(c.directory, list);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(list, expected) << "directory '" << c.directory << "'";
    }
}

// Names of a damaged or hand-made file are indexed as written, never normalised: a backslash, an
// empty, "." or ".." component makes a directory of its own that normalised lookups mostly miss.
TEST_F(ArchiveTest, DamagedNamesAreIndexedAsWritten) {
    writeBytes("odd.pak", record("x\\y/f1", "1") + record("x/y/f2", "2") + record("/lead", "3") +
                              record("a//b/f3", "4") + record("../up/f4", "5") + record("p/./q", "6"));
    Archive archive(path("odd.pak"), false);
    struct Case {
        const char* directory;
        bool isDirectory;
        std::vector<std::string> names;
    } cases[] = {
        {"", false, {"..", "a", "p", "x", "lead"}},
        {"x", true, {"y"}},
        {"x/y", true, {"f2"}},  // 'x\y' is another directory, out of reach of a normalised path
        {"a", true, {""}},
        {"a/b", false, {}},
        {"p", true, {"."}},
        {"../up", true, {"f4"}},
        {"..", false, {}},
        {"lead", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list;
        archive.getDirectoryListing(c.directory, list);
        EXPECT_EQ(list, c.names) << "directory '" << c.directory << "'";
        EXPECT_EQ(archive.isDirectory(c.directory), c.isDirectory) << "directory '" << c.directory << "'";
    }
}

TEST_F(ArchiveTest, WholeReadsWithAndWithoutTerminator) {
    writeBytes("two.pak", twoRecords());
    Archive archive(path("two.pak"), false);

    int length = 0;
    std::unique_ptr<char[]> data(archive.loadFile("./a.txt", &length, false));
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(data.get(), 3), "abc");

    data.reset(archive.loadFile("a.txt", &length, true));
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(data.get(), 4), std::string("abc\0", 4));

    // An empty entry gives an empty buffer, not null; with the terminator, one zero byte.
    data.reset(archive.loadFile("dir/sub/b.bin", &length, false));
    EXPECT_TRUE(data);
    EXPECT_EQ(length, 0);
    data.reset(archive.loadFile("dir/sub/b.bin", &length, true));
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(data[0], 0);

    length = 42;
    EXPECT_EQ(archive.loadFile("missing", &length, false), nullptr);
    EXPECT_EQ(length, 42);
}

TEST_F(ArchiveTest, PartialReadsStopAtTheEntrysEnd) {
    writeBytes("two.pak", twoRecords());
    Archive archive(path("two.pak"), false);
    struct Case {
        int length;
        int offset;
        std::string expected;
    } cases[] = {
        {2, 1, "bc"},
        {3, 0, "abc"},
        {8, 0, std::string("abc\0\0\0\0\0", 8)},
        // The next record's header follows the data; none of it may show up here.
        {4, 1, std::string("bc\0\0", 4)},
        {2, 3, std::string("\0\0", 2)},
        {2, 1000, std::string("\0\0", 2)},
        {0, 0, ""},
        {-1, 0, "<null>"},
        {1, -1, "<null>"},
        {INT_MIN, INT_MIN, "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(part(archive, "a.txt", c.length, c.offset), c.expected)
            << "length " << c.length << " offset " << c.offset;
    }
    EXPECT_EQ(part(archive, "missing", 2, 0), "<null>");
    EXPECT_EQ(part(archive, "dir/sub/b.bin", 3, 0), std::string("\0\0\0", 3));
}

TEST_F(ArchiveTest, LongNameIsCutTo511BytesAndFoundOnlyUnderTheCutName) {
    const std::string longName(600, 'n');
    {
        Archive writer(path("long.pak"), true);
        writer.addFile(longName, "xy", 2);
    }
    const std::string bytes = readBytes("long.pak");
    ASSERT_EQ(bytes.size(), 518u);
    EXPECT_EQ(bytes.substr(0, 511), longName.substr(0, 511));
    EXPECT_EQ(bytes[511], '\0');

    Archive archive(path("long.pak"), false);
    EXPECT_FALSE(archive.hasFile(longName));
    EXPECT_TRUE(archive.hasFile(longName.substr(0, 511)));
    EXPECT_EQ(load(archive, longName.substr(0, 511)), "xy");
    EXPECT_EQ(load(archive, longName), "<null>");
}

TEST_F(ArchiveTest, NameFieldWithoutZeroByteTakesAll512Bytes) {
    const std::string name(512, 'q');
    writeBytes("damaged.pak", record(name, "data") + record("next", "ok"));
    Archive archive(path("damaged.pak"), false);
    std::vector<std::string> files;
    archive.getFileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"next", name}));
    EXPECT_EQ(load(archive, name), "data");
    EXPECT_EQ(load(archive, "next"), "ok");
}

TEST_F(ArchiveTest, DuplicateNamesReadTheLaterRecordAndAreListedTwice) {
    {
        Archive writer(path("dup.pak"), true);
        writer.addFile("d/f.txt", "first", 5);
        writer.addFile("d/f.txt", "second", 6);
    }
    Archive archive(path("dup.pak"), false);
    EXPECT_EQ(load(archive, "d/f.txt"), "second");
    EXPECT_EQ(archive.getFileSize("d/f.txt"), 6);
    std::vector<std::string> list;
    archive.getDirectoryListing("d", list);
    EXPECT_EQ(list, (std::vector<std::string>{"f.txt", "f.txt"}));
    std::vector<std::string> files;
    archive.getFileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"d/f.txt"}));
}

TEST_F(ArchiveTest, EmptyFileIsAValidEmptyArchive) {
    writeBytes("empty.pak", "");
    Archive archive(path("empty.pak"), false);
    EXPECT_FALSE(archive.hasFailed());
    std::vector<std::string> list;
    archive.getFileList(list);
    archive.getDirectoryListing("", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ArchiveTest, MissingFileAndDefaultArchiveAreInert) {
    Archive missing(path("missing.pak"), false);
    Archive blank;
    for (Archive* archive : {&missing, &blank}) {
        EXPECT_TRUE(archive->hasFailed());
        int length = 5;
        EXPECT_EQ(archive->loadFile("a", &length, true), nullptr);
        EXPECT_EQ(length, 5);
        EXPECT_EQ(archive->loadFilePart("a", 4, 0), nullptr);
        EXPECT_EQ(archive->getFileSize("a"), 0);
        EXPECT_FALSE(archive->hasFile("a"));
        EXPECT_FALSE(archive->isDirectory("a"));
        archive->rebuildIndex();
        std::vector<std::string> list;
        archive->getFileList(list);
        EXPECT_TRUE(list.empty());
    }
    // Writing into a folder that does not exist fails the same way, and adds nothing.
    Archive writer(path("no/such/dir.pak"), true);
    EXPECT_TRUE(writer.hasFailed());
    writer.addFile("a", "x", 1);
    EXPECT_FALSE(writer.hasFile("a"));
}

// Every prefix of a small archive: what is whole stays readable, a record whose data are cut is
// still listed but reads as null, and nothing past the cut is ever handed out.
TEST_F(ArchiveTest, TruncationAtEveryByteKeepsWholeRecordsReadable) {
    struct Entry {
        std::string name;
        std::string data;
        size_t start;
    };
    std::vector<Entry> entries = {{"one.txt", "first entry", 0}, {"e/empty", "", 0}, {"e/two.bin", "22", 0}};
    std::string full;
    for (Entry& e : entries) {
        e.start = full.size();
        full += record(e.name, e.data);
    }

    for (size_t cut = 0; cut <= full.size(); ++cut) {
        writeBytes("cut.pak", full.substr(0, cut));
        Archive archive(path("cut.pak"), false);
        ASSERT_FALSE(archive.hasFailed());
        for (const Entry& e : entries) {
            const bool headerWhole = e.start + 516 <= cut;
            const bool recordWhole = e.start + 516 + e.data.size() <= cut;
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", entry " + e.name);
            EXPECT_EQ(archive.hasFile(e.name), headerWhole);
            EXPECT_EQ(load(archive, e.name), recordWhole ? e.data : "<null>");
            EXPECT_EQ(part(archive, e.name, 4, 1),
                      recordWhole ? (e.data + std::string(5, '\0')).substr(1, 4) : "<null>");
            if (headerWhole) {
                EXPECT_EQ(archive.getFileSize(e.name), int(e.data.size()));
            }
        }
    }
}

TEST_F(ArchiveTest, LengthClaimsBeyondTheFileGiveNull) {
    const std::string intact = record("intact", "fine");
    for (int64_t claim : {int64_t(0xFFFFFFFF), int64_t(0x80000000), int64_t(0x7FFFFFFF), int64_t(11)}) {
        SCOPED_TRACE("claim " + std::to_string(claim));
        writeBytes("claim.pak", intact + record("liar", "0123456789", claim));
        Archive archive(path("claim.pak"), false);
        EXPECT_TRUE(archive.hasFile("liar"));
        EXPECT_EQ(load(archive, "liar"), "<null>");
        EXPECT_EQ(load(archive, "liar", true), "<null>");
        EXPECT_EQ(part(archive, "liar", 4, 0), "<null>");
        EXPECT_GT(archive.getFileSize("liar"), 0);  // the claim, never a negative size
        EXPECT_EQ(load(archive, "intact"), "fine");
    }
}

// Entries on both sides of the size up to which a read takes the length field and the data into
// one buffer: the exact bytes, with and without the terminator; and null once the length field no
// longer says what it said when the file was indexed (the file rewritten in place).
TEST_F(ArchiveTest, ReadsGiveExactBytesAndCheckTheLengthFieldAtEverySize) {
    for (size_t size : {size_t(1), size_t(4), size_t(65535), size_t(65536), size_t(65537), size_t(200000)}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = char((i * 131 + 7) & 0xff);
        writeBytes("sizes.pak", record("before", "xy") + record("entry", data) + record("after", "z"));
        Archive archive(path("sizes.pak"), false);
        EXPECT_EQ(load(archive, "entry"), data);
        EXPECT_EQ(load(archive, "entry", true), data + std::string(1, '\0'));
        EXPECT_EQ(load(archive, "before"), "xy");
        EXPECT_EQ(load(archive, "after"), "z");

        // The same bytes, but the entry's length field now claims one byte less.
        writeBytes("sizes.pak",
                   record("before", "xy") + record("entry", data, int64_t(size) - 1) + record("after", "z"));
        EXPECT_EQ(load(archive, "entry"), "<null>");
        EXPECT_EQ(load(archive, "entry", true), "<null>");
        EXPECT_EQ(load(archive, "before"), "xy");
    }
}

TEST_F(ArchiveTest, RebuildIndexSeesTheFileAsItIsNow) {
    writeBytes("grow.pak", record("a", "1"));
    Archive archive(path("grow.pak"), false);
    writeBytes("grow.pak", record("a", "1") + record("b", "2"));
    EXPECT_FALSE(archive.hasFile("b"));
    archive.rebuildIndex();
    EXPECT_EQ(load(archive, "b"), "2");
}

TEST_F(ArchiveTest, RecordChangedSinceIndexingGivesNullNotForeignBytes) {
    writeBytes("swap.pak", record("a", "0123456789") + record("b", "xyz"));
    Archive archive(path("swap.pak"), false);
    // The file is replaced while the index is kept: 'a' now claims another length, and the file
    // ends inside 'b'.
    writeBytes("swap.pak", record("a", "0123") + record("b", "xy"));
    EXPECT_EQ(load(archive, "a"), "<null>");
    EXPECT_EQ(part(archive, "b", 3, 0), "<null>");
}

using ArchiveDeathTest = ArchiveTest;

TEST_F(ArchiveDeathTest, MisuseStopsWithTheNamedAssertion) {
    writeBytes("two.pak", twoRecords());
    const std::string readPath = path("two.pak");
    const std::string writePath = path("w.pak");
    EXPECT_DEATH(
        {
            Archive archive(readPath, false);
            archive.addFile("x", "y", 1);
        },
        "archiveFile\\.is_open\\(\\)");
    EXPECT_DEATH(
        {
            Archive archive(readPath, false);
            archive.openArchiveFile();
            archive.addFile("x", "y", 1);
        },
        NorvoTest::standardAssertionReport("writeMode"));
    EXPECT_DEATH(
        {
            Archive archive(writePath, true);
            int length;
            archive.loadFile("x", &length, false);
        },
        "!writeMode");
    EXPECT_DEATH(
        {
            Archive archive(writePath, true);
            archive.loadFilePart("x", 1, 0);
        },
        "!writeMode");
    EXPECT_DEATH(
        {
            Archive archive(writePath, true);
            archive.getFileSize("x");
        },
        "!writeMode");
    EXPECT_DEATH(
        {
            Archive archive(writePath, true);
            archive.rebuildIndex();
        },
        "!writeMode");
}

}  // namespace
