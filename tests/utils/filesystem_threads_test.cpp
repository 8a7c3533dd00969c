// Tests of the file system under threads: readers take files out of mounted archives while another
// thread mounts and unmounts. Also run under ThreadSanitizer. Depends on kestrelengine/filesystem.h,
// archive.h, thread.h and GoogleTest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/thread.h"
#include "test_support.h"

namespace fs = Norvo::FileSystem;

namespace {

const int kFiles = 24;

std::string fileName(int i) {
    return "dir" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin";
}

// Contents depend only on the name, so whichever archive answers, a whole read is recognisable.
std::string contents(int i) {
    std::string s;
    for (int k = 0; k < 300 + i * 97; ++k) s += char((k * 31 + i) & 0xff);
    return s;
}

struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<int> wholeReads{0};
    std::atomic<int> nullReads{0};
    std::atomic<int> badReads{0};
};

void readerLoop(void* user) {
    Shared& shared = *static_cast<Shared*>(user);
    for (int round = 0; !shared.stop.load() || round < 5; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string expected = contents(i);
            int length = 0;
            std::unique_ptr<char[]> data(fs::loadFile(fileName(i), &length, false));
            if (!data) {
                ++shared.nullReads;
            } else if (length == int(expected.size()) && std::string(data.get(), length) == expected) {
                ++shared.wholeReads;
            } else {
                ++shared.badReads;
            }

            std::unique_ptr<char[]> part(fs::loadFilePart(fileName(i), 16, 8));
            if (part && std::string(part.get(), 16) != expected.substr(8, 16)) ++shared.badReads;

            std::vector<std::string> names;
            fs::getDirectoryListing("dir" + std::to_string(i % 3), names);
            fs::fileExists(fileName(i));
            fs::isDirectory("dir1");
        }
    }
}

struct Mounter {
    Shared* shared;
    int cycles;
};

// Whether the readers have met both states yet: a file found, and a file missing.
bool readersSawBoth(const Shared& shared) {
    return shared.wholeReads.load() > 0 && shared.nullReads.load() > 0;
}

void mounterLoop(void* user) {
    Mounter& m = *static_cast<Mounter*>(user);
    // On an idle machine the cycles can all pass before a reader has started, so keep cycling until
    // the readers have seen both states (within a bound).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int c = 0;
         c < m.cycles || (!readersSawBoth(*m.shared) && std::chrono::steady_clock::now() < deadline); ++c) {
        fs::mountArchive("even.pak");
        fs::mountArchive("all.pak");
        fs::unmountArchive("even.pak");
        fs::mountArchive("odd.pak");
        fs::unmountArchive("./all.pak");
        if (c % 4 == 3) fs::unmountAllArchives();
    }
    m.shared->stop = true;
}

class FileSystemThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.create("norvo-fsthreads-"));
        dir = tempDir.path();
        ASSERT_TRUE(tempDir.enter());
    }
    void TearDown() override {
        fs::unmountAllArchives();
        tempDir.leave();
    }

    NorvoTest::TempDir tempDir;  // removed after TearDown has left it
    std::string dir;
};

TEST_F(FileSystemThreadsTest, ReadsAreWholeOrNullWhileArchivesComeAndGo) {
    {
        fs::Archive all("all.pak", true), even("even.pak", true), odd("odd.pak", true);
        for (int i = 0; i < kFiles; ++i) {
            const std::string c = contents(i);
            all.addFile(fileName(i), c.data(), int(c.size()));
            fs::Archive& half = (i % 2 == 0) ? even : odd;
            half.addFile(fileName(i), c.data(), int(c.size()));
        }
    }

    Shared shared;
    Mounter mounter{&shared, 200};
    Norvo::Thread reader1(readerLoop, &shared);
    Norvo::Thread reader2(readerLoop, &shared);
    Norvo::Thread mounting(mounterLoop, &mounter);
    mounting.join();
    reader1.join();
    reader2.join();

    EXPECT_EQ(shared.badReads.load(), 0);
    EXPECT_GT(shared.wholeReads.load(), 0);
    EXPECT_GT(shared.nullReads.load(), 0);

    // Once every archive is gone, nothing is found; mounting again brings everything back.
    fs::unmountAllArchives();
    EXPECT_FALSE(fs::fileExists(fileName(0)));
    fs::mountArchive("all.pak");
    int length = 0;
    std::unique_ptr<char[]> data(fs::loadFile(fileName(5), &length, false));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data.get(), length), contents(5));
}

}  // namespace
