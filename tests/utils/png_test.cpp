// Tests of the PNG reader: pictures written by ImageMagick in every colour type decode to the pixels
// ImageMagick reads back, and known-bad files are refused with a reason. In a build without PNG support
// every file is refused silently. Depends on the image module and GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrelengine/image.h"

namespace {

constexpr bool kWithPNG = NORVO_TEST_WITH_PNG;

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string dataPath(const std::string& name) {
    return std::string(NORVO_TEST_DATA_DIR) + "/" + name;
}

// A picture of tests/data/png (written by its generate.sh), with what its header must say.
struct PictureCase {
    const char* name;
    int depth;
    int colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced;
};

std::ostream& operator<<(std::ostream& os, const PictureCase& c) {
    return os << c.name;
}

const PictureCase kPictures[] = {
    {"grey", 8, 0, false},       {"grey1", 1, 0, false},    {"grey16", 16, 0, false},
    {"grey_alpha", 8, 4, false}, {"rgb", 8, 2, false},      {"rgb_trns", 8, 2, false},
    {"rgba", 8, 6, false},       {"rgba16", 16, 6, false},  {"palette_trns", 8, 3, false},
    {"interlaced", 8, 6, true},  {"palette2", 2, 3, false}, {"palette4_interlaced", 4, 3, true},
};

// What ImageMagick reads back from tests/data/png/NAME.png, as 8-bit samples: its 8-bit report, or for
// a 16-bit file its 16-bit report with each sample v scaled to v / 257 rounded.
std::vector<unsigned char> expectedPixels(const PictureCase& c) {
    const std::string base = dataPath(std::string("png/") + c.name);
    if (c.depth != 16) return readBytes(base + ".rgba");
    const std::vector<unsigned char> wide = readBytes(base + ".rgba16");
    std::vector<unsigned char> samples;
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        const unsigned v = wide[i] << 8 | wide[i + 1];
        samples.push_back(static_cast<unsigned char>((2 * v + 257) / 514));
    }
    return samples;
}

class PNGPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(PNGPicture, DecodesToThePixelsImageMagickReports) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    const PictureCase& c = GetParam();
    const std::vector<unsigned char> file = readBytes(dataPath(std::string("png/") + c.name + ".png"));
    const std::vector<unsigned char> want = expectedPixels(c);
    ASSERT_GT(file.size(), 33u);
    // The file is what the case says it is.
    EXPECT_EQ(file[24], c.depth);
    EXPECT_EQ(file[25], c.colourType);
    EXPECT_EQ(file[28], c.interlaced ? 1 : 0);

    std::string error;
    Norvo::Image* image = Norvo::loadPNG(file.data(), int32_t(file.size()), &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(image->getWidth(), 7);
    EXPECT_EQ(image->getHeight(), 5);
    ASSERT_EQ(want.size(), 7u * 5u * 4u);
    const unsigned char* got = reinterpret_cast<const unsigned char*>(image->pixels);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(int(got[i]), int(want[i])) << "pixel " << i / 4 << ", channel " << i % 4;
    delete image;
}

// Every shorter prefix of a good file is refused, interlaced or not: never a partial picture.
TEST_P(PNGPicture, EveryTruncationIsRefused) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    const std::vector<unsigned char> file =
        readBytes(dataPath(std::string("png/") + GetParam().name + ".png"));
    for (size_t length = 0; length < file.size(); ++length) {
        // An exact-size copy, so that a read past the end is caught at the end.
        std::vector<unsigned char> cut(file.begin(), file.begin() + length);
        std::string error;
        Norvo::Image* image = Norvo::loadPNG(cut.data(), int32_t(length), &error);
        EXPECT_EQ(image, nullptr) << length << " of " << file.size() << " bytes";
        EXPECT_NE(error, "") << length;
        delete image;
    }
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, PNGPicture, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// tests/data/bad_png (written by its generate.py): each file is refused with one line of reason.
TEST(PNGBadFiles, EveryKnownBadFileIsRefusedWithAReason) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("bad_png"))) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        const std::vector<unsigned char> bytes = readBytes(entry.path().string());
        std::string error;
        Norvo::Image* image = Norvo::loadPNG(bytes.data(), int32_t(bytes.size()), &error);
        EXPECT_EQ(image, nullptr) << entry.path().filename();
        EXPECT_NE(error, "") << entry.path().filename();
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        delete image;
        // The reason is optional.
        EXPECT_EQ(Norvo::loadPNG(bytes.data(), int32_t(bytes.size())), nullptr);
    }
    EXPECT_GT(files, 0) << "no files in " << dataPath("bad_png");
}

