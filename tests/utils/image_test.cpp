// Tests of the image module: pixel access, the checked picture memory, one-bit expansion, halving,
// bilinear sampling and the image pixel limit. Depends on the image module and GoogleTest.
#include "kestrelengine/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image_support.h"
#include "kestrelengine/detail/imagememory.h"
#include "test_support.h"

// AddressSanitizer ends the process when an allocation fails unless told to return null: the engine's
// non-throwing allocations are made to give null, and the tests check that they do.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using Norvo::Image;
using Norvo::Pixel;
using Bytes = std::vector<unsigned char>;
using ImagePtr = std::unique_ptr<Image>;

using NorvoTest::ImagePixelLimitTest;
using NorvoTest::kGreen;
using NorvoTest::kRed;
using NorvoTest::kWhite;
using NorvoTest::pixelsOf;

TEST(Image, ConstructedSizes) {
    Image empty;
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);

    // Asked sides are kept as given, and the memory is there at once.
    Image sized(3, 4);
    EXPECT_NE(sized.pixels, nullptr);
    EXPECT_EQ(sized.getWidth(), 3);
    EXPECT_EQ(sized.getHeight(), 4);

    // Sizes that cannot be an image leave it empty instead of allocating garbage.
    const int32_t refused[][2] = {{-1, 4}, {4, -1}, {-2, -2}, {65536, 65536}, {INT32_MAX, 2}};
    // Each side's sign matters, not just the product: -2 x -2 gives 4. In 32 bits 65536 x 65536
    // wraps to 0 and INT32_MAX x 2 to -2, so the product has to be judged in a wider type.
    for (const auto& size : refused) {
        Image image(size[0], size[1]);
        EXPECT_EQ(image.pixels, nullptr) << size[0] << " x " << size[1];
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_EQ(image.getHeight(), 0);
    }
}

TEST(Image, PixelAccessBounds) {
    Image image(3, 2);
    // The index is stored in the first channel, so the six entries differ and a misplaced write
    // shows up in the last check.
    for (int i = 0; i < 6; ++i) image.setPixel(i, Pixel{uint8_t(i), 0, 0, 0});
    // Pixels lie row after row: (2, 1) in a picture 3 wide is entry 1 * 3 + 2 = 5.
    EXPECT_EQ(image.getPixel(2, 1), image.pixels + 5);
    EXPECT_EQ(image.getPixel(4), image.pixels + 4);
    const int32_t outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}};
    // (3, 0) would be entry 3 of the flat array, which exists, yet the getter must give null: it
    // checks x and y each against its own side, unlike the setter below.
    for (const auto& xy : outside) EXPECT_EQ(image.getPixel(xy[0], xy[1]), nullptr) << xy[0] << "," << xy[1];
    EXPECT_EQ(image.getPixel(-1), nullptr);
    EXPECT_EQ(image.getPixel(6), nullptr);

    // An x past the end of a row lands in the next row; entries outside the image are ignored.
    image.setPixel(4, 0, kRed);
    // Written as (4, 0), which is entry 0 * 3 + 4 = 4, the same entry as (1, 1).
    EXPECT_EQ(*image.getPixel(1, 1), kRed);
    // (3, 1) works out to entry 6, one past the last, and (-1, 0) to entry -1, so both are
    // dropped.
    image.setPixel(3, 1, kGreen);
    image.setPixel(-1, 0, kGreen);
    image.setPixel(6, kGreen);
    image.setPixel(-1, kGreen);
    // Comparing the whole picture catches a stray write anywhere: entry 4 alone may differ from
    // what the loop stored.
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
        // A refused image has sides of 0 and would answer false, so the 65536 x 2048 case also
        // needs the constructor to accept 2^27 pixels, which is 512 MiB at four bytes each.
        Image image(c.width, c.height);
        EXPECT_EQ(image.isPowerOfTwo(), c.expected) << c.width << " x " << c.height;
    }
    EXPECT_TRUE(IS_POW2(1 << 30));
    // Zero needs a check of its own, since the usual x & (x - 1) test gives 0 for it just as for a
    // real power of two.
    EXPECT_FALSE(IS_POW2(0));
    EXPECT_FALSE(IS_POW2(6));
}

