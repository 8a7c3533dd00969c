// Tests of the image module: pixel access, the TGA reader and writer, one-bit expansion, halving,
// bilinear sampling. Depends on the image module, GoogleTest and the known-bad files in tests/data.
#include "kestrelengine/image.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tga_support.h"

namespace Norvo {
// Lets the checks compare and print pixels directly.
bool operator==(const Pixel& a, const Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}
}  // namespace Norvo

namespace {

using Norvo::Image;
using Norvo::Pixel;
using Bytes = std::vector<unsigned char>;

using NorvoTest::tgaHeader;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using ImagePtr = std::unique_ptr<Image>;

ImagePtr decode(const Bytes& file, bool colorKey) {
    return ImagePtr(Norvo::loadTGA(file.data(), int32_t(file.size()), colorKey));
}

// Every pixel, row 0 (the top) first.
std::vector<Pixel> pixelsOf(const Image& image) {
    return std::vector<Pixel>(image.pixels, image.pixels + int64_t(image.getWidth()) * image.getHeight());
}

// Sample colours. In files, true colour is stored B, G, R (, A).
const Pixel kRed = {200, 10, 20, 255};
const Pixel kGreen = {30, 210, 40, 255};
const Pixel kBlue = {50, 60, 220, 255};
const Pixel kGrey = {90, 90, 90, 255};
const Pixel kWhite = {255, 255, 255, 255};
const Pixel kKey = {255, 0, 255, 255};
const Pixel kKeyed = {255, 0, 255, 0};

Bytes bgr(const Pixel& p) {
    return {p.b, p.g, p.r};
}
Bytes bgra(const Pixel& p) {
    return {p.b, p.g, p.r, p.a};
}

struct DecodeCase {
    const char* name;
    Bytes file;
    bool colorKey;
    bool decodes;
    int width;
    int height;
    std::vector<Pixel> pixels;  // top row first
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

const Pixel kHalfKey = {255, 0, 255, 128};

const DecodeCase kDecodeCases[] = {
    {"SeventeenBytes", Bytes(17, 0), false, false, 0, 0, {}},
    {"IdLengthPastEnd", tgaHeader(2, 0, 0, 32, 0, 5), false, false, 0, 0, {}},
    {"IdSkipped", tgaHeader(2, 1, 1, 24, 0, 3) + Bytes{1, 2, 3} + bgr(kRed), false, true, 1, 1, {kRed}},
    {"ColourMappedType1",
     tgaHeader(1, 2, 1, 8, 0, 0, 2, 24) + bgr(kRed) + bgr(kGreen) + Bytes{0, 1},
     false,
     false,
     0,
     0,
     {}},
    {"ColourMappedType9",
     tgaHeader(9, 2, 1, 8, 0, 0, 2, 24) + bgr(kRed) + bgr(kGreen) + Bytes{0x81, 0},
     false,
     false,
     0,
     0,
     {}},
    {"ColourMapSkipped",
     tgaHeader(2, 1, 1, 24, 0, 0, 2, 24) + Bytes(6, 7) + bgr(kBlue),
     false,
     true,
     1,
     1,
     {kBlue}},
    {"ColourMap15BitEntriesTakeTwoBytes",
     tgaHeader(2, 1, 1, 24, 0, 0, 3, 15) + Bytes(6, 7) + bgr(kBlue),
     false,
     true,
     1,
     1,
     {kBlue}},
    {"ColourMapPastEnd", tgaHeader(2, 1, 1, 24, 0, 0, 10, 24) + Bytes(20, 0), false, false, 0, 0, {}},
    {"BottomUp24",
     tgaHeader(2, 2, 2, 24) + bgr(kRed) + bgr(kGreen) + bgr(kBlue) + bgr(kGrey),
     false,
     true,
     2,
     2,
     {kBlue, kGrey, kRed, kGreen}},
    {"TopDown24",
     tgaHeader(2, 2, 2, 24, 0x20) + bgr(kRed) + bgr(kGreen) + bgr(kBlue) + bgr(kGrey),
     false,
     true,
     2,
     2,
     {kRed, kGreen, kBlue, kGrey}},
    {"TopDown32KeepsAlpha",
     tgaHeader(2, 2, 1, 32, 0x20) + Bytes{1, 2, 3, 4} + Bytes{5, 6, 7, 8},
     false,
     true,
     2,
     1,
     {{3, 2, 1, 4}, {7, 6, 5, 8}}},
    {"OtherDescriptorBitsIgnored",
     tgaHeader(2, 1, 2, 24, 0x1f) + bgr(kRed) + bgr(kGreen),
     false,
     true,
     1,
     2,
     {kGreen, kRed}},
    {"Grey8",
     tgaHeader(3, 2, 1, 8, 0x20) + Bytes{0, 200},
     false,
     true,
     2,
     1,
     {{0, 0, 0, 255}, {200, 200, 200, 255}}},
    {"GreyAlpha16", tgaHeader(3, 1, 1, 16) + Bytes{70, 9}, false, true, 1, 1, {{70, 70, 70, 9}}},
    {"TrueColour16ReadsNothing", tgaHeader(2, 3, 2, 16), false, true, 3, 2, std::vector<Pixel>(6, kWhite)},
    {"Grey24ReadsNothing", tgaHeader(3, 1, 1, 24), false, true, 1, 1, {kWhite}},
    {"RleRunFillsTwo", tgaHeader(10, 2, 1, 24) + Bytes{0x81} + bgr(kRed), false, true, 2, 1, {kRed, kRed}},
    {"RleRawStoresBoth",
     tgaHeader(10, 2, 1, 24) + Bytes{0x01} + bgr(kRed) + bgr(kGreen),
     false,
     true,
     2,
     1,
     {kRed, kGreen}},
    {"RleRunAcrossRowsBottomUp",
     tgaHeader(10, 3, 2, 24) + Bytes{0x83} + bgr(kRed) + Bytes{0x01} + bgr(kGreen) + bgr(kBlue),
     false,
     true,
     3,
     2,
     {kRed, kGreen, kBlue, kRed, kRed, kRed}},
    {"RleRunOf128", tgaHeader(10, 128, 1, 32, 0x20) + Bytes{0xff} + bgra(kBlue), false, true, 128, 1,
     std::vector<Pixel>(128, kBlue)},
    {"RleSurplusPacketsIgnored",
     tgaHeader(11, 2, 1, 8) + Bytes{0x81, 40, 0x85},
     false,
     true,
     2,
     1,
     {{40, 40, 40, 255}, {40, 40, 40, 255}}},
    {"RleRunPastEndIsCut",
     tgaHeader(11, 2, 1, 8) + Bytes{0x8f, 40},
     false,
     true,
     2,
     1,
     {{40, 40, 40, 255}, {40, 40, 40, 255}}},
    {"RleRawOverhangStillNeedsItsBytes",
     tgaHeader(11, 2, 1, 8) + Bytes{0x03, 1, 2, 3},
     false,
     false,
     0,
     0,
     {}},
    {"RleRawOverhangComplete",
     tgaHeader(11, 2, 1, 8) + Bytes{0x03, 1, 2, 3, 4},
     false,
     true,
     2,
     1,
     {{1, 1, 1, 255}, {2, 2, 2, 255}}},
    {"RleGreyAlpha16",
     tgaHeader(11, 2, 1, 16) + Bytes{0x81, 50, 60},
     false,
     true,
     2,
     1,
     {{50, 50, 50, 60}, {50, 50, 50, 60}}},
    {"RleOddDepthReadsOnlyHeaders",
     tgaHeader(10, 3, 1, 15) + Bytes{0x80, 0x01},
     false,
     true,
     3,
     1,
     {kWhite, kWhite, kWhite}},
    {"RleMissingPacket", tgaHeader(10, 2, 1, 24) + Bytes{0x80} + bgr(kRed), false, false, 0, 0, {}},
    {"RleRunWithoutValue", tgaHeader(10, 2, 1, 24) + Bytes{0x81, 1, 2}, false, false, 0, 0, {}},
    {"TruncatedRaw32", tgaHeader(2, 2, 2, 32) + Bytes(15, 1), false, false, 0, 0, {}},
    {"TruncatedRaw24LastByte",
     tgaHeader(2, 2, 1, 24, 0x20) + bgr(kRed) + Bytes{1, 2},
     false,
     false,
     0,
     0,
     {}},
    {"ColorKeyMakesTransparent",
     tgaHeader(2, 2, 1, 24, 0x20) + bgr(kKey) + bgr(kRed),
     true,
     true,
     2,
     1,
     {kKeyed, kRed}},
    {"ColorKeyOffStaysOpaque",
     tgaHeader(2, 2, 1, 24, 0x20) + bgr(kKey) + bgr(kRed),
     false,
     true,
     2,
     1,
     {kKey, kRed}},
    {"ColorKeyAnyAlpha", tgaHeader(2, 1, 1, 32) + bgra(kHalfKey), true, true, 1, 1, {kKeyed}},
    {"ColorKeyNearMissUntouched",
     tgaHeader(2, 1, 1, 24) + Bytes{254, 0, 255},
     true,
     true,
     1,
     1,
     {{255, 0, 254, 255}}},
    {"ColorKeyInRleRun",
     tgaHeader(10, 2, 1, 32) + Bytes{0x81} + bgra(kKey),
     true,
     true,
     2,
     1,
     {kKeyed, kKeyed}},
    {"ColorKeyNeverHitsGrey", tgaHeader(3, 1, 1, 8) + Bytes{255}, true, true, 1, 1, {kWhite}},
    // Rows wide enough for the word-wide conversion loops, with a remainder after them.
    {"Raw24WideRowsWithKey",
     tgaHeader(2, 5, 2, 24) + bgr(kRed) + bgr(kGreen) + bgr(kKey) + bgr(kBlue) + bgr(kKey) + bgr(kGrey) +
         bgr(kKey) + bgr(kRed) + bgr(kGreen) + bgr(kBlue),
     true,
     true,
     5,
     2,
     {kGrey, kKeyed, kRed, kGreen, kBlue, kRed, kGreen, kKeyed, kBlue, kKeyed}},
    {"Rle24RawPacketAcrossWideRows",
     tgaHeader(10, 5, 2, 24) + Bytes{0x09} + bgr(kRed) + bgr(kGreen) + bgr(kKey) + bgr(kBlue) + bgr(kKey) +
         bgr(kGrey) + bgr(kKey) + bgr(kRed) + bgr(kGreen) + bgr(kBlue),
     false,
     true,
     5,
     2,
     {kGrey, kKey, kRed, kGreen, kBlue, kRed, kGreen, kKey, kBlue, kKey}},
    {"Raw32WideRowWithKey",
     tgaHeader(2, 5, 1, 32) + bgra(kHalfKey) + bgra(kRed) + bgra(kGreen) + bgra(kBlue) + bgra(kHalfKey),
     true,
     true,
     5,
     1,
     {kKeyed, kRed, kGreen, kBlue, kKeyed}},
    {"Grey8WideRow",
     tgaHeader(3, 6, 1, 8) + Bytes{0, 1, 2, 128, 254, 255},
     false,
     true,
     6,
     1,
     {{0, 0, 0, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, {128, 128, 128, 255}, {254, 254, 254, 255}, kWhite}},
    {"ZeroWidth", tgaHeader(2, 0, 5, 32), false, true, 0, 5, {}},
    {"ZeroHeightRle", tgaHeader(10, 7, 0, 24), false, true, 7, 0, {}},
    {"HugeClaimRefused", tgaHeader(2, 65535, 65535, 32), false, false, 0, 0, {}},
    {"HugeClaimWithoutBytesPerPixelRefused", tgaHeader(2, 65535, 65535, 16), false, false, 0, 0, {}},
};

class LoadTGATest : public testing::TestWithParam<DecodeCase> {};

TEST_P(LoadTGATest, Decodes) {
    const DecodeCase& c = GetParam();
    ImagePtr image = decode(c.file, c.colorKey);
    if (!c.decodes) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
    EXPECT_EQ(pixelsOf(*image), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTGATest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Every prefix of a valid file that is shorter than its pixel data is refused, never a partial image.
TEST(LoadTGA, EveryTruncationIsRefused) {
    const Bytes files[] = {
        tgaHeader(2, 3, 2, 32) + Bytes(24, 9),
        tgaHeader(3, 2, 2, 16, 0x20, 2) + Bytes{1, 2} + Bytes(8, 9),
        tgaHeader(10, 3, 2, 24) + Bytes{0x82} + bgr(kRed) + Bytes{0x02} + bgr(kGreen) + bgr(kBlue) +
            bgr(kGrey),
        tgaHeader(11, 4, 1, 8, 0x20) + Bytes{0x00, 5, 0x82, 6},
    };
    for (const Bytes& file : files) {
        ASSERT_NE(decode(file, false), nullptr);
        for (size_t n = 0; n < file.size(); ++n) {
            Bytes prefix(file.begin(), file.begin() + n);
            EXPECT_EQ(decode(prefix, false), nullptr) << "prefix of " << n << " bytes";
        }
    }
}

TEST(LoadTGA, NullDataIsRefused) {
    EXPECT_EQ(Norvo::loadTGA(static_cast<const unsigned char*>(nullptr), 0, false), nullptr);
}

// The known-bad files: every one must be refused, with and without the colour key.
TEST(LoadTGA, KnownBadFilesAreRefused) {
    std::string dir = std::string(NORVO_TEST_DATA_DIR) + "/bad_tga";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int checked = 0;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tga") != 0) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(decode(file, false), nullptr) << name;
        EXPECT_EQ(decode(file, true), nullptr) << name << " (colour key)";
        ++checked;
    }
    closedir(d);
    EXPECT_GT(checked, 0);
}

TEST(SaveTGA, WritesTopDown32BitFile) {
    Image image(2, 1);
    image.setPixel(0, Pixel{1, 2, 3, 4});
    image.setPixel(1, Pixel{5, 6, 7, 8});
    int32_t length = -1;
    std::unique_ptr<unsigned char[]> file(Norvo::saveTGA(&image, length));
    ASSERT_NE(file, nullptr);
    Bytes expected = tgaHeader(2, 2, 1, 32, 0x20) + Bytes{3, 2, 1, 4, 7, 6, 5, 8};
    ASSERT_EQ(length, int32_t(expected.size()));
    EXPECT_EQ(Bytes(file.get(), file.get() + length), expected);
}

TEST(SaveTGA, LoadGivesTheSamePixels) {
    Image image(5, 3);
    for (int i = 0; i < 15; ++i) {
        image.setPixel(i, Pixel{uint8_t(i * 17), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 11 + 1)});
    }
    image.setPixel(4, kKey);
    int32_t length = 0;
    std::unique_ptr<unsigned char[]> file(Norvo::saveTGA(&image, length));
    ASSERT_NE(file, nullptr);
    ImagePtr back(Norvo::loadTGA(file.get(), length, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getWidth(), 5);
    EXPECT_EQ(back->getHeight(), 3);
    EXPECT_EQ(pixelsOf(*back), pixelsOf(image));

    int32_t width = 0, height = 0;
    Norvo::getTGASize(file.get(), width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
}

TEST(SaveTGA, EmptyImageIsJustAHeader) {
    Image image;
    int32_t length = 0;
    std::unique_ptr<unsigned char[]> file(Norvo::saveTGA(&image, length));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Bytes(file.get(), file.get() + length), tgaHeader(2, 0, 0, 32, 0x20));
}

TEST(GetTGASize, ReadsLittleEndianSides) {
    Bytes header = tgaHeader(2, 0x1234, 0xfedc, 32);
    int32_t width = 0, height = 0;
    Norvo::getTGASize(header.data(), width, height);
    EXPECT_EQ(width, 0x1234);
    EXPECT_EQ(height, 0xfedc);
}

TEST(Image, ConstructedSizes) {
    Image empty;
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);

    Image sized(3, 4);
    EXPECT_NE(sized.pixels, nullptr);
    EXPECT_EQ(sized.getWidth(), 3);
    EXPECT_EQ(sized.getHeight(), 4);

    // Sizes that cannot be an image leave it empty instead of allocating garbage.
    const int32_t refused[][2] = {{-1, 4}, {4, -1}, {-2, -2}, {65536, 65536}, {INT32_MAX, 2}};
    for (const auto& size : refused) {
        Image image(size[0], size[1]);
        EXPECT_EQ(image.pixels, nullptr) << size[0] << " x " << size[1];
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_EQ(image.getHeight(), 0);
    }
}

TEST(Image, PixelAccessBounds) {
    Image image(3, 2);
    for (int i = 0; i < 6; ++i) image.setPixel(i, Pixel{uint8_t(i), 0, 0, 0});
    EXPECT_EQ(image.getPixel(2, 1), image.pixels + 5);
    EXPECT_EQ(image.getPixel(4), image.pixels + 4);
    const int32_t outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}};
    for (const auto& xy : outside) EXPECT_EQ(image.getPixel(xy[0], xy[1]), nullptr) << xy[0] << "," << xy[1];
    EXPECT_EQ(image.getPixel(-1), nullptr);
    EXPECT_EQ(image.getPixel(6), nullptr);

