// Tests of mounting and of the file and directory operations over the disk and mounted archives,
// each in a fresh temporary working directory; links in recursive walks. Depends on
// kestrelengine/filesystem.h, archive.h, console.h (capture of the "error" and "warning" channels),
// the test platform layer (links) and GoogleTest.
#include "kestrelengine/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "test_support.h"

namespace fs = Norvo::FileSystem;
using Names = std::vector<std::string>;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.create("norvo-fs-"));
        dir = tempDir.path();
        ASSERT_TRUE(tempDir.enter());
        Norvo::Console::setCapture("error", true);
        errors();  // drop anything captured before this test
    }

    void TearDown() override {
        fs::unmountAllArchives();
        Norvo::Console::setCapture("error", false);
        tempDir.leave();
    }

    // Lines captured on "error" since the last call.
    static Names errors() {
        Names lines;
        Norvo::Console::takeCapturedLines(lines);
        return lines;
    }

    static void writeFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p(name);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeArchive(const std::string& name, const std::map<std::string, std::string>& files) {
        const std::filesystem::path p(name);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        Norvo::FileSystem::Archive writer(name, true);
        ASSERT_FALSE(writer.hasFailed());
        for (const auto& f : files) writer.addFile(f.first, f.second.data(), int(f.second.size()));
    }

    // loadFile as a string ("<null>" for no data) and the length it reported.
    static std::string load(const std::string& path, int* lengthOut = nullptr, bool terminator = false) {
        int length = -7;
        std::unique_ptr<char[]> data(fs::loadFile(path, &length, terminator));
        if (lengthOut) *lengthOut = length;
        return data ? std::string(data.get(), length) : "<null>";
    }
    static std::string part(const std::string& path, int length, int offset) {
        std::unique_ptr<char[]> data(fs::loadFilePart(path, length, offset));
        return data ? std::string(data.get(), length) : "<null>";
    }
    // Every name in the folder, hidden ones too, sorted.
    static Names allNames(const std::string& folder) {
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static Names listing(const std::string& directory) {
        Names names;
        EXPECT_TRUE(fs::getDirectoryListing(directory, names));
        return names;
    }

    NorvoTest::TempDir tempDir;  // removed after TearDown has left it
    std::string dir;
};

TEST_F(FileSystemTest, MountingTheSameArchiveTwiceKeepsOneEntry) {
    writeArchive("data.pak", {{"a.txt", "from data"}});
    fs::mountArchive("data.pak");
    fs::mountArchive("data.pak");
    fs::mountArchive("./data.pak");
    EXPECT_EQ(load("a.txt"), "from data");
    fs::unmountArchive("data.pak");
    EXPECT_EQ(load("a.txt"), "<null>");  // nothing left behind by the repeated mounts
    EXPECT_TRUE(errors().empty());
}

TEST_F(FileSystemTest, MountingAMissingArchiveLogsTheNameAsPassed) {
    writeArchive("data.pak", {{"a.txt", "x"}});
    fs::mountArchive("data.pak");
    fs::mountArchive("missing.pak");
    fs::mountArchive("./sub\\missing.pak");
    EXPECT_EQ(errors(), (Names{"Failed to open archive file \"missing.pak\"",
                               "Failed to open archive file \"./sub\\missing.pak\""}));
    EXPECT_EQ(load("a.txt"), "x");
}

TEST_F(FileSystemTest, AbsoluteArchiveNameIsTakenRelativeToTheWorkingDirectory) {
    writeArchive("abs/x.pak", {{"inside.txt", "rel"}});
    fs::mountArchive("/abs/x.pak");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(load("inside.txt"), "rel");
    fs::unmountArchive("abs/x.pak");
    EXPECT_FALSE(fs::fileExists("inside.txt"));
}

// 1,000 records whose 511-byte names nest 252 folders each: folder tables that keep every ancestor
// path as a string of its own once took about 300 MiB for this half-megabyte file.
TEST_F(FileSystemTest, DeepNamesMountInMemoryThatFollowsTheirBytes) {
    writeFile("deep.pak", NorvoTest::deepNameArchive());
    const std::string last = NorvoTest::deepName(999);
    const std::string lastFolder = fs::getParentDirectory(last);
    const long growth = NorvoTest::peakMemoryGrowthKiB([&] {
        fs::mountArchive("deep.pak");
        Names names;
        fs::getDirectoryListing(lastFolder, names);
        if (names != Names{fs::getBaseName(last)} || !fs::isDirectory(fs::getParentDirectory(lastFolder)))
            std::_Exit(3);
        fs::unmountAllArchives();
    });
    if (growth < 0) GTEST_SKIP() << "this kernel cannot report a process's peak memory";
    EXPECT_LT(growth, 24 * 1024) << "KiB";
}

TEST_F(FileSystemTest, EarlierMountShadowsLaterAndDiskShadowsBoth) {
    writeArchive("a.pak", {{"a.txt", "copy in a"}, {"only-b.txt", "not this"}});
    writeArchive("b.pak", {{"a.txt", "copy in b!"}, {"b.txt", "bee"}});
    fs::mountArchive("a.pak");
    fs::mountArchive("b.pak");

    EXPECT_EQ(load("a.txt"), "copy in a");
    EXPECT_EQ(fs::getFileSize("a.txt"), 9);
    EXPECT_EQ(load("./b.txt"), "bee");

    writeFile("a.txt", "disk");
    EXPECT_EQ(load("a.txt"), "disk");
    EXPECT_EQ(fs::getFileSize("a.txt"), 4);
    std::filesystem::remove("a.txt");

    fs::unmountArchive("./a.pak");
    EXPECT_EQ(load("a.txt"), "copy in b!");
    EXPECT_EQ(fs::getFileSize("a.txt"), 10);

    fs::unmountAllArchives();
    EXPECT_EQ(load("a.txt"), "<null>");
    EXPECT_EQ(fs::getFileSize("b.txt"), -1);
    EXPECT_FALSE(fs::fileExists("b.txt"));
}

