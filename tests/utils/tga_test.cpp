// Tests of the TGA reader and writer: decoding by type, depth, row order and colour key, truncations,
// the known-bad files, huge claims and the image pixel limit, and writing. Depends on the image module,
// GoogleTest and the known-bad files in tests/data.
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

#include "image_support.h"
#include "kestrelengine/image.h"
#include "test_support.h"
#include "tga_support.h"

namespace {

using Norvo::Image;
using Norvo::Pixel;
using Bytes = std::vector<unsigned char>;

using NorvoTest::ImagePixelLimitTest;
using NorvoTest::kBlue;
using NorvoTest::kGreen;
using NorvoTest::kGrey;
using NorvoTest::kRed;
using NorvoTest::kWhite;
using NorvoTest::pixelsOf;
using NorvoTest::tgaHeader;

// Takes the left operand by value, so a chain such as header + id + pixels moves one growing
// temporary along instead of copying it at each step. The operands keep their file order, left to
// right.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using ImagePtr = std::unique_ptr<Image>;

// Takes ownership of the image that loadTGA returns. A refused file shows up as a null pointer, so
// callers must test the result before using it.
ImagePtr decode(const Bytes& file, bool colorKey) {
    return ImagePtr(Norvo::loadTGA(file.data(), int32_t(file.size()), colorKey));
}

// The colour key; in files, true colour is stored B, G, R (, A).
const Pixel kKey = {255, 0, 255, 255};
// The colour key clears alpha and leaves red, green and blue as they were, so a match comes out as
// transparent magenta, not as zeros.
const Pixel kKeyed = {255, 0, 255, 0};

// A 24-bit value has no room for alpha, so p.a is dropped here. Cases that expect the same
// constant back rely on the reader filling in 255: kKey is stored as 255, 0, 255 and returns with
// alpha 255.
Bytes bgr(const Pixel& p) {
    return {p.b, p.g, p.r};
}
Bytes bgra(const Pixel& p) {
    return {p.b, p.g, p.r, p.a};
}

// One file and what the reader must make of it. When decodes is false, the sides and pixels are
// not looked at, and the table fills them with zeros and an empty list.
struct DecodeCase {
    const char* name;
    Bytes file;
    bool colorKey;
    bool decodes;
    int width;
    int height;
    std::vector<Pixel> pixels;  // top row first
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

// The key colour with an alpha other than 255. It shows that matching looks at red, green and blue
// alone: stored with alpha 128, it must still come out as kKeyed.
const Pixel kHalfKey = {255, 0, 255, 128};

// Descriptor bit 0x20 means top row first; without it the first stored row is the bottom one, so
// red, green, blue, grey in a 2 x 2 file is expected as blue, grey, red, green. A packet's length
// is its low seven bits plus one, and the high bit marks a run. In RleRunAcrossRowsBottomUp, 0x83
// repeats red four times, filling the bottom row of three and the top row's first pixel, then 0x01
// brings two raw values, green and blue. A raw packet of four on a two-pixel image still needs all
// four values present, though two are dropped.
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

// Holds no state; it ties the tests to DecodeCase, and GetParam hands over the current row of the
// table.
class LoadTGATest : public testing::TestWithParam<DecodeCase> {};

TEST_P(LoadTGATest, Decodes) {
    const DecodeCase& c = GetParam();
    ImagePtr image = decode(c.file, c.colorKey);
    // A refused case ends here, because there is no image whose sides could be compared.
    if (!c.decodes) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    // ASSERT rather than EXPECT: the lines below dereference the image, so the test must stop when
    // it is null.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
    // Comparing whole vectors also checks the pixel count, so an image with a zero side must give
    // an empty list. The white pixels in the table belong to depths for which no pixel bytes are
    // read.
    EXPECT_EQ(pixelsOf(*image), c.pixels);
}

// The case name becomes part of the test name, so a new case needs a unique name made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoadTGATest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Every prefix of a valid file that is shorter than its pixel data is refused, never a partial image.
TEST(LoadTGA, EveryTruncationIsRefused) {
    // These files must end exactly at the last byte the decoder needs; with a surplus byte, the
    // longest prefix would decode and the test would fail. In the third, 0x82 covers three pixels
    // and 0x02 the other three of a 3 x 2 image.
    const Bytes files[] = {
        tgaHeader(2, 3, 2, 32) + Bytes(24, 9),
        tgaHeader(3, 2, 2, 16, 0x20, 2) + Bytes{1, 2} + Bytes(8, 9),
        tgaHeader(10, 3, 2, 24) + Bytes{0x82} + bgr(kRed) + Bytes{0x02} + bgr(kGreen) + bgr(kBlue) +
            bgr(kGrey),
        tgaHeader(11, 4, 1, 8, 0x20) + Bytes{0x00, 5, 0x82, 6},
    };
    for (const Bytes& file : files) {
        // The whole file has to decode first, otherwise the refusals below could come from some
        // other defect in the file and would prove nothing about truncation.
        ASSERT_NE(decode(file, false), nullptr);
        // Starts at zero, so the empty file and every cut inside the header are covered too. The
        // first file has 18 + 24 = 42 bytes and gives prefixes of 0 to 41 bytes.
        for (size_t n = 0; n < file.size(); ++n) {
            // The copy gives the prefix a buffer of its own, so the bytes that were cut off do not
            // follow it in memory.
            Bytes prefix(file.begin(), file.begin() + n);
            EXPECT_EQ(decode(prefix, false), nullptr) << "prefix of " << n << " bytes";
        }
    }
}

TEST(LoadTGA, NullDataIsRefused) {
    // The null pointer comes with length 0, so this covers absent input, not a null pointer with a
    // positive length.
    EXPECT_EQ(Norvo::loadTGA(static_cast<const unsigned char*>(nullptr), 0, false), nullptr);
}

// The known-bad files: every one must be refused, with and without the colour key.
TEST(LoadTGA, KnownBadFilesAreRefused) {
    std::string dir = std::string(NORVO_TEST_DATA_DIR) + "/bad_tga";
    DIR* d = opendir(dir.c_str());
    // Stops here when the folder cannot be opened, since readdir must not be given a null pointer.
    ASSERT_NE(d, nullptr) << dir;
    int checked = 0;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        // The length test has to come first: size() - 4 is unsigned and would wrap round for names
        // such as "." and "..", and compare would then throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tga") != 0) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        // The extra parentheses round the first argument keep this from being parsed as the
        // declaration of a function.
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // EXPECT lets the loop go on after a failure, so every bad file is reported by name and
        // closedir is still reached.
        EXPECT_EQ(decode(file, false), nullptr) << name;
        EXPECT_EQ(decode(file, true), nullptr) << name << " (colour key)";
        ++checked;
    }
    closedir(d);
    // A folder without any .tga file would otherwise pass with nothing tested.
    EXPECT_GT(checked, 0);
}

TEST(SaveTGA, WritesTopDown32BitFile) {
    Image image(2, 1);
    image.setPixel(0, Pixel{1, 2, 3, 4});
    image.setPixel(1, Pixel{5, 6, 7, 8});
    // Starts at a value no file can have, so a length that saveTGA left unset would fail the
    // comparison below.
    int32_t length = -1;
    // The caller owns the returned array, and the array form of unique_ptr releases it with
    // delete[].
    std::unique_ptr<unsigned char[]> file(Norvo::saveTGA(&image, length));
    ASSERT_NE(file, nullptr);
    // Red and blue change places on the way out: pixel 1, 2, 3, 4 is stored as 3, 2, 1, 4. The
    // descriptor 0x20 goes with the rows being written top first.
    Bytes expected = tgaHeader(2, 2, 1, 32, 0x20) + Bytes{3, 2, 1, 4, 7, 6, 5, 8};
    // Must hold before the next line, which uses length to mark the end of the returned array.
    ASSERT_EQ(length, int32_t(expected.size()));
    EXPECT_EQ(Bytes(file.get(), file.get() + length), expected);
}

TEST(SaveTGA, LoadGivesTheSamePixels) {
    Image image(5, 3);
    for (int i = 0; i < 15; ++i) {
        // Every value fits a byte (the last pixel is 238, 241, 42, 155), and red differs from
        // pixel to pixel, so swapped rows or columns would show.
        image.setPixel(i, Pixel{uint8_t(i * 17), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 11 + 1)});
    }
    // Puts the key colour at the end of the first row. Loaded without the colour key, it must keep
    // its alpha of 255.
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
    // This call gets no length, so the buffer must already hold a complete header.
    Norvo::getTGASize(file.get(), width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
}

TEST(SaveTGA, EmptyImageIsJustAHeader) {
    Image image;
    int32_t length = 0;
    std::unique_ptr<unsigned char[]> file(Norvo::saveTGA(&image, length));
    // An image without pixels still yields a buffer, not null; null would read as a failure to
    // write.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Bytes(file.get(), file.get() + length), tgaHeader(2, 0, 0, 32, 0x20));
}

TEST(GetTGASize, ReadsLittleEndianSides) {
    // Both sides have unequal bytes, so reading them in the wrong order would show. 0xfedc also
    // has its top bit set: it must come out as 65244, where a signed 16-bit read would give -292.
    Bytes header = tgaHeader(2, 0x1234, 0xfedc, 32);
    int32_t width = 0, height = 0;
    Norvo::getTGASize(header.data(), width, height);
    EXPECT_EQ(width, 0x1234);
    EXPECT_EQ(height, 0xfedc);
}
// A claim up to the limit decodes; one pixel more is refused, whatever the type and depth.
TEST_F(ImagePixelLimitTest, TGAClaimsAboveTheLimitAreRefused) {
    // The refused 24-bit, grey and run-length files carry all the data they claim, for example 27
    // bytes for 3 x 3 pixels, so the limit is the reason for refusal and not a truncation. The
    // raised limit is 1048576 pixels, and 1025 x 1024 is 1049600, one row of 1024 too many.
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
        // Set anew for every case, so no case depends on the limit left by the one before it.
        ASSERT_TRUE(Norvo::setImagePixelLimit(c.limit));
        ImagePtr image = decode(c.file, false);
        EXPECT_EQ(image != nullptr, c.decodes) << c.name;
    }
}

