// Tests of the PNG reader against files made to cost far more than their size: compressed and huge
// text, suggested palettes and compressed data left over after the last row, each built here in
// memory and decoded in a child process whose peak memory and processor time are measured; and the
// pictures such files still hold. Built only with PNG support. Depends on the image module, zlib (to
// build the files), GoogleTest and the test support's child processes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image_support.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Norvo::Image;
using Norvo::Pixel;
using Bytes = std::vector<unsigned char>;
using ImagePtr = std::unique_ptr<Image>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void putBE32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    putBE32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));  // a null buffer would reset it
    putBE32(out, uint32_t(crc));
    return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int kSide = 16;

Bytes header(bool interlaced) {
    Bytes data;
    putBE32(data, kSide);
    putBE32(data, kSide);
    data.insert(data.end(), {8, 6, 0, 0, static_cast<unsigned char>(interlaced ? 1 : 0)});
    return chunk("IHDR", data);
}

// The picture every file holds: 16 x 16, every channel varying.
Pixel pixelAt(int x, int y) {
    return Pixel{uint8_t(x * 16 + y), uint8_t(y * 16 + x), uint8_t(x ^ y), uint8_t(255 - x * y)};
}

// The picture's rows as stored, each after its filter byte 0: in order, or by the seven passes of
// interlacing, each pass the pixels at its start and step in both directions.
Bytes storedRows(bool interlaced) {
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    Bytes rows;
    for (const Pass& pass : passes) {
        for (int y = pass.y0; y < kSide; y += pass.dy) {
            rows.push_back(0);
            for (int x = pass.x0; x < kSide; x += pass.dx) {
                const Pixel p = pixelAt(x, y);
                rows.insert(rows.end(), {p.r, p.g, p.b, p.a});
            }
        }
    }
    return rows;
}

// A zlib stream of data followed by surplusMegabytes MiB of zero bytes. The zeros are compressed
// once, after a full flush, and that block repeated: each copy inflates to one MiB of zeros from
// about a kilobyte. The checksum covers everything, so the stream is whole.
Bytes zlibStream(const Bytes& data, int surplusMegabytes) {
    z_stream z = {};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size()) + (1 << 20)) + 64);
    auto run = [&](const Bytes& in, int flush) {
        Bytes piece(out.size());
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        z.next_out = piece.data();
        z.avail_out = uInt(piece.size());
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        piece.resize(piece.size() - z.avail_out);
        return piece;
    };
    const Bytes zeros(1 << 20, 0);
    Bytes stream = run(data, Z_FULL_FLUSH);
    uLong adler = adler32(adler32(0, nullptr, 0), data.data(), uInt(data.size()));
    if (surplusMegabytes > 0) {
        const Bytes block = run(zeros, Z_FULL_FLUSH);
        const uLong zerosAdler = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
        for (int i = 0; i < surplusMegabytes; ++i) {
            stream = stream + block;
            adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
        }
    }
    Bytes end = run(Bytes(), Z_FINISH);
    deflateEnd(&z);
    // The end carries the checksum of what deflate saw; the stream's own replaces it.
    end.resize(end.size() - 4);
    putBE32(end, uint32_t(adler));
    return stream + end;
}

// A file of the picture with the given chunks between its header and its image data, and surplus
// MiB of zeros compressed after its last row.
Bytes pictureFile(const Bytes& extraChunks, int surplusMegabytes = 0, bool interlaced = false,
                  bool withEnd = true) {
    return kSignature + header(interlaced) + extraChunks +
           chunk("IDAT", zlibStream(storedRows(interlaced), surplusMegabytes)) +
           (withEnd ? chunk("IEND", {}) : Bytes());
}

// count copies of one chunk.
Bytes repeated(const Bytes& one, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out = out + one;
    return out;
}