// The name becomes part of the GoogleTest test name, so it must be unique within the table and
// made of letters, digits and underscores.
struct BitsCase {
    const char* name;
    // In bytes. One pixel takes one bit, so a matching size has width * height == length * 8, as
    // in 128 * 256 == 4096 * 8.
    int32_t length;
    int32_t width;
    int32_t height;
    // False means that a null pointer is expected, not an empty image.
    bool decodes;
};

class CreateImageFromBitsSizeTest : public testing::TestWithParam<BitsCase> {};

TEST_P(CreateImageFromBitsSizeTest, AcceptsOnlyMatchingSizes) {
    const BitsCase& c = GetParam();
    // Enough for the largest accepted case, which reads 4096 bytes. The bit pattern does not
    // matter, because this test looks at the sides alone.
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

// Several refused cases have a matching product, so one particular check must stop them. -128 *
// -256 equals 4096 * 8. 0x20000000 * 8 and 65536 * 65536 are both 2^32, which wrap to 0 and agree
// in 32 bits. 0x4000000 * 8 equals 32768 * 16384, so that case falls to the pixel limit. A size of
// 0 x 0 with no bytes is a valid empty image.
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

// Bit 7 of the first byte is pixel 0 and bit 0 of the second byte is pixel 15. Rows are not padded
// to whole bytes: with a width of 4, each byte covers two rows.
TEST(CreateImageFromBits, MostSignificantBitFirst) {
    const Bytes data = {0x80, 0x01};
    const Pixel ink = kWhite;
    const Pixel black = {0, 0, 0, 255};
    // With the last argument true, a zero bit keeps the white colour and loses its alpha alone, so
    // blending between ink and background does not darken the colour.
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

// Both pixel lists run row by row from the top left, matching the flat index that setPixel takes.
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
    // An empty source must still give an image object, one with sides of 0, so null is wrong for
    // every case here.
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->getWidth(), c.halfWidth);
    EXPECT_EQ(half->getHeight(), c.halfHeight);
    EXPECT_EQ(pixelsOf(*half), c.expected);
}

// The channels of k4 differ, so mixed-up channels show in an average. k99 stands where a pixel
// must be left out: if it entered an average, the result would be far off.
const Pixel k0 = {0, 0, 0, 0};
const Pixel k4 = {4, 8, 12, 16};
const Pixel k1 = {1, 1, 1, 1};
const Pixel k2 = {2, 2, 2, 2};
const Pixel k99 = {99, 99, 99, 99};

// Each 2 x 2 block becomes its mean, rounded down: (1 + 2 + 2 + 2) / 4 = 1.75 gives 1. An odd last
// column or row is dropped, so 5 x 3 becomes 2 x 1. A side of 1 stays 1 and the mean is taken over
// two pixels, (0 + 4) / 2 = 2, or over one for 1 x 1. A 0 x 4 source gives 0 x 0, not 0 x 2.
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
    // Green, blue and alpha are the same in all four pixels, so they come out unchanged exactly
    // when the weights add up to 1, wherever the sample lies. Alpha 51 gives 51 / 255 = 0.2.
    for (int i = 0; i < 4; ++i) image.setPixel(i, Pixel{red[i], 255, 0, 51});
    // Results lie between 0 and 1, so an output that was not written stays at -1 and fails.
    float r = -1, g = -1, b = -1, a = -1;
    image.sampleBilinear(c.u, c.v, r, g, b, a);
    EXPECT_NEAR(r, c.r / 255.0f, 1e-5f);
    EXPECT_NEAR(g, 1.0f, 1e-5f);
    EXPECT_NEAR(b, 0.0f, 1e-6f);
    EXPECT_NEAR(a, 0.2f, 1e-5f);
}