    // An x past the end of a row lands in the next row; entries outside the image are ignored.
    image.setPixel(4, 0, kRed);
    EXPECT_EQ(*image.getPixel(1, 1), kRed);
    image.setPixel(3, 1, kGreen);
    image.setPixel(-1, 0, kGreen);
    image.setPixel(6, kGreen);
    image.setPixel(-1, kGreen);
    EXPECT_EQ(
        pixelsOf(image),
        (std::vector<Pixel>{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, kRed, {5, 0, 0, 0}}));
}

TEST(Image, IsPowerOfTwo) {
    const struct {
        int32_t width, height;
        bool expected;
    } cases[] = {{0, 16, false}, {16, 0, false},   {24, 16, false}, {16, 24, false},
                 {1, 1, true},   {128, 256, true}, {2, 1, true},    {65536, 2048, true}};
    for (const auto& c : cases) {
        Image image(c.width, c.height);
        EXPECT_EQ(image.isPowerOfTwo(), c.expected) << c.width << " x " << c.height;
    }
    EXPECT_TRUE(IS_POW2(1 << 30));
    EXPECT_FALSE(IS_POW2(0));
    EXPECT_FALSE(IS_POW2(6));
}

struct BitsCase {
    const char* name;
    int32_t length;
    int32_t width;
    int32_t height;
    bool decodes;
};

class CreateImageFromBitsSizeTest : public testing::TestWithParam<BitsCase> {};

TEST_P(CreateImageFromBitsSizeTest, AcceptsOnlyMatchingSizes) {
    const BitsCase& c = GetParam();
    Bytes data(4096, 0xa5);
    // Refused sizes are decided before any byte is read, so a short buffer is safe here.
    ImagePtr image(Norvo::createImageFromBits(data.data(), c.length, c.width, c.height, false));
    if (!c.decodes) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateImageFromBitsSizeTest,
    testing::Values(BitsCase{"BuiltInFont", 4096, 128, 256, true},
                    BitsCase{"OneRowShort", 4096, 128, 255, false},
                    BitsCase{"OneByteShort", 4095, 128, 256, false}, BitsCase{"Empty", 0, 0, 0, true},
                    BitsCase{"NegativeSidesWithMatchingProduct", 4096, -128, -256, false},
                    BitsCase{"NegativeLength", -4096, 128, 256, false},
                    BitsCase{"LengthTimesEightOverflows32Bits", 0x20000000, 65536, 65536, false},
                    BitsCase{"AboveTheSizeLimit", 0x4000000, 32768, 16384, false}),
    [](const testing::TestParamInfo<BitsCase>& info) { return info.param.name; });

TEST(CreateImageFromBits, MostSignificantBitFirst) {
    const Bytes data = {0x80, 0x01};
    const Pixel ink = kWhite;
    const Pixel black = {0, 0, 0, 255};
    const Pixel clear = {255, 255, 255, 0};
    ImagePtr opaque(Norvo::createImageFromBits(data.data(), 2, 4, 4, false));
    ASSERT_NE(opaque, nullptr);
    std::vector<Pixel> expected(16, black);
    expected[0] = ink;
    expected[15] = ink;
    EXPECT_EQ(pixelsOf(*opaque), expected);

    ImagePtr transparent(Norvo::createImageFromBits(data.data(), 2, 4, 4, true));
    ASSERT_NE(transparent, nullptr);
    std::vector<Pixel> expectedClear(16, clear);
    expectedClear[0] = ink;
    expectedClear[15] = ink;
    EXPECT_EQ(pixelsOf(*transparent), expectedClear);
}

struct HalfCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<Pixel> source;
    int32_t halfWidth;
    int32_t halfHeight;
    std::vector<Pixel> expected;
};

