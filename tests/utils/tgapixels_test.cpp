// Tests of the TGA reader's vector loops: at every instruction-set level the processor has, every file
// decodes to exactly the pixels of the plain loops (or is refused by both). Files: the known-bad folder,
// the fuzzing seeds, and generated files of every kind, size and packet mix. Depends on the image
// module, its vector loops (internal header) and GoogleTest.
#include "../../Kestrel-Engine-Utils/src/image/tgapixels.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kestrelengine/image.h"
#include "tga_support.h"

namespace {

using Norvo::Image;
using Norvo::TGAPixels::VectorLevel;
using Bytes = std::vector<unsigned char>;
using NorvoTest::tgaHeader;

struct NamedFile {
    std::string name;
    Bytes bytes;
};

// A stored value of bytesPerValue bytes; one in eight true-colour values is the colour key, and
// neighbours often repeat so that the run-length files get runs.
Bytes randomValue(std::mt19937& random, int bytesPerValue) {
    Bytes value(static_cast<size_t>(bytesPerValue), 0);
    for (unsigned char& b : value) b = static_cast<unsigned char>(random());
    if (bytesPerValue >= 3 && random() % 8 == 0) {
        value[0] = 255;  // stored b, g, r
        value[1] = 0;
        value[2] = 255;
    }
    return value;
}

// Run-length packets of random kinds and lengths (1 to 128, short ones most often) covering count
// values; packets run across rows and past the last pixel.
void appendPackets(Bytes& out, std::mt19937& random, int bytesPerValue, int64_t count) {
    Bytes last = randomValue(random, bytesPerValue);
    int64_t covered = 0;
    while (covered < count) {
        const int n = random() % 4 == 0 ? 1 + int(random() % 128) : 1 + int(random() % 17);
        if (random() % 2) {
            out.push_back(static_cast<unsigned char>(0x80 | (n - 1)));
            if (random() % 2) last = randomValue(random, bytesPerValue);
            out.insert(out.end(), last.begin(), last.end());
        } else {
            out.push_back(static_cast<unsigned char>(n - 1));
            for (int i = 0; i < n; ++i) {
                if (random() % 3) last = randomValue(random, bytesPerValue);
                out.insert(out.end(), last.begin(), last.end());
            }
        }
        covered += n;
    }
}

// Files of every decoded type and depth, in both row orders and with widths around the vector
// loops' block sizes, each also cut short at a random point.
std::vector<NamedFile> generatedFiles() {
    std::mt19937 random(20240611);
    std::vector<NamedFile> files;
    const struct {
        int type, depth;
    } kinds[] = {{2, 32}, {2, 24}, {3, 16}, {3, 8}, {10, 32}, {10, 24}, {11, 16}, {11, 8}};
    const int widths[] = {1, 3, 15, 16, 17, 31, 33, 47, 48, 100, 129, 300};
    for (const auto& kind : kinds) {
        const int bytesPerValue = kind.depth / 8;
        for (int width : widths) {
            for (bool topDown : {false, true}) {
                const int height = 1 + int(random() % 5);
                Bytes file = tgaHeader(kind.type, width, height, kind.depth, topDown ? 0x20 : 0);
                if (kind.type >= 9) {
                    appendPackets(file, random, bytesPerValue, int64_t(width) * height);
                } else {
                    for (int i = 0; i < width * height; ++i) {
                        const Bytes value = randomValue(random, bytesPerValue);
                        file.insert(file.end(), value.begin(), value.end());
                    }
                }
                const std::string name = "type" + std::to_string(kind.type) + "_depth" +
                                         std::to_string(kind.depth) + "_width" + std::to_string(width) +
                                         (topDown ? "_top_down" : "_bottom_up");
                const size_t cut = 18 + random() % (file.size() - 17);
                files.push_back({name + "_cut", Bytes(file.begin(), file.begin() + cut)});
                files.push_back({name, std::move(file)});
            }
        }
    }
    return files;
}

// Every regular file of a folder.
std::vector<NamedFile> folderFiles(const std::string& dir) {
    std::vector<NamedFile> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tga") != 0) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        files.push_back({name, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    closedir(d);
    return files;
}

// The image as comparable bytes: its sides, then its pixels; "refused" when it did not decode.
std::string decodeAt(VectorLevel level, const Bytes& file, bool colorKey) {
    Norvo::TGAPixels::limitLevel(level);
    std::unique_ptr<Image> image(Norvo::loadTGA(file.data(), int32_t(file.size()), colorKey));
    Norvo::TGAPixels::limitLevel(VectorLevel::SSSE3);
    if (!image) return "refused";
    std::string bytes = std::to_string(image->getWidth()) + "x" + std::to_string(image->getHeight()) + ":";
    bytes.append(reinterpret_cast<const char*>(image->pixels),
                 size_t(image->getWidth()) * image->getHeight() * 4);
    return bytes;
}

class TGAVectorLevels : public testing::TestWithParam<VectorLevel> {
protected:
    void SetUp() override {
        if (GetParam() > Norvo::TGAPixels::supportedLevel()) GTEST_SKIP() << "this processor lacks the level";
    }

