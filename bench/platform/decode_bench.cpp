// Speed of the engine's decoders, to set a native build beside the Windows build run under Wine on the
// same machine: the 256 code points of a page of a TrueType face measured and rendered glyph by glyph
// into their cells (the engine's face, what its glyph painter asks of it, beside FreeType alone
// rendering the same glyphs at the same size) and a PNG picture decoded (the
// engine's loadPNG, beside libpng's own simplified reader). The PNG is made here: 512 by 512 RGBA,
// every row filter in turn, compressed by zlib at its default level. Built and run by
// scripts/platform-figures.sh, not by the tests. Depends on the engine's TrueType face (an internal
// header of the graphics library), the image loader, FreeType, libpng, zlib and Google Benchmark.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <png.h>
#include <zlib.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/truetypeface.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"

namespace {

// ---- TrueType: one page, glyph by glyph ----

std::string gFontBytes;

// The blocks measured: Basic Latin with Latin-1, Greek, Cyrillic.
void pageArgs(benchmark::internal::Benchmark* b) {
    for (int page : {0x00, 0x03, 0x04}) b->Arg(page);
}

void BM_EngineTrueTypePage(benchmark::State& state) {
    std::string error;
    Norvo::TrueTypeFace* face = Norvo::openTrueTypeFace(
        reinterpret_cast<const unsigned char*>(gFontBytes.data()), gFontBytes.size(), error);
    if (face == nullptr) {
        state.SkipWithError(("the face did not open: " + error).c_str());
        return;
    }
    const uint32_t first = uint32_t(state.range(0)) * Norvo::kGlyphsPerPage;
    std::vector<unsigned char> cell(size_t(Norvo::kMaxTrueTypeGlyphSide) * Norvo::kMaxTrueTypeGlyphSide);
    for (auto _ : state) {
        for (uint32_t c = first; c < first + Norvo::kGlyphsPerPage; ++c) {
            const uint32_t index = Norvo::trueTypeGlyphIndex(face, c);
            Norvo::Glyph glyph;
            if (!Norvo::measureTrueTypeGlyph(face, index, glyph) || glyph.width == 0 || glyph.height == 0)
                continue;
            Norvo::renderTrueTypeGlyph(face, index, glyph, cell.data(), size_t(glyph.width));
            benchmark::DoNotOptimize(cell.data());
        }
    }
    Norvo::closeTrueTypeFace(face);
    state.SetItemsProcessed(int64_t(state.iterations()) * Norvo::kGlyphsPerPage);
}
BENCHMARK(BM_EngineTrueTypePage)->Apply(pageArgs)->Unit(benchmark::kMillisecond);

// FreeType alone: each code point of the page the face has, loaded and rendered to a grey bitmap at
// the engine's size (ascender to descender on 16 pixels).
void BM_FreeTypePage(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(gFontBytes.data()),
                           FT_Long(gFontBytes.size()), 0, &face)) {
        state.SkipWithError("FreeType did not open the face");
        if (library != nullptr) FT_Done_FreeType(library);
        return;
    }
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = Norvo::kTrueTypeLinePixels * 64;
    FT_Request_Size(face, &request);
    const FT_ULong first = FT_ULong(state.range(0)) * Norvo::kGlyphsPerPage;
    for (auto _ : state) {
        for (FT_ULong c = first; c < first + Norvo::kGlyphsPerPage; ++c) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
                continue;
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(int64_t(state.iterations()) * Norvo::kGlyphsPerPage);
}
BENCHMARK(BM_FreeTypePage)->Apply(pageArgs)->Unit(benchmark::kMillisecond);

// ---- PNG: one picture decoded ----

constexpr int kSide = 512;
std::vector<unsigned char> gPng;

void appendBigEndian(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void appendChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    appendBigEndian(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A picture of smooth gradients with a little noise (photograph-like: it compresses to about half),
// each row written with filter type (row mod 5), so that decoding undoes all five.
std::vector<unsigned char> makePng() {
    const size_t stride = size_t(kSide) * 4;
    std::vector<unsigned char> pixels(stride * kSide), rows;
    uint32_t noise = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const size_t x = (i % stride) / 4, y = i / stride;
        pixels[i] = static_cast<unsigned char>((x * (i % 4 + 1) + y * 2 + ((noise >> 16) & 7)) & 0xff);
    }
    for (size_t y = 0; y < size_t(kSide); ++y) {
        const int filter = int(y % 5);
        rows.push_back(static_cast<unsigned char>(filter));
        for (size_t i = 0; i < stride; ++i) {
            const int cur = pixels[y * stride + i];
            const int a = i >= 4 ? pixels[y * stride + i - 4] : 0;
            const int b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
            const int c = y > 0 && i >= 4 ? pixels[(y - 1) * stride + i - 4] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            rows.push_back(static_cast<unsigned char>((cur - predicted) & 0xff));
        }
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    appendBigEndian(header, kSide);
    appendBigEndian(header, kSide);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", {});
    return file;
}

void BM_EnginePNGDecode(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<Norvo::Image> image(Norvo::loadPNG(gPng.data(), int32_t(gPng.size()), &error));
        if (!image) {
            state.SkipWithError(("loadPNG refused the picture: " + error).c_str());
            break;
        }
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_EnginePNGDecode)->Unit(benchmark::kMillisecond);

// libpng's simplified reader to 8-bit RGBA, into a buffer made for each picture as loadPNG makes one.
void BM_LibpngDecode(benchmark::State& state) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, gPng.data(), gPng.size())) {
            state.SkipWithError("libpng refused the picture");
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("libpng failed on the picture");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: decode_bench FONT.ttf [benchmark options]\n";
        return 2;
    }
    std::ifstream font(argv[1], std::ios::binary);
    gFontBytes.assign(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>());
    if (gFontBytes.empty()) {
        std::cerr << "decode_bench: cannot read " << argv[1] << "\n";
        return 1;
    }
    gPng = makePng();
    if (gPng.empty()) return 1;
    std::cerr << "PNG: " << kSide << " x " << kSide << " RGBA, " << gPng.size() << " bytes\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