TEST_F(FileSystemTest, EmptyDiskFileHidesTheArchiveCopy) {
    writeArchive("a.pak", {{"a.txt", "archived"}});
    fs::mountArchive("a.pak");
    writeFile("a.txt", "");
    int length = -7;
    EXPECT_EQ(load("a.txt", &length), "<null>");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(fs::getFileSize("a.txt"), 0);
}

TEST_F(FileSystemTest, WholeFileReads) {
    writeFile("ten.bin", "0123456789");
    int length = 0;
    EXPECT_EQ(load("ten.bin", &length), "0123456789");
    EXPECT_EQ(length, 10);
    EXPECT_EQ(load("ten.bin", &length, true), std::string("0123456789\0", 11));
    EXPECT_EQ(length, 11);
    EXPECT_EQ(load("missing.bin", &length), "<null>");
    EXPECT_EQ(length, -1);
    // A directory has a size on disk but no bytes to read.
    std::filesystem::create_directory("d");
    EXPECT_EQ(load("d"), "<null>");
}

TEST_F(FileSystemTest, FileOnlyInAnArchive) {
    writeArchive("a.pak", {{"sub/in.txt", "archived!"}});
    fs::mountArchive("a.pak");
    writeFile("disk.txt", "x");
    writeArchive("b.pak", {{"disk.txt", "y"}});

    EXPECT_EQ(fs::getFileSize("sub/in.txt"), 9);
    int length = 0;
    EXPECT_EQ(load("sub\\in.txt", &length, true), std::string("archived!\0", 10));
    EXPECT_EQ(length, 10);
    EXPECT_TRUE(fs::fileExists("sub/in.txt"));
    EXPECT_FALSE(fs::fileExists("sub/in.txt", true));
    EXPECT_TRUE(fs::fileExists("sub"));
    EXPECT_TRUE(fs::isDirectory("sub"));
    EXPECT_FALSE(fs::isDirectory("sub", true));
    EXPECT_FALSE(fs::isDirectory("sub/in.txt"));

    EXPECT_EQ(fs::getFileLocation("sub/in.txt"), fs::FILELOCATION_ARCHIVE);
    EXPECT_EQ(fs::getFileLocation("sub"), fs::FILELOCATION_ARCHIVE);
    EXPECT_EQ(fs::getFileLocation("disk.txt"), fs::FILELOCATION_DISK);
    fs::mountArchive("b.pak");
    EXPECT_EQ(fs::getFileLocation("disk.txt"), fs::FILELOCATION_DISK | fs::FILELOCATION_ARCHIVE);
    EXPECT_EQ(fs::getFileLocation("nowhere"), 0);
}

TEST_F(FileSystemTest, PartialReads) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('A' + i % 26);
    writeFile("h.bin", hundred);
    // Bytes past the end of the disk file read as zero, at any offset, as an archive's do.
    struct Case {
        int length;
        int offset;
        std::string expected;
    } cases[] = {
        {10, 20, hundred.substr(20, 10)},
        {200, 0, hundred + std::string(100, '\0')},
        {100, 0, hundred},
        {80, 50, hundred.substr(50) + std::string(30, '\0')},
        {10, 95, hundred.substr(95) + std::string(5, '\0')},
        {3, 100, std::string(3, '\0')},
        {4, 5000, std::string(4, '\0')},
        {0, 0, ""},
        {-1, 0, "<null>"},
        {1, -1, "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(part("h.bin", c.length, c.offset), c.expected) << c.length << " at " << c.offset;
    }
    EXPECT_EQ(part("missing.bin", 4, 0), "<null>");

    // A read that fails on disk is answered by the archives: a folder holds no bytes, though POSIX
    // gives it a size (Windows gives 0, read as an empty file, which asks no archive).
    std::filesystem::create_directory("folder.bin");
    EXPECT_EQ(part("folder.bin", 4, 0), "<null>");
    writeArchive("a.pak", {{"folder.bin", "archived bytes"}});
    fs::mountArchive("a.pak");
    const bool folderHasSize = fs::getFileSize("folder.bin") > 0;
    EXPECT_EQ(part("folder.bin", 5, 9), folderHasSize ? "bytes" : "<null>");
    EXPECT_EQ(part("folder.bin", 8, 50), folderHasSize ? std::string(8, '\0') : "<null>");
    EXPECT_EQ(part("h.bin", 10, 20), hundred.substr(20, 10));
    writeArchive("b.pak", {{"only.bin", "archived bytes"}});
    fs::mountArchive("b.pak");
    EXPECT_EQ(part("only.bin", 5, 9), "bytes");
}

// A file read in parts: opened once, then read at any offset, from the disk or through a mounted
// archive; bytes past the end read as zero, and a file that is gone can no longer be read.
TEST_F(FileSystemTest, PartReaderReadsAnyOffsetOnDiskOrInAnArchive) {
    using Norvo::FileSystem::detail::PartReader;
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('A' + i % 26);
    writeFile("h.bin", hundred);
    writeArchive("a.pak", {{"sub/in.bin", "archived bytes"}});
    fs::mountArchive("a.pak");
    auto read = [](PartReader& reader, int64_t offset, int64_t count) -> std::string {
        std::string bytes(size_t(count > 0 ? count : 0), '?');
        return reader.read(offset, &bytes[0], count) ? bytes : "<failed>";
    };

    std::unique_ptr<PartReader> disk(PartReader::open("h.bin"));
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->size(), 100);
    EXPECT_EQ(read(*disk, 20, 10), hundred.substr(20, 10));
    EXPECT_EQ(read(*disk, 95, 10), hundred.substr(95) + std::string(5, '\0'));
    EXPECT_EQ(read(*disk, 200, 3), std::string(3, '\0'));
    EXPECT_EQ(read(*disk, -1, 3), "<failed>");
    EXPECT_EQ(read(*disk, 0, -1), "<failed>");

    std::unique_ptr<PartReader> archived(PartReader::open("sub\\in.bin"));
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->size(), 14);
    EXPECT_EQ(read(*archived, 9, 5), "bytes");
    EXPECT_EQ(read(*archived, 10, 8), "ytes" + std::string(4, '\0'));
    fs::unmountAllArchives();
    EXPECT_EQ(read(*archived, 0, 8), "<failed>") << "its archive is gone";
    errors();

    writeFile("empty.bin", "");
    std::filesystem::create_directory("d");
    for (const char* nothing : {"missing.bin", "", "d", "empty.bin", "sub/in.bin"})
        EXPECT_EQ(PartReader::open(nothing), nullptr) << nothing;
}