// A refusal says what is wrong with the file, not only where libpng noticed it: a claimed size past
// the limit is refused by the size check itself, before any pixel memory; a header's fault is named
// rather than "Invalid IHDR data", a stream cut before its checksum rather than "Not enough image
// data"; and an index past the palette's end, which libpng would turn into opaque black, is refused.
TEST(PNGBadFiles, ReasonsNameTheCause) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"huge_claim.png", "100000 x 100000 pixels is more than the image pixel limit"},
        {"huge_claim_rgba16.png", "60000 x 60000 pixels is more than the image pixel limit"},
        {"side_past_limit.png", "Image width exceeds user limit in IHDR"},
        {"width_past_limit.png", "Image width exceeds user limit in IHDR"},
        {"zero_width.png", "Image width is zero in IHDR"},
        {"bad_depth.png", "Invalid color type/bit depth combination in IHDR"},
        {"idat_no_checksum.png",
         "damaged compressed data: the stream ends after the last row without its checksum"},
        {"idat_short.png", "Not enough image data"},
        {"palette_index_past_end.png", "palette index 5 is past the end of the 2-entry palette"},
        {"palette_index_at_end.png", "palette index 3 is past the end of the 3-entry palette"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = readBytes(dataPath(std::string("bad_png/") + c.file));
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::string error;
        EXPECT_EQ(Norvo::loadPNG(bytes.data(), int32_t(bytes.size()), &error), nullptr) << c.file;
        EXPECT_EQ(error, c.reason) << c.file;
    }
}

// The caller's image pixel limit applies to PNG files as to TGA: a picture one pixel over it is
// refused by the size check, one exactly at it decodes.
TEST(PNGBadFiles, TheImagePixelLimitIsTheCallers) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    const std::vector<unsigned char> file = readBytes(dataPath("png/rgba.png"));
    Norvo::Image* full = Norvo::loadPNG(file.data(), int32_t(file.size()));
    ASSERT_NE(full, nullptr);
    const int64_t pixels = int64_t(full->getWidth()) * full->getHeight();
    delete full;

    const int64_t saved = Norvo::getImagePixelLimit();
    ASSERT_TRUE(Norvo::setImagePixelLimit(pixels - 1));
    std::string error;
    EXPECT_EQ(Norvo::loadPNG(file.data(), int32_t(file.size()), &error), nullptr);
    EXPECT_NE(error.find("is more than the image pixel limit"), std::string::npos) << error;
    ASSERT_TRUE(Norvo::setImagePixelLimit(pixels));
    Norvo::Image* atLimit = Norvo::loadPNG(file.data(), int32_t(file.size()));
    EXPECT_NE(atLimit, nullptr);
    delete atLimit;
    Norvo::setImagePixelLimit(saved);
}

TEST(PNGWithoutSupport, EveryFileIsRefusedWithoutAReason) {
    if (kWithPNG) GTEST_SKIP() << "built with PNG support";
    for (const PictureCase& c : kPictures) {
        const std::vector<unsigned char> file = readBytes(dataPath(std::string("png/") + c.name + ".png"));
        std::string error = "untouched";
        EXPECT_EQ(Norvo::loadPNG(file.data(), int32_t(file.size()), &error), nullptr) << c.name;
        EXPECT_EQ(error, "untouched");
    }
}

}  // namespace