class CreateHalfSizeImageTest : public testing::TestWithParam<HalfCase> {};

TEST_P(CreateHalfSizeImageTest, Averages) {
    const HalfCase& c = GetParam();
    Image source(c.width, c.height);
    for (size_t i = 0; i < c.source.size(); ++i) source.setPixel(int32_t(i), c.source[i]);
    ImagePtr half(Norvo::createHalfSizeImage(&source));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->getWidth(), c.halfWidth);
    EXPECT_EQ(half->getHeight(), c.halfHeight);
    EXPECT_EQ(pixelsOf(*half), c.expected);
}

const Pixel k0 = {0, 0, 0, 0};
const Pixel k4 = {4, 8, 12, 16};
const Pixel k1 = {1, 1, 1, 1};
const Pixel k2 = {2, 2, 2, 2};
const Pixel k99 = {99, 99, 99, 99};

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateHalfSizeImageTest,
    testing::Values(HalfCase{"TwoByTwo", 2, 2, {k0, k4, k4, k4}, 1, 1, {{3, 6, 9, 12}}},
                    HalfCase{"TruncatesTowardZero", 2, 2, {k1, k2, k2, k2}, 1, 1, {{1, 1, 1, 1}}},
                    HalfCase{"ThreeByOneDropsLastColumn", 3, 1, {k0, k4, k99}, 1, 1, {{2, 4, 6, 8}}},
                    HalfCase{"OneByThreeDropsLastRow", 1, 3, {k4, k0, k99}, 1, 1, {{2, 4, 6, 8}}},
                    HalfCase{"OneByOne", 1, 1, {k4}, 1, 1, {k4}},
                    HalfCase{"FourByOne", 4, 1, {k0, k4, k4, k4}, 2, 1, {{2, 4, 6, 8}, k4}},
                    HalfCase{"OddBoth",
                             5,
                             3,
                             {k4, k4, k0, k0, k99, k4, k4, k0, k0, k99, k99, k99, k99, k99, k99},
                             2,
                             1,
                             {k4, k0}},
                    HalfCase{"EmptyStaysEmpty", 0, 4, {}, 0, 0, {}}),
    [](const testing::TestParamInfo<HalfCase>& info) { return info.param.name; });