// Eighteen bytes claiming 16384 x 16384 at a depth that reads no pixel bytes once cost a gigabyte
// of white pixels; now they cost nothing.
TEST(LoadTGA, HugeClaimFromAHeaderAloneCostsNoMemory) {
    // None of these combinations of type and depth reads pixel bytes, so a check for missing data
    // alone would let them through. At four bytes a pixel, one such image would take 1 GiB.
    const Bytes headers[] = {tgaHeader(2, 16384, 16384, 16), tgaHeader(2, 16384, 16384, 0),
                             tgaHeader(3, 16384, 16384, 32)};
    const long growth = NorvoTest::peakMemoryGrowthKiB([&] {
        for (const Bytes& header : headers) {
            // Any decoded image ends the process at once with status 3, without running
            // destructors or exit handlers.
            if (decode(header, false) != nullptr) std::_Exit(3);
        }
    });
    // A negative result means that nothing was measured, so it must be sorted out before the
    // comparison, which it would pass.
    if (growth < 0) GTEST_SKIP() << "this kernel cannot report a process's peak memory";
    // The bound is 4 MiB, given in KiB like the measurement; a single image of the claimed size
    // would add 1048576 KiB once its pixels were written.
    EXPECT_LT(growth, 4 * 1024) << "KiB";
}

}  // namespace