// A coordinate times the side gives the pixel position, with no half-pixel shift: u = 0.25 is
// position 0.5, halfway between red 0 and 100, so 50. For u = 0.75 the position is 1.5, and the
// right neighbour wraps to column 0, again 50. For u = -0.25 it is -0.5, between column -1, which
// wraps to 1, and column 0. QuarterWeights sits at (0.25, 0.75), so row 1 weighs three quarters.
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
    // The threadsafe style starts the test program again for the child and runs this test from its
    // beginning, instead of going on from a bare fork.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Image image(3, 2);
    for (int i = 0; i < 6; ++i) image.setPixel(i, kRed);
    float r, g, b, a;
    // The pattern is a regular expression matched against the child's error output, so the
    // brackets of the condition are escaped.
    EXPECT_DEATH(image.sampleBilinear(0.5f, 0.5f, r, g, b, a),
                 "IS_POW2\\(getWidth\\(\\)\\) && IS_POW2\\(getHeight\\(\\)\\)");
}

// ---- The checked picture memory ----

struct AllocationCase {
    const char* name;
    // The sides are 64 bits wide so that a case can hold a side no 32-bit image could have.
    int64_t width;
    int64_t height;
    int64_t limit;
    int64_t count;  // what checkedPixelCount gives: the entries, or -1 for a refusal
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failure would print the raw bytes of the case.
void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int64_t kCap = Norvo::kMaxImagePixels;

// A zero side gives count 0, not a refusal, unless the other side is itself invalid, as in -1 x 0
// or 2^32 x 0. 65536 * 65537 would wrap to 65536 in 32 bits, and 3037000500 squared lies just
// above INT64_MAX. 16384 * 16384 = 2^28 is the hard cap, which holds even when the caller's limit
// is higher.
const AllocationCase kAllocationCases[] = {
    {"OneByOne", 1, 1, 1, 1},
    {"AtTheLimit", 3, 2, 6, 6},
    {"WideOverTheLimit", 7, 1, 6, -1},
    {"TallOverTheLimit", 1, 7, 6, -1},
    {"OneRowOverTheLimit", 3, 3, 6, -1},
    {"ZeroWidth", 0, 5, 6, 0},
    {"ZeroHeight", 5, 0, 6, 0},
    {"ZeroByHugeSide", 0, INT32_MAX, 6, 0},
    {"NegativeWidth", -1, 4, 100, -1},
    {"NegativeHeight", 4, -1, 100, -1},
    {"BothNegativeWithAPositiveProduct", -2, -3, 100, -1},
    {"NegativeZero", -1, 0, 100, -1},
    {"ProductWrapsIn32Bits", 65536, 65537, INT64_MAX, -1},
    {"ProductOverflows64Bits", 3037000500, 3037000500, INT64_MAX, -1},
    {"LargestSides", INT32_MAX, INT32_MAX, INT64_MAX, -1},
    {"SideBeyond32Bits", int64_t(1) << 32, 0, INT64_MAX, -1},
    {"HardCapStopsAHigherLimit", 16384, 16385, INT64_MAX, -1},
    {"HardCapItself", 16384, 16384, INT64_MAX, kCap},
    {"NegativeLimit", 1, 1, -1, -1},
};

class PictureMemoryTest : public testing::TestWithParam<AllocationCase> {};

// The count, the allocation and the image agree: null exactly where the count is refused, and an image
// of the asked sides otherwise, whose last entry can be written.
TEST_P(PictureMemoryTest, RefusesWhatCannotBeAPicture) {
    const AllocationCase& c = GetParam();
    EXPECT_EQ(Norvo::detail::checkedPixelCount(c.width, c.height, c.limit), c.count);

    // The three results are held together, so HardCapItself needs about 2.25 GiB: 1 GiB for each
    // of the two pixel arrays and 256 MiB for the bytes.
    std::unique_ptr<Pixel[]> pixels(Norvo::detail::allocatePixels<Pixel>(c.width, c.height, c.limit));
    std::unique_ptr<unsigned char[]> bytes(
        Norvo::detail::allocatePixels<unsigned char>(c.width, c.height, c.limit));
    ImagePtr image(Norvo::detail::createImage(c.width, c.height, c.limit));
    if (c.count < 0) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(image, nullptr);
        return;
    }
    // A count of 0 must also give a non-null pointer, so that null keeps the single meaning of
    // refusal or failure.
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
    ASSERT_NE(image->pixels, nullptr);
    // With a count of 0 there is no last entry, and the index would be -1.
    if (c.count > 0) {
        pixels[c.count - 1] = kRed;
        bytes[c.count - 1] = 7;
        image->pixels[c.count - 1] = kRed;
        EXPECT_EQ(*image->getPixel(int32_t(c.count - 1)), kRed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureMemoryTest, testing::ValuesIn(kAllocationCases),
                         [](const testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

// Memory that is not there gives null too, from every form of the allocation and from everything built
// on it, while a small picture in the same process still gets its memory.
TEST(PictureMemory, FailedAllocationGivesNull) {
    // 2^14 x 2^14 pixels take 1 GiB, far beyond the 64 MiB the child may add; their bits are made first.
    const int64_t side = 16384;
    // One bit per pixel makes this 2^28 / 8 bytes, 32 MiB. Making it before the limit applies
    // keeps this input from being what fails.
    const std::vector<unsigned char> bits(size_t(side) * side / 8, 0x5a);
    // The limit is set in a child process so that the tests that follow keep their memory. The
    // child reports by exit code, a different one for each step that goes wrong.
    const NorvoTest::ChildResult child = NorvoTest::runInChild([&] {
        std::string why;
        // The amount is given in KiB: 64 * 1024 is 64 MiB.
        if (!NorvoTest::limitAddressSpace(64 * 1024, why)) {
            std::printf("skip: %s\n", why.c_str());
            // Flushed by hand, so that the text gets out even if the child ends without flushing
            // its streams.
            std::fflush(stdout);
            return;
        }
        if (Norvo::detail::allocatePixels<Pixel>(side, side, kCap) != nullptr) std::_Exit(10);
        if (Norvo::detail::allocatePixels<unsigned char>(side * 4, side, kCap) != nullptr) std::_Exit(11);
        if (Norvo::detail::createImage(side, side, kCap) != nullptr) std::_Exit(12);
        // A constructor cannot return null, so here the failure shows as an image without pixels.
        if (Image(int32_t(side), int32_t(side)).pixels != nullptr) std::_Exit(13);
        if (Norvo::createImageFromBits(bits.data(), int32_t(bits.size()), int32_t(side), int32_t(side),
                                       false))
            std::_Exit(14);
        // 16 x 16 pixels take 1 KiB, well within what is left, so null here would mean that the
        // limit stops small pictures too.
        ImagePtr small(Norvo::detail::createImage(16, 16, kCap));
        if (!small || !small->pixels) std::_Exit(15);
        std::_Exit(0);
    });
    // This comes before the exit code check, because a child that skips leaves the lambda without
    // reaching the std::_Exit(0) that marks success.
    if (child.out.find("skip: ") != std::string::npos) GTEST_SKIP() << child.out;
    EXPECT_EQ(NorvoTest::exitCode(child), 0) << child.err;
}

// ---- The image pixel limit ----

TEST_F(ImagePixelLimitTest, SetterTakesOnlyLimitsUpToTheHardCap) {
    // Read before any setter call in this test, so this is the limit the test starts with: 2^26
    // pixels, such as 8192 x 8192.
    EXPECT_EQ(Norvo::getImagePixelLimit(), int64_t(1) << 26);
    const struct {
        int64_t pixels;
        bool taken;
    } cases[] = {
        {1, true},   {12345, true},      {int64_t(1) << 28, true},        {0, false},
        {-1, false}, {INT64_MIN, false}, {(int64_t(1) << 28) + 1, false}, {INT64_MAX, false},
    };
    for (const auto& c : cases) {
        // Each case starts from 777, a value not in the table, so a refused call can be seen to
        // leave the earlier limit in place.
        ASSERT_TRUE(Norvo::setImagePixelLimit(777));
        EXPECT_EQ(Norvo::setImagePixelLimit(c.pixels), c.taken) << c.pixels;
        EXPECT_EQ(Norvo::getImagePixelLimit(), c.taken ? c.pixels : 777) << c.pixels;
    }
}

}  // namespace