// Text of 7.9 MB that compresses to a few kilobytes: just under what libpng inflates a text chunk to.
Bytes compressedText() {
    Bytes text(7900000, 'a');
    uLongf size = compressBound(uLong(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, text.data(), uLong(text.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

Bytes zTXt() {
    return chunk("zTXt", bytesOf(std::string("Comment\0\0", 9)) + compressedText());
}

Bytes iTXt() {
    return chunk("iTXt", bytesOf(std::string("Comment\0\1\0en\0\0", 14)) + compressedText());
}

// A suggested palette of 8-bit entries: six bytes each in the file, ten once libpng holds them.
Bytes sPLT(size_t entries) {
    return chunk("sPLT", bytesOf(std::string("colours\0\x08", 9)) + Bytes(entries * 6, 7));
}

void expectThePicture(const Image* image) {
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getWidth(), kSide);
    ASSERT_EQ(image->getHeight(), kSide);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!(*image->getPixel(x, y) == pixelAt(x, y)) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
}

struct BombCase {
    const char* name;
    std::function<Bytes()> make;
};

void PrintTo(const BombCase& c, std::ostream* os) {
    *os << c.name;
}

const BombCase kBombs[] = {
    // Each inflated to 7.9 MB and kept: 16 chunks of 8 kB once cost 126 MB.
    {"CompressedText", [] { return pictureFile(repeated(zTXt(), 16)); }},
    {"InternationalCompressedText", [] { return pictureFile(repeated(iTXt(), 16)); }},
    // Read whole into memory and kept: twice its size.
    {"HugePlainText",
     [] { return pictureFile(chunk("tEXt", bytesOf(std::string("Comment\0", 8)) + Bytes(32 << 20, 'x'))); }},
    {"HugeSuggestedPalette", [] { return pictureFile(sPLT(3 << 20)); }},
    // 1 MB of compressed data inflating to 1 GiB of zeros after the last row.
    {"SurplusAfterTheLastRow", [] { return pictureFile({}, 1024); }},
    {"SurplusAfterTheLastInterlacedRow", [] { return pictureFile({}, 1024, true); }},
};

class PNGBombTest : public testing::TestWithParam<BombCase> {};

// The picture comes out, at a cost of the picture, 16 MiB at most besides, and a small fraction of a
// second for files of 1 to 32 MB: skipping a chunk costs its checksum, and what follows the last row
// is not inflated.
TEST_P(PNGBombTest, CostsLittleMoreThanThePicture) {
    const Bytes file = GetParam().make();
    const NorvoTest::ChildCost cost = NorvoTest::costInChild([&] {
        std::string error;
        ImagePtr image(Norvo::loadPNG(file.data(), int32_t(file.size()), &error));
        if (!image || image->getWidth() != kSide) {
            std::printf("refused: %s\n", error.c_str());
            std::_Exit(3);
        }
    });
    ASSERT_GE(cost.cpuSeconds, 0) << "the child failed";
    std::string error;
    ImagePtr image(Norvo::loadPNG(file.data(), int32_t(file.size()), &error));
    EXPECT_EQ(error, "");
    expectThePicture(image.get());

    EXPECT_LT(cost.cpuSeconds, 0.5) << file.size() << " bytes";
    if (cost.peakGrowthKiB < 0) GTEST_SKIP() << "this system cannot report a process's peak memory";
    EXPECT_LT(cost.peakGrowthKiB, 16 * 1024 + kSide * kSide * 4 / 1024 + 1)
        << "KiB, " << file.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Bombs, PNGBombTest, testing::ValuesIn(kBombs),
                         [](const testing::TestParamInfo<BombCase>& info) { return info.param.name; });

// Surplus that is not read is not checked either, but the file must still go on to its end chunk: cut
// short there, it is refused as any cut file is.
TEST(PNGSurplus, UnreadSurplusStillNeedsTheEndChunk) {
    const Bytes file = pictureFile({}, 4, false, false);
    std::string error;
    ImagePtr image(Norvo::loadPNG(file.data(), int32_t(file.size()), &error));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(error, "file is cut short");
}

// A little surplus, as some writers leave, is read as before: the picture decodes.
TEST(PNGSurplus, ALittleSurplusDecodes) {
    for (bool interlaced : {false, true}) {
        Bytes rows = storedRows(interlaced) + Bytes(100, 0);
        const Bytes file =
            kSignature + header(interlaced) + chunk("IDAT", zlibStream(rows, 0)) + chunk("IEND", {});
        std::string error;
        ImagePtr image(Norvo::loadPNG(file.data(), int32_t(file.size()), &error));
        EXPECT_EQ(error, "") << interlaced;
        expectThePicture(image.get());
    }
}

}  // namespace