struct SampleCase {
    const char* name;
    float u, v;
    float r;  // expected red; the 2 x 2 test picture's red channel is 0, 100, 200, 255
};

class SampleBilinearTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleBilinearTest, WeightsAndWrap) {
    const SampleCase& c = GetParam();
    Image image(2, 2);
    const uint8_t red[4] = {0, 100, 200, 255};
    for (int i = 0; i < 4; ++i) image.setPixel(i, Pixel{red[i], 255, 0, 51});
    float r = -1, g = -1, b = -1, a = -1;
    image.sampleBilinear(c.u, c.v, r, g, b, a);
    EXPECT_NEAR(r, c.r / 255.0f, 1e-5f);
    EXPECT_NEAR(g, 1.0f, 1e-5f);
    EXPECT_NEAR(b, 0.0f, 1e-6f);
    EXPECT_NEAR(a, 0.2f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleBilinearTest,
    testing::Values(SampleCase{"Corner", 0.0f, 0.0f, 0.0f}, SampleCase{"Texel11", 0.5f, 0.5f, 255.0f},
                    SampleCase{"HalfwayAlongX", 0.25f, 0.0f, 50.0f},
                    SampleCase{"HalfwayAlongY", 0.0f, 0.25f, 100.0f},
                    SampleCase{
                        "QuarterWeights", 0.125f, 0.375f,
                        0.75f * 0.25f * 0 + 0.25f * 0.25f * 100 + 0.75f * 0.75f * 200 + 0.25f * 0.75f * 255},
                    SampleCase{"WrapsPastRightEdge", 0.75f, 0.0f, 50.0f},
                    SampleCase{"WrapsPastBottomEdge", 0.0f, 0.75f, 100.0f},
                    SampleCase{"WholeTurnIsIdentity", 1.5f, -0.5f, 255.0f},
                    SampleCase{"NegativeBlendsNeighbours", -0.25f, 0.0f, 50.0f},
                    SampleCase{"NegativeBothAxes", -0.25f, -0.25f, (0 + 100 + 200 + 255) / 4.0f},
                    SampleCase{"FarAwayStillWraps", 1000.25f, 0.0f, 50.0f}),
    [](const testing::TestParamInfo<SampleCase>& info) { return info.param.name; });

TEST(SampleBilinearDeathTest, RequiresPowerOfTwoSides) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Image image(3, 2);
    for (int i = 0; i < 6; ++i) image.setPixel(i, kRed);
    float r, g, b, a;
    EXPECT_DEATH(image.sampleBilinear(0.5f, 0.5f, r, g, b, a),
                 "IS_POW2\\(getWidth\\(\\)\\) && IS_POW2\\(getHeight\\(\\)\\)");
}