    void expectSameAsPlain(const std::vector<NamedFile>& files) {
        ASSERT_FALSE(files.empty());
        for (const NamedFile& file : files) {
            for (bool colorKey : {false, true}) {
                EXPECT_EQ(decodeAt(GetParam(), file.bytes, colorKey),
                          decodeAt(VectorLevel::Plain, file.bytes, colorKey))
                    << file.name << (colorKey ? " with the colour key" : "");
            }
        }
    }
};

TEST_P(TGAVectorLevels, GeneratedFilesDecodeAsWithThePlainLoops) {
    expectSameAsPlain(generatedFiles());
}

TEST_P(TGAVectorLevels, TestAndSeedFilesDecodeAsWithThePlainLoops) {
    std::vector<NamedFile> files = folderFiles(std::string(NORVO_TEST_DATA_DIR) + "/bad_tga");
    const std::vector<NamedFile> seeds = folderFiles(std::string(NORVO_SOURCE_DIR) + "/fuzz/corpus/tga");
    ASSERT_FALSE(seeds.empty());
    files.insert(files.end(), seeds.begin(), seeds.end());
    expectSameAsPlain(files);
}

// A picture large enough that the run-length loop crosses many rows, with the packet mix of a real
// picture: long runs over flat areas, short runs and raw packets over noise.
TEST_P(TGAVectorLevels, LargeGreyRunLengthPictureDecodesAsWithThePlainLoops) {
    std::mt19937 random(7);
    const int width = 1000, height = 64;
    Bytes file = tgaHeader(11, width, height, 8);
    for (int row = 0; row < height; ++row) {
        int x = 0;
        while (x < width) {
            if (random() % 3 == 0) {
                const int n = 1 + int(random() % 128);
                file.push_back(static_cast<unsigned char>(0x80 | (n - 1)));
                file.push_back(static_cast<unsigned char>(random()));
                x += n;
            } else {
                const int n = 1 + int(random() % 6);
                file.push_back(static_cast<unsigned char>(n - 1));
                for (int i = 0; i < n; ++i) file.push_back(static_cast<unsigned char>(random()));
                x += n;
            }
        }
    }
    expectSameAsPlain({{"grey picture", file}});
}

INSTANTIATE_TEST_SUITE_P(Levels, TGAVectorLevels, testing::Values(VectorLevel::SSE2, VectorLevel::SSSE3),
                         [](const testing::TestParamInfo<VectorLevel>& info) {
                             return info.param == VectorLevel::SSE2 ? "SSE2" : "SSSE3";
                         });

TEST(TGAVectorLevel, LimitGoesDownAndBackUpToWhatTheProcessorHas) {
    const VectorLevel supported = Norvo::TGAPixels::supportedLevel();
    Norvo::TGAPixels::limitLevel(VectorLevel::Plain);
    EXPECT_EQ(Norvo::TGAPixels::activeLevel(), VectorLevel::Plain);
    Norvo::TGAPixels::limitLevel(VectorLevel::SSSE3);
    EXPECT_EQ(Norvo::TGAPixels::activeLevel(), supported);
#if defined(__x86_64__)
    EXPECT_GE(supported, VectorLevel::SSE2);  // every x86-64 processor has it
#endif
}

}  // namespace