// A disk file changed while a reader holds it: each later read fails, and none hands out bytes the
// file did not hold when the reader opened it. The file was last written an hour before, so that a
// change within the same tick of the clock still shows.
struct FileChange {
    const char* name;
    void (*change)(const std::string& path);
};

const FileChange kFileChanges[] = {
    {"CutShort", [](const std::string& path) { std::filesystem::resize_file(path, 50); }},
    {"WrittenOverInPlace",
     [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file << std::string(100, '#');
     }},
    {"GrownAtTheEnd",
     [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }},
};

void PrintTo(const FileChange& c, std::ostream* os) {
    *os << c.name;
}

class PartReaderChangeTest : public FileSystemTest, public ::testing::WithParamInterface<FileChange> {};

TEST_P(PartReaderChangeTest, ReadsFailOnceTheFileChanges) {
    using Norvo::FileSystem::detail::PartReader;
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('A' + i % 26);
    writeFile("h.bin", hundred);
    std::filesystem::last_write_time("h.bin",
                                     std::filesystem::last_write_time("h.bin") - std::chrono::hours(1));
    std::unique_ptr<PartReader> reader(PartReader::open("h.bin"));
    ASSERT_NE(reader, nullptr);
    std::string bytes(10, '?');
    ASSERT_TRUE(reader->read(20, &bytes[0], 10));
    EXPECT_EQ(bytes, hundred.substr(20, 10));

    GetParam().change("h.bin");
    for (int64_t offset : {60, 20, 95}) {
        std::string after(10, '?');
        EXPECT_FALSE(reader->read(offset, &after[0], 10)) << offset;
        EXPECT_EQ(after.find('#'), std::string::npos) << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PartReaderChangeTest, ::testing::ValuesIn(kFileChanges),
                         [](const ::testing::TestParamInfo<FileChange>& info) { return info.param.name; });

// A reader of an archive's entry reads that entry of that mount alone: once the archive is unmounted,
// neither another archive with an entry of the same name nor a disk file of that name, nor the same
// archive mounted again, answers in its place; and a mounted archive whose file is written over since
// it was mounted gives no more parts.
TEST_F(FileSystemTest, PartReaderOfAnArchivedEntryReadsThatMountAlone) {
    using Norvo::FileSystem::detail::PartReader;
    writeArchive("a.pak", {{"f.bin", "first archive"}});
    writeArchive("b.pak", {{"f.bin", "other archive"}});
    auto read = [](PartReader& reader) -> std::string {
        std::string bytes(5, '?');
        return reader.read(0, &bytes[0], 5) ? bytes : "<failed>";
    };
    fs::mountArchive("a.pak");
    std::unique_ptr<PartReader> reader(PartReader::open("f.bin"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(read(*reader), "first");

    fs::unmountArchive("a.pak");
    fs::mountArchive("b.pak");
    EXPECT_EQ(read(*reader), "<failed>");
    writeFile("f.bin", "disk file");
    EXPECT_EQ(read(*reader), "<failed>");
    fs::mountArchive("a.pak");
    EXPECT_EQ(read(*reader), "<failed>");
    std::filesystem::remove("f.bin");

    fs::unmountAllArchives();
    std::filesystem::last_write_time("a.pak",
                                     std::filesystem::last_write_time("a.pak") - std::chrono::hours(1));
    fs::mountArchive("a.pak");
    std::unique_ptr<PartReader> again(PartReader::open("f.bin"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(read(*again), "first");
    {
        std::fstream file("a.pak", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(fs::kArchiveHeaderBytes);
        file << "FIRST";
    }
    EXPECT_EQ(read(*again), "<failed>");
}

// Readers of many disk files hold few of them open: past PartReader::kMaxOpenFiles, the one read
// longest ago is closed and opened again when next read, by its full name (the working directory has
// changed meanwhile), and every reader still reads its own file.
TEST_F(FileSystemTest, PartReadersOfManyFilesHoldFewOpenAndReadEachTheirOwn) {
    using Norvo::FileSystem::detail::PartReader;
    const int kFiles = 3 * PartReader::kMaxOpenFiles;
    auto contents = [](int i) {
        return "file number " + std::to_string(i) + std::string(20, char('a' + i % 26));
    };
    const long before = NorvoTest::openFileCount();
    std::vector<std::unique_ptr<PartReader>> readers;
    for (int i = 0; i < kFiles; ++i) {
        writeFile("many/" + std::to_string(i) + ".bin", contents(i));
        readers.emplace_back(PartReader::open("many/" + std::to_string(i) + ".bin"));
        ASSERT_NE(readers.back(), nullptr) << i;
    }
    writeFile("elsewhere/x", "");
    ASSERT_TRUE(std::filesystem::exists("elsewhere"));
    std::filesystem::current_path("elsewhere");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string expected = contents(i);
            std::string bytes(expected.size(), '?');
            EXPECT_TRUE(readers[size_t(i)]->read(0, &bytes[0], int64_t(bytes.size()))) << i;
            EXPECT_EQ(bytes, expected) << i;
        }
    }
    std::filesystem::current_path(dir);
    if (before < 0) return;  // this system does not count a process's open files
    EXPECT_LE(NorvoTest::openFileCount() - before, PartReader::kMaxOpenFiles);
}

// A reader whose file was closed for others is opened again only as the same file: one renamed over
// it meanwhile is not read in its place.
TEST_F(FileSystemTest, PartReaderReopensOnlyTheSameFile) {
    using Norvo::FileSystem::detail::PartReader;
    writeFile("mine.bin", "my own bytes");
    std::unique_ptr<PartReader> mine(PartReader::open("mine.bin"));
    ASSERT_NE(mine, nullptr);
    std::string bytes(6, '?');
    EXPECT_TRUE(mine->read(0, &bytes[0], 6));
    EXPECT_EQ(bytes, "my own");

    // Others read after it close its file.
    std::vector<std::unique_ptr<PartReader>> others;
    for (int i = 0; i < PartReader::kMaxOpenFiles; ++i) {
        writeFile("other" + std::to_string(i), "x");
        others.emplace_back(PartReader::open("other" + std::to_string(i)));
        ASSERT_NE(others.back(), nullptr);
    }
    writeFile("new.bin", "NEW OWN BYTES");
    ASSERT_TRUE(fs::renameFile("new.bin", "mine.bin"));
    bytes.assign(6, '?');
    EXPECT_FALSE(mine->read(0, &bytes[0], 6));
    EXPECT_EQ(bytes.find("NEW"), std::string::npos);
}

TEST_F(FileSystemTest, ListingsAreASortedUnionWithoutHiddenNames) {
    writeFile("d/b", "1");
    writeFile("d/a", "2");
    writeFile("d/.hidden", "3");
    writeFile("d/sub/x", "4");
    writeArchive("a.pak", {{"d/a", "5"}, {"d/c", "6"}, {"d/asub/y", "7"}, {"top.txt", "8"}});
    writeArchive("b.pak", {{"d/.dot", "9"}, {"d/c", "10"}, {"elsewhere/z", "11"}});
    fs::mountArchive("a.pak");
    fs::mountArchive("b.pak");

    Names names = {"kept"};
    EXPECT_TRUE(fs::getDirectoryListing("d", names));
    EXPECT_EQ(names, (Names{"kept", ".dot", "a", "asub", "b", "c", "sub"}))
        << "hidden names are skipped on disk only; archive names are taken as they are";

    EXPECT_EQ(listing("./d/"), (Names{".dot", "a", "asub", "b", "c", "sub"}));
    EXPECT_EQ(listing("nowhere"), Names{});

    Names subdirs, files;
    EXPECT_TRUE(fs::getSubdirectories("d", subdirs));
    EXPECT_TRUE(fs::getNonDirectories("d", files));
    EXPECT_EQ(subdirs, (Names{"asub", "sub"}));
    EXPECT_EQ(files, (Names{".dot", "a", "b", "c"}));
}

TEST_F(FileSystemTest, EmptyPathAndDotAreDirectories) {
    EXPECT_TRUE(fs::isDirectory(""));
    EXPECT_TRUE(fs::isDirectory(".", true));
    EXPECT_TRUE(fs::isDirectory(dir, true));
    EXPECT_FALSE(fs::isDirectory("missing"));
}

TEST_F(FileSystemTest, MakeDirectories) {
    EXPECT_TRUE(fs::makeDirectories("x/y/z"));
    EXPECT_TRUE(std::filesystem::is_directory("x/y/z"));
    EXPECT_TRUE(fs::makeDirectories("x/y/z"));
    EXPECT_TRUE(fs::makeDirectories("p/q/"));
    EXPECT_TRUE(std::filesystem::is_directory("p/q"));

    writeFile("f", "file");
    EXPECT_FALSE(fs::makeDirectories("f/g"));
    EXPECT_FALSE(fs::makeDirectories("f"));

    EXPECT_TRUE(fs::makeDirectoryForFile("m/n/file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory("m/n"));
    EXPECT_FALSE(std::filesystem::exists("m/n/file.txt"));
}

TEST_F(FileSystemTest, SaveFileWithAndWithoutCreatingDirectories) {
    const std::string bytes("a\0b\r\nc", 6);
    EXPECT_EQ(fs::saveFile("new/dir/f.bin", bytes.data(), 6, false), -1);
    EXPECT_FALSE(std::filesystem::exists("new"));
    EXPECT_EQ(fs::saveFile("new/dir/f.bin", bytes.data(), 6, true), 0);
    EXPECT_EQ(readFile("new/dir/f.bin"), bytes);

    EXPECT_EQ(fs::saveFile("new/dir/f.bin", "xy", 2, false), 0);  // truncates
    EXPECT_EQ(readFile("new/dir/f.bin"), "xy");
    EXPECT_EQ(fs::saveFile("plain.txt", "", 0, true), 0);
    EXPECT_EQ(fs::getFileSize("plain.txt"), 0);
    EXPECT_EQ(fs::saveFile("new", "x", 1, false), -1);  // a directory
    EXPECT_EQ(fs::saveFile("neg.txt", "x", -1, false), -1);
}

// A save's new contents reach the file whole or not at all: on a disk too full for them, the old
// file stays as it was and no temporary file is left beside it.
TEST_F(FileSystemTest, SaveOnAFullDiskKeepsTheOldFileWhole) {
    NorvoTest::SmallDisk disk;
    std::string why;
    if (!disk.mount(dir + "/small", 64, why)) GTEST_SKIP() << why;
    const std::string old(40 * 1024, 'o');
    ASSERT_EQ(fs::saveFile("small/save.dat", old.data(), int(old.size())), 0);

    const std::string tooLarge(48 * 1024, 'n');
    EXPECT_EQ(fs::saveFile("small/save.dat", tooLarge.data(), int(tooLarge.size())), -1);
    EXPECT_TRUE(readFile("small/save.dat") == old);
    EXPECT_EQ(allNames("small"), Names{"save.dat"});

    // A new file that does not fit is not left behind cut short either.
    EXPECT_EQ(fs::saveFile("small/new.dat", tooLarge.data(), int(tooLarge.size())), -1);
    EXPECT_EQ(allNames("small"), Names{"save.dat"});

    const std::string fits(10 * 1024, 'f');
    EXPECT_EQ(fs::saveFile("small/save.dat", fits.data(), int(fits.size())), 0);
    EXPECT_TRUE(readFile("small/save.dat") == fits);
    EXPECT_EQ(allNames("small"), Names{"save.dat"});
}

// The new file takes the old one's place and its permissions; nothing else is left in the folder.
TEST_F(FileSystemTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    namespace sfs = std::filesystem;
    writeFile("keep/mode.txt", "old");
    sfs::permissions("keep/mode.txt",
                     sfs::perms::owner_read | sfs::perms::owner_write | sfs::perms::group_read);
    const sfs::perms before = sfs::status("keep/mode.txt").permissions();
    EXPECT_EQ(fs::saveFile("keep/mode.txt", "new contents", 12), 0);
    EXPECT_EQ(readFile("keep/mode.txt"), "new contents");
    EXPECT_EQ(sfs::status("keep/mode.txt").permissions(), before);
    EXPECT_EQ(allNames("keep"), Names{"mode.txt"});
}

TEST_F(FileSystemTest, SaveThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    writeFile("real.txt", "old");
    std::string why;
    if (!NorvoTest::makeLink(NorvoTest::LinkKind::FileSymbolic, dir + "/real.txt", dir + "/link.txt", why))
        GTEST_SKIP() << why;
    EXPECT_EQ(fs::saveFile("link.txt", "through", 7), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status("link.txt")));
    EXPECT_EQ(readFile("real.txt"), "through");
    EXPECT_TRUE(NorvoTest::removeLink(NorvoTest::LinkKind::FileSymbolic, dir + "/link.txt"));
    EXPECT_EQ(allNames("."), Names{"real.txt"});
}

// A device is no file to replace: it is written to where it is, and stays a device.
TEST_F(FileSystemTest, SaveToADeviceWritesToItInPlace) {
    std::string why;
    if (!NorvoTest::makeSpecialFile(NorvoTest::SpecialFileKind::Device, dir + "/null", why))
        GTEST_SKIP() << why;
    EXPECT_EQ(fs::saveFile("null", "gone", 4), 0);
    EXPECT_TRUE(std::filesystem::is_character_file("null"));
    EXPECT_EQ(allNames("."), Names{"null"});
}

// Another program holding the file open keeps it from being replaced (Windows): the save fails, and
// the old file and the folder are as they were.
TEST_F(FileSystemTest, SaveThatCannotReplaceTheFileLeavesItAsItWas) {
    writeFile("held.txt", "old");
    intptr_t hold = 0;
    std::string why;
    if (!NorvoTest::holdFileAgainstReplacing("held.txt", hold, why)) GTEST_SKIP() << why;
    EXPECT_EQ(fs::saveFile("held.txt", "new", 3), -1);
    NorvoTest::releaseFileHold(hold);
    EXPECT_EQ(readFile("held.txt"), "old");
    EXPECT_EQ(allNames("."), Names{"held.txt"});
}

TEST_F(FileSystemTest, DeleteRecursiveRemovesFilesBeforeTheirDirectories) {
    writeFile("t/a.txt", "1");
    writeFile("t/s/b.txt", "2");
    writeFile("t/s/deeper/c.txt", "3");
    std::filesystem::create_directories("t/empty");
    EXPECT_TRUE(fs::deleteRecursive("t"));
    EXPECT_FALSE(std::filesystem::exists("t"));
    EXPECT_TRUE(errors().empty());

    writeFile("single.txt", "x");
    EXPECT_TRUE(fs::deleteRecursive("single.txt"));
    EXPECT_FALSE(std::filesystem::exists("single.txt"));
}

TEST_F(FileSystemTest, DeleteRecursiveLogsEachLevelAboveAFailure) {
    // Hidden names are never listed, so 'a/b/c' keeps its '.keep' and cannot be removed, even by
    // root. 'a/b/d' comes after it and is left alone.
    writeFile("a/b/c/.keep", "");
    writeFile("a/b/d", "later");
    writeFile("a/0", "earlier");
    EXPECT_FALSE(fs::deleteRecursive("a"));
    EXPECT_EQ(errors(),
              (Names{"Recursive delete of \"a/b/c\" failed", "Recursive delete of \"a/b\" failed"}));
    EXPECT_FALSE(std::filesystem::exists("a/0"));
    EXPECT_TRUE(std::filesystem::exists("a/b/c/.keep"));
    EXPECT_TRUE(std::filesystem::exists("a/b/d"));

    // A single file that cannot be removed: false, and nothing logged.
    EXPECT_FALSE(fs::deleteRecursive("missing.txt"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(FileSystemTest, DeleteRecursiveFailsOnNamesThatLiveOnlyInArchives) {
    writeFile("g/disk.txt", "1");
    writeArchive("a.pak", {{"g/packed.txt", "2"}});
    fs::mountArchive("a.pak");
    EXPECT_FALSE(fs::deleteRecursive("g"));
    EXPECT_EQ(errors(), (Names{"Recursive delete of \"g/packed.txt\" failed"}));
    EXPECT_FALSE(std::filesystem::exists("g/disk.txt"));
    EXPECT_TRUE(fs::fileExists("g/packed.txt"));
}

TEST_F(FileSystemTest, CopyRecursiveCopiesATreeByteForByte) {
    const std::string binary("\0\1\2\r\n\xff", 6);
    writeFile("src/top.bin", binary);
    writeFile("src/s/inner.txt", "inner");
    writeFile("src/s/t/deep.txt", std::string(200000, 'z'));
    std::filesystem::create_directories("src/emptydir");

    EXPECT_TRUE(fs::copyRecursive("src", "out/copy"));
    EXPECT_EQ(readFile("out/copy/top.bin"), binary);
    EXPECT_EQ(readFile("out/copy/s/inner.txt"), "inner");
    EXPECT_EQ(readFile("out/copy/s/t/deep.txt"), std::string(200000, 'z'));
    EXPECT_TRUE(std::filesystem::is_directory("out/copy/emptydir"));

    EXPECT_TRUE(fs::copyRecursive("src/top.bin", "single.bin"));
    EXPECT_EQ(readFile("single.bin"), binary);
    EXPECT_FALSE(fs::copyRecursive("missing", "never"));
    EXPECT_FALSE(std::filesystem::exists("never"));

    // A file that lives only in an archive cannot be copied from the disk.
    writeArchive("a.pak", {{"src/s/packed.txt", "p"}});
    fs::mountArchive("a.pak");
    EXPECT_FALSE(fs::copyRecursive("src", "out/again"));
}

// A damaged archive may list a name that is empty, "." or ".." under a directory of the disk;
// walking into it would visit the directory again or climb out of it and touch its parent.
TEST_F(FileSystemTest, RecursiveWalksStopAtNamesThatAreNoChild) {
    for (const std::string name : {"..", ".", ""}) {
        SCOPED_TRACE("listed name '" + name + "'");
        writeFile("top/keep.txt", "outside the tree");
        writeFile("top/x/in.txt", "inside");
        writeFile("odd.pak", NorvoTest::archiveRecord("top/x/" + name + "/phantom", "p"));
        fs::mountArchive("odd.pak");
        ASSERT_EQ(listing("top/x"), (Names{name, "in.txt"}));

        EXPECT_FALSE(fs::copyRecursive("top/x", "out"));
        EXPECT_FALSE(std::filesystem::exists("out/keep.txt"));
        EXPECT_FALSE(fs::deleteRecursive("top/x"));
        EXPECT_EQ(errors(), (Names{"Recursive delete of \"top/x/" + name + "\" failed"}));
        EXPECT_EQ(readFile("top/keep.txt"), "outside the tree");

        fs::unmountAllArchives();
        std::filesystem::remove_all("top");
        std::filesystem::remove_all("out");
    }
}

// Some cases need a process of their own: this test is started again in a fresh one, which finds
// the folder to work in through an environment variable, does the part that needs it, and exits with
// 0 when it passed. It inherits no threads. A child that cannot do that part here ends with
// skipInChild, and the parent skips with the reason.
struct ChildRun {
    int exitCode;
    std::string skipped;  // why the child did not try, when it exited with 77
    std::string output;
};

[[noreturn]] void skipInChild(const std::string& why) {
    std::printf("\nnot tried: %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(77);
}

// At once: a sanitizer build's leak checker cannot work in a child shut into a folder or stripped of
// its rights.
[[noreturn]] void endChild() {
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

ChildRun runThisTestAgain(const char* variable, const std::string& folder) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const NorvoTest::ChildResult child =
        NorvoTest::runProgram({NorvoTest::thisExecutable(), filter}, {{variable, folder}});
    ChildRun run{NorvoTest::exitCode(child), "", child.out + child.err};
    const std::string marker = "not tried: ";
    std::istringstream lines(NorvoTest::fromTextMode(child.out));
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, marker.size(), marker) == 0) run.skipped = line.substr(marker.size());
    }
    return run;
}

// The empty path lists the root of the file system, so the refusals are tried only inside a child
// process that has first been shut into a temporary folder holding a few files (confineToDirectory:
// chroot, which needs root; Windows has nothing alike, and there the test is skipped); it never
// returns to the real root.
TEST(FileSystemEmptyPath, RecursiveDeleteAndCopyRefuseIt) {
    const char* const kRootVariable = "NORVO_EMPTY_PATH_ROOT";
    if (const char* root = std::getenv(kRootVariable)) {
        std::string why;
        if (!NorvoTest::confineToDirectory(root, why)) skipInChild(why);
        Norvo::Console::setCapture("error", true);
        EXPECT_FALSE(fs::deleteRecursive(""));
        EXPECT_FALSE(fs::copyRecursive("", "copy"));
        EXPECT_FALSE(fs::copyRecursive("dir", ""));
        Names lines;
        Norvo::Console::takeCapturedLines(lines);
        EXPECT_EQ(lines,
                  (Names{"Recursive delete refused: empty path", "Recursive copy refused: empty source path",
                         "Recursive copy refused: empty destination path"}));
        Names left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("/"))
            left.push_back(entry.path().generic_string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (Names{"/a.txt", "/dir", "/dir/b.txt"}));
        endChild();
    }

    NorvoTest::TempDir root;
    ASSERT_TRUE(root.create("norvo-empty-path-"));
    std::filesystem::create_directory(root.path() + "/dir");
    std::ofstream(root.path() + "/a.txt") << "a";
    std::ofstream(root.path() + "/dir/b.txt") << "b";

    const ChildRun child = runThisTestAgain(kRootVariable, root.path());
    if (child.exitCode == 77)
        GTEST_SKIP() << "the empty path is tried only inside a process shut into a folder: " << child.skipped;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/dir/b.txt"));
}

// A folder of the tree that cannot be searched is made in the copy, empty, with one line, and the
// copy goes on and returns false. Root searches any folder, so the copy runs in a child that has
// given up root's rights; where permissions cannot close a folder to this process, it is skipped.
TEST(FileSystemUnsearchableFolder, CopyRecursiveMakesItEmptyWithALineAndCopiesTheRest) {
    namespace sfs = std::filesystem;
    const char* const kFolderVariable = "NORVO_UNSEARCHABLE_TREE";
    if (const char* folder = std::getenv(kFolderVariable)) {
        std::string why;
        if (!NorvoTest::giveUpRootRights(why)) skipInChild(why);
        std::error_code error;
        sfs::directory_iterator(std::string(folder) + "/tree/locked", error);
        if (!error) skipInChild("this process searches a folder whose permissions close it");
        sfs::current_path(folder);
        Norvo::Console::setCapture("warning", true);
        Norvo::Console::setCapture("error", true);
        EXPECT_FALSE(fs::copyRecursive("tree", "copy"));
        Names lines;
        Norvo::Console::takeCapturedLines(lines);
        EXPECT_EQ(lines, Names{"Recursive copy of \"tree/locked\" failed: the folder cannot be searched, so "
                               "what it holds is not copied"});
        EXPECT_TRUE(sfs::exists("copy/a.txt"));
        EXPECT_TRUE(sfs::exists("copy/z.txt"));
        EXPECT_TRUE(sfs::is_directory("copy/locked"));
        EXPECT_TRUE(sfs::is_empty("copy/locked"));
        endChild();
    }

    NorvoTest::TempDir root;
    ASSERT_TRUE(root.create("norvo-unsearchable-"));
    const std::string tree = root.path() + "/tree";
    sfs::create_directories(tree + "/locked");
    std::ofstream(tree + "/a.txt") << "a";
    std::ofstream(tree + "/locked/secret.txt") << "s";
    std::ofstream(tree + "/z.txt") << "z";
    sfs::permissions(root.path(), sfs::perms::all);
    sfs::permissions(tree, sfs::perms::all);
    sfs::permissions(tree + "/locked", sfs::perms::none);
    const ChildRun child = runThisTestAgain(kFolderVariable, root.path());
    sfs::permissions(tree + "/locked", sfs::perms::owner_all);
    if (child.exitCode == 77) GTEST_SKIP() << child.skipped;
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

// An entry of a tree that a copy leaves out or cannot copy, made as tree/entry between tree/a.txt
// and tree/z.txt: the copy goes on past it, gives one line naming it and why, and returns false. A
// kind this system cannot make here is skipped with the reason.
struct CopyTrouble {
    const char* name;
    // Makes tree/entry in the test's folder dir; false, with why, where that cannot be done.
    bool (*make)(const std::string& dir, std::string& why);
    const char* line;
    bool madeInCopy;  // copy/entry exists afterwards: a folder made for it
};

const CopyTrouble kCopyTroubles[] = {
    {"LinkThatLeadsNowhere",
     [](const std::string& dir, std::string& why) {
         return NorvoTest::makeLink(NorvoTest::LinkKind::FileSymbolic, dir + "/nowhere", dir + "/tree/entry",
                                    why);
     },
     "Recursive copy left out \"tree/entry\": a link that leads nowhere", false},
    {"Pipe",
     [](const std::string& dir, std::string& why) {
         return NorvoTest::makeSpecialFile(NorvoTest::SpecialFileKind::Pipe, dir + "/tree/entry", why);
     },
     "Recursive copy left out \"tree/entry\": neither a file nor a folder", false},
    {"Device",
     [](const std::string& dir, std::string& why) {
         return NorvoTest::makeSpecialFile(NorvoTest::SpecialFileKind::Device, dir + "/tree/entry", why);
     },
     "Recursive copy left out \"tree/entry\": neither a file nor a folder", false},
    {"FolderOnlyInAnArchive",
     [](const std::string&, std::string&) {
         {
             fs::Archive writer("packed.pak", true);
             writer.addFile("tree/entry/inner.txt", "i", 1);
         }
         fs::mountArchive("packed.pak");
         return true;
     },
     "Recursive copy of \"tree/entry/inner.txt\" failed: it lies only in a mounted archive, and only files "
     "on "
     "disk are copied",
     true},
};

void PrintTo(const CopyTrouble& c, std::ostream* os) {
    *os << c.name;
}

class CopyTroubleTest : public FileSystemTest, public ::testing::WithParamInterface<CopyTrouble> {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        Norvo::Console::setCapture("warning", true);
        writeFile("tree/a.txt", "a");
        writeFile("tree/z.txt", "z");
        std::string why;
        if (!GetParam().make(dir, why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        Norvo::Console::setCapture("warning", false);
        FileSystemTest::TearDown();
    }
};

TEST_P(CopyTroubleTest, CopyGoesOnPastItWithOneLineAndFails) {
    EXPECT_FALSE(fs::copyRecursive("tree", "copy"));
    EXPECT_EQ(readFile("copy/a.txt"), "a");
    EXPECT_EQ(readFile("copy/z.txt"), "z");
    EXPECT_EQ(errors(), Names{GetParam().line});
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status("copy/entry", ignored)),
              GetParam().madeInCopy);
    if (GetParam().madeInCopy) {
        EXPECT_TRUE(std::filesystem::is_directory("copy/entry"));
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, CopyTroubleTest, ::testing::ValuesIn(kCopyTroubles),
                         [](const ::testing::TestParamInfo<CopyTrouble>& info) { return info.param.name; });

// A link inside the tree that leads out of it, to a file or to a folder holding a file and a
// subfolder. The links are made the way the system under test allows; a kind it cannot make here is
// skipped with the reason.
struct LinkCase {
    const char* name;
    NorvoTest::LinkKind kind;
    bool toFolder;
};

const LinkCase kLinkCases[] = {
    {"FileSymbolicLink", NorvoTest::LinkKind::FileSymbolic, false},
    {"FolderSymbolicLink", NorvoTest::LinkKind::FolderSymbolic, true},
    {"Junction", NorvoTest::LinkKind::Junction, true},
    {"WineHostFolderLink", NorvoTest::LinkKind::HostFolderSymbolic, true},
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class RecursiveWalkLinkTest : public FileSystemTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        Norvo::Console::setCapture("warning", true);
        writeFile("outside/keep.txt", "outside");
        writeFile("outside/sub/deep.txt", "deep");
        writeFile("tree/a.txt", "inside");
        const std::string target = dir + (GetParam().toFolder ? "/outside" : "/outside/keep.txt");
        std::string why;
        if (!NorvoTest::makeLink(GetParam().kind, target, dir + "/tree/link", why)) {
            std::printf("skipped %s: %s\n", GetParam().name, why.c_str());
            GTEST_SKIP() << why;
        }
        outsideBefore = outsideTree();
    }
    void TearDown() override {
        // A link the walk could not remove goes before the folder is cleared away.
        if (present("tree/link")) {
            EXPECT_TRUE(NorvoTest::removeLink(GetParam().kind, dir + "/tree/link"));
        }
        Norvo::Console::setCapture("warning", false);
        FileSystemTest::TearDown();
    }

    // Every name under 'outside' with its bytes (folders as "/"), not following links.
    static std::map<std::string, std::string> outsideTree() {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("outside")) {
            const std::string name = entry.path().generic_string();
            found[name] = entry.is_directory() ? "/" : readFile(name);
        }
        return found;
    }
    // True when anything, a dangling link included, is at path.
    static bool present(const std::string& path) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    }
    // Wine removes none of its host's links through the Windows calls: there the removal itself
    // fails, and only what the walk must never do is checked.
    static bool linkRemovable() { return GetParam().kind != NorvoTest::LinkKind::HostFolderSymbolic; }

    std::map<std::string, std::string> outsideBefore;
};

TEST_P(RecursiveWalkLinkTest, DeleteRemovesTheLinkItselfAndNothingItLeadsTo) {
    // Named with a trailing separator, the link is still the link, not the folder it leads to.
    fs::deleteRecursive("tree/link/");
    EXPECT_EQ(outsideTree(), outsideBefore);
    errors();

    const bool deleted = fs::deleteRecursive("tree");
    EXPECT_EQ(outsideTree(), outsideBefore);
    EXPECT_FALSE(present("tree/a.txt"));
    if (linkRemovable()) {
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(present("tree"));
        EXPECT_TRUE(errors().empty());
    } else {
        EXPECT_FALSE(deleted);
        EXPECT_EQ(errors(), (Names{"Recursive delete of \"tree/link\" failed"}));
    }
}

TEST_P(RecursiveWalkLinkTest, CopyTakesALinkToAFileAsAFileAndLeavesOutALinkToAFolder) {
    EXPECT_TRUE(fs::copyRecursive("tree", "copy"));
    EXPECT_EQ(readFile("copy/a.txt"), "inside");
    if (GetParam().toFolder) {
        EXPECT_FALSE(present("copy/link"));
        EXPECT_EQ(errors(), (Names{"Recursive copy left out \"tree/link\": a link to a folder"}));
        // The same for the link named itself.
        EXPECT_TRUE(fs::copyRecursive("tree/link", "copy2"));
        EXPECT_FALSE(present("copy2"));
        EXPECT_EQ(errors(), (Names{"Recursive copy left out \"tree/link\": a link to a folder"}));
    } else {
        EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status("copy/link")));
        EXPECT_EQ(readFile("copy/link"), "outside");
        EXPECT_TRUE(errors().empty());
    }
    EXPECT_EQ(outsideTree(), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Links, RecursiveWalkLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// renameFile replaces an existing file on every platform, as POSIX rename does.
TEST_F(FileSystemTest, RenameReplacesAnExistingFile) {
    writeFile("new.txt", "new contents");
    writeFile("old.txt", "old");
    EXPECT_TRUE(fs::renameFile("new.txt", "old.txt"));
    EXPECT_FALSE(std::filesystem::exists("new.txt"));
    EXPECT_EQ(readFile("old.txt"), "new contents");

    // A folder is not replaced by a file, and a folder moves to a free name.
    writeFile("d/inner.txt", "x");
    EXPECT_FALSE(fs::renameFile("old.txt", "d"));
    EXPECT_EQ(readFile("old.txt"), "new contents");
    EXPECT_TRUE(fs::renameFile("d", "e"));
    EXPECT_EQ(readFile("e/inner.txt"), "x");
}

TEST_F(FileSystemTest, CopyFileFailures) {
    writeFile("a.txt", "abc");
    EXPECT_TRUE(fs::copyFile("a.txt", "b.txt"));
    EXPECT_EQ(readFile("b.txt"), "abc");
    EXPECT_FALSE(fs::copyFile("missing.txt", "c.txt"));
    EXPECT_FALSE(fs::copyFile("a.txt", "no/dir/c.txt"));
    writeFile("empty.txt", "");
    EXPECT_TRUE(fs::copyFile("empty.txt", "empty2.txt"));
    EXPECT_TRUE(std::filesystem::exists("empty2.txt"));
}

TEST_F(FileSystemTest, SingleCallOperations) {
    writeFile("r.txt", "r");
    EXPECT_TRUE(fs::renameFile("r.txt", "s.txt"));
    EXPECT_FALSE(std::filesystem::exists("r.txt"));
    EXPECT_EQ(readFile("s.txt"), "r");
    EXPECT_FALSE(fs::renameFile("r.txt", "t.txt"));

    EXPECT_GT(fs::getModificationTime("s.txt"), 1600000000);
    EXPECT_EQ(fs::getModificationTime("missing"), 0);

    EXPECT_TRUE(fs::deleteFile("s.txt"));
    EXPECT_FALSE(fs::deleteFile("s.txt"));

    EXPECT_EQ(fs::getCurrentDirectory(), std::filesystem::current_path().generic_string());
}

// The working directory as reported (a drive-letter path such as 'C:/x/y' on Windows, '/x/y' on
// POSIX) uses '/' only and names the directory for every disk operation.
TEST_F(FileSystemTest, ReportedWorkingDirectoryNamesItForDiskOperations) {
    const std::string cwd = fs::getCurrentDirectory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.find('\\'), std::string::npos) << cwd;
    writeFile("w/f.txt", "here");
    EXPECT_TRUE(fs::isDirectory(cwd, true));
    EXPECT_TRUE(fs::isDirectory(cwd + "/w/", true));
    EXPECT_EQ(listing(cwd), Names{"w"});
    EXPECT_EQ(load(cwd + "/w/f.txt"), "here");
    EXPECT_EQ(fs::saveFile(cwd + "/w/g/h.txt", "new", 3, true), 0);
    EXPECT_EQ(readFile("w/g/h.txt"), "new");
    EXPECT_TRUE(fs::deleteRecursive(cwd + "/w"));
    EXPECT_FALSE(std::filesystem::exists("w"));
}

}  // namespace