// ---- The image pixel limit ----

// Puts the default limit back whatever a test set.
class ImagePixelLimitTest : public testing::Test {
protected:
    void TearDown() override { Norvo::setImagePixelLimit(Norvo::kDefaultImagePixelLimit); }
};

TEST_F(ImagePixelLimitTest, SetterTakesOnlyLimitsUpToTheHardCap) {
    EXPECT_EQ(Norvo::getImagePixelLimit(), int64_t(1) << 26);
    const struct {
        int64_t pixels;
        bool taken;
    } cases[] = {
        {1, true},   {12345, true},      {int64_t(1) << 28, true},        {0, false},
        {-1, false}, {INT64_MIN, false}, {(int64_t(1) << 28) + 1, false}, {INT64_MAX, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Norvo::setImagePixelLimit(777));
        EXPECT_EQ(Norvo::setImagePixelLimit(c.pixels), c.taken) << c.pixels;
        EXPECT_EQ(Norvo::getImagePixelLimit(), c.taken ? c.pixels : 777) << c.pixels;
    }
}

// A claim up to the limit decodes; one pixel more is refused, whatever the type and depth.
TEST_F(ImagePixelLimitTest, TGAClaimsAboveTheLimitAreRefused) {
    const struct {
        const char* name;
        int64_t limit;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"raw 24-bit at the limit", 6, tgaHeader(2, 3, 2, 24) + Bytes(18, 7), true},
        {"raw 24-bit one row over", 6, tgaHeader(2, 3, 3, 24) + Bytes(27, 7), false},
        {"one long row over", 6, tgaHeader(3, 7, 1, 8) + Bytes(7, 7), false},
        {"run-length at the limit", 6, tgaHeader(11, 1, 6, 8) + Bytes{0x85, 9}, true},
        {"run-length over", 6, tgaHeader(11, 1, 7, 8) + Bytes{0x86, 9}, false},
        {"no bytes per pixel at the limit", 6, tgaHeader(2, 2, 3, 16), true},
        {"no bytes per pixel over", 6, tgaHeader(2, 7, 1, 16), false},
        {"the default refuses 8193 x 8192", Norvo::kDefaultImagePixelLimit, tgaHeader(2, 8193, 8192, 16),
         false},
        {"the default refuses 16384 x 16384", Norvo::kDefaultImagePixelLimit, tgaHeader(2, 16384, 16384, 0),
         false},
        {"a raised limit still stops at the claim", 1 << 20, tgaHeader(2, 1025, 1024, 16), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Norvo::setImagePixelLimit(c.limit));
        ImagePtr image = decode(c.file, false);
        EXPECT_EQ(image != nullptr, c.decodes) << c.name;
    }
}

// Eighteen bytes claiming 16384 x 16384 at a depth that reads no pixel bytes once cost a gigabyte
// of white pixels; now they cost nothing.
TEST(LoadTGA, HugeClaimFromAHeaderAloneCostsNoMemory) {
    const Bytes headers[] = {tgaHeader(2, 16384, 16384, 16), tgaHeader(2, 16384, 16384, 0),
                             tgaHeader(3, 16384, 16384, 32)};
    const long growth = NorvoTest::peakMemoryGrowthKiB([&] {
        for (const Bytes& header : headers) {
            if (decode(header, false) != nullptr) std::_Exit(3);
        }
    });
    if (growth < 0) GTEST_SKIP() << "this kernel cannot report a process's peak memory";
    EXPECT_LT(growth, 4 * 1024) << "KiB";
}

}  // namespace
