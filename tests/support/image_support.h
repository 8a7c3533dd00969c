// Pictures in tests: pixels compared and printed by the checks, an image's pixels as a list, sample
// colours, and a fixture that puts the image pixel limit back. Depends on the image module and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "kestrelengine/image.h"

namespace Norvo {
// Lets the checks compare and print pixels directly.
inline bool operator==(const Pixel& a, const Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}
}  // namespace Norvo

namespace NorvoTest {

// Every pixel, row 0 (the top) first.
inline std::vector<Norvo::Pixel> pixelsOf(const Norvo::Image& image) {
    return std::vector<Norvo::Pixel>(image.pixels,
                                     image.pixels + int64_t(image.getWidth()) * image.getHeight());
}

// Sample colours.
constexpr Norvo::Pixel kRed = {200, 10, 20, 255};
constexpr Norvo::Pixel kGreen = {30, 210, 40, 255};
constexpr Norvo::Pixel kBlue = {50, 60, 220, 255};
constexpr Norvo::Pixel kGrey = {90, 90, 90, 255};
constexpr Norvo::Pixel kWhite = {255, 255, 255, 255};

// Puts the default image pixel limit back whatever a test set.
class ImagePixelLimitTest : public testing::Test {
protected:
    void TearDown() override { Norvo::setImagePixelLimit(Norvo::kDefaultImagePixelLimit); }
};

}  // namespace NorvoTest
