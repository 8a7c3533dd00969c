// Benchmark of the TGA reader against stb_image and plain memcpy on 2048 x 2048 files held in memory:
// raw 32-bit top-down, raw 24-bit bottom-up, run-length 32-bit and run-length 8-bit greyscale.
// Depends on kestrelengine/image.h, Google Benchmark and stb_image (peer, benchmarks only).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#pragma GCC diagnostic pop

#include "kestrelengine/image.h"
#include "reporting.h"

namespace {

// Encodes one synthetic picture as four TGA files in memory, times two decoders turning them into
// RGBA, and sets both against a plain copy. The file-kind number ties the parts together: it picks
// the file, the label and the name suffix under which the summary looks up a rate. main first
// compares the decoders' pixels, which also builds the cached files before timing starts. The
// benchmarks then run, the collector stores their rates by name and main turns those into ratios.
// A missed target is printed but leaves the exit status at 0.
constexpr int kSide = 2048;
constexpr int64_t kOutputBytes = int64_t(kSide) * kSide * 4;  // the RGBA pixels every decoder produces

using Bytes = std::vector<unsigned char>;

// The order must match kFileNames, and FILE_KINDS must stay last because it serves as the count
// for loops, the name table and the benchmark ranges.
enum FileKind { RAW32_TOP_DOWN, RAW24_BOTTOM_UP, RLE32, RLE8_GREY, FILE_KINDS };
const char* const kFileNames[FILE_KINDS] = {"raw32_top_down", "raw24_bottom_up", "rle32", "rle8_grey"};

// A picture with the mix a real one has: flat tiles (long runs) between gradient and noise tiles
// (mostly raw packets).
uint32_t pictureBGRA(int x, int y) {
    uint32_t tile = uint32_t((x / 64) * 131 + (y / 64) * 71);
    // The product wraps modulo 2^32, which scatters neighbouring tiles. Tile (0,0) stays 0 and is
    // flat black; tile (1,0) starts at 131, becomes 4133701011 and has top bits 7, so it is not
    // flat.
    tile = tile * 2654435761u;
    if ((tile >> 29) < 4) {  // flat: one colour per tile
        return 0xff000000u | (tile & 0x00ffffffu);
    }
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Three hash bits add noise of 0 to 7 to the gradient. The cast wraps at the far edge: x =
    // 2047 gives 255, and noise 7 makes 262, stored as 6. Alpha below cannot wrap, since it stays
    // within 200 to 231.
    uint8_t b = uint8_t(x / 8 + (h & 7));
    uint8_t g = uint8_t(y / 8 + ((h >> 3) & 7));
    uint8_t r = uint8_t((x + y) / 16 + ((h >> 6) & 7));
    uint8_t a = uint8_t(200 + ((h >> 9) & 31));
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// Builds the 18-byte TGA header. Bytes left at zero mean no image ID and no colour map, so pixel
// data follows directly. Sizes are little-endian: 2048 is stored as 00 08. In the last byte 0x20
// marks a top-left origin and the low bits give the alpha depth, 8 for 32-bit files.
Bytes header(int type, int depth, bool topDown) {
    Bytes h(18, 0);
    h[2] = uint8_t(type);
    h[12] = kSide & 0xff;
    h[13] = kSide >> 8;
    h[14] = kSide & 0xff;
    h[15] = kSide >> 8;
    h[16] = uint8_t(depth);
    h[17] = uint8_t((topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    return h;
}

// Stored value of the pixel, bpp bytes in file order.
void storeValue(Bytes& out, uint32_t bgra, int bpp) {
    // Grey is the truncated mean of the three colour bytes, without alpha: 10, 20 and 31 give 61 /
    // 3 = 20.
    if (bpp == 1) {
        out.push_back(uint8_t(((bgra & 0xff) + ((bgra >> 8) & 0xff) + ((bgra >> 16) & 0xff)) / 3));
        return;
    }
    // The lowest byte goes first, so the order is blue, green, red, alpha; with bpp 3 the loop
    // ends before alpha.
    for (int i = 0; i < bpp; ++i) out.push_back(uint8_t(bgra >> (8 * i)));
}

// Run-length packets of one stored row: runs of two or more equal values, raw packets between them.
void encodeRow(Bytes& out, const std::vector<Bytes>& values) {
    size_t n = values.size();
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold its length minus one, so the
            // longest run, 128, is written as 0xff. One value follows for the whole run.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), values[i].begin(), values[i].end());
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet stops just before the next equal pair, leaving that pair to a run. For A B
        // C C it takes A and B (header 1), then the run of two C gets header 0x81. The bounds test
        // lets the row's last value join the packet.
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && values[i + raw] == values[i + raw + 1]))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k) out.insert(out.end(), values[i + k].begin(), values[i + k].end());
        i += raw;
    }
}

Bytes makeFile(FileKind kind) {
    bool runLength = kind == RLE32 || kind == RLE8_GREY;
    int bpp = kind == RLE8_GREY ? 1 : kind == RAW24_BOTTOM_UP ? 3 : 4;
    int type = kind == RLE8_GREY ? 11 : runLength ? 10 : 2;
    bool topDown = kind == RAW32_TOP_DOWN;
    Bytes file = header(type, bpp * 8, topDown);
    // Twice the raw size leaves room for packet headers: even a lone grey value costs only two
    // bytes, its header and itself.
    file.reserve(size_t(kSide) * kSide * bpp * 2);
    for (int stored = 0; stored < kSide; ++stored) {
        // In a bottom-up file the first stored row is picture row 2047. Both orders therefore
        // describe the same picture.
        int y = topDown ? stored : kSide - 1 - stored;
        if (!runLength) {
            for (int x = 0; x < kSide; ++x) storeValue(file, pictureBGRA(x, y), bpp);
            continue;
        }
        // Made anew for each row because storeValue appends. Encoding row by row also keeps
        // packets from crossing a row boundary.
        std::vector<Bytes> values(kSide);
        for (int x = 0; x < kSide; ++x) storeValue(values[x], pictureBGRA(x, y), bpp);
        encodeRow(file, values);
    }
    return file;
}

// The first call builds all four files, and later calls return references that stay valid until
// the program ends. The index is not checked, so kind must be below FILE_KINDS.
const Bytes& fileFor(int kind) {
    static std::vector<Bytes> files = [] {
        std::vector<Bytes> f;
        for (int k = 0; k < FILE_KINDS; ++k) f.push_back(makeFile(FileKind(k)));
        return f;
    }();
    return files[size_t(kind)];
}

void finish(benchmark::State& state, int kind) {
    // Counts decoded bytes rather than file bytes, so kinds with very different file sizes, and
    // the copy, share one scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * kOutputBytes);
    state.SetLabel(kFileNames[kind]);
}

void BM_LoadTGA(benchmark::State& state) {
    int kind = int(state.range(0));
    const Bytes& file = fileFor(kind);
    for (auto _ : state) {
        Norvo::Image* image = Norvo::loadTGA(file.data(), int32_t(file.size()), false);
        if (!image) {
            // After SkipWithError the loop must be left explicitly, and the break also keeps the
            // null image from being dereferenced.
            state.SkipWithError("loadTGA failed");
            break;
        }
        benchmark::DoNotOptimize(image->pixels);
        // Freed inside the loop, so the timing covers allocation and release as well as decoding;
        // BM_StbLoad does the same.
        delete image;
    }
    finish(state, kind);
}

void BM_StbLoad(benchmark::State& state) {
    int kind = int(state.range(0));
    const Bytes& file = fileFor(kind);
    for (auto _ : state) {
        int w = 0, h = 0, comp = 0;
        // The final 4 asks for RGBA whatever the file holds, so 24-bit and grey files are expanded
        // to the same output size; comp receives the file's own channel count.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
        if (!pixels) {
            state.SkipWithError("stbi_load_from_memory failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    finish(state, kind);
}

// Copying the decoded size once: the physical limit of any decoder writing these pixels.
void BM_Memcpy(benchmark::State& state) {
    int kind = int(state.range(0));
    // Both buffers are filled here, so their memory is first touched outside the timed loop. The
    // kind changes only the label; the work is the same for all four.
    std::vector<unsigned char> from(kOutputBytes, 1), to(kOutputBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    finish(state, kind);
}

// Registers arguments 0 to 3, giving names such as BM_LoadTGA/2. main rebuilds these names to find
// the rates.
BENCHMARK(BM_LoadTGA)->DenseRange(0, FILE_KINDS - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbLoad)->DenseRange(0, FILE_KINDS - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->DenseRange(0, FILE_KINDS - 1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's rate for the ratio summary.
class RateCollector : public StandingRunReporter {
public:
    double rate(const std::string& name) const {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    }

private:
    void keep(const Run& run) override {
        auto it = run.counters.find("bytes_per_second");
        // A later run with the same name replaces the earlier rate.
        if (it != run.counters.end()) rates[run.run_name.str()] = it->second.value;
    }
    std::map<std::string, double> rates;
};

// Both decoders must agree on every pixel before their speed means anything.
bool decodersAgree() {
    bool ok = true;
    for (int kind = 0; kind < FILE_KINDS; ++kind) {
        const Bytes& file = fileFor(kind);
        Norvo::Image* image = Norvo::loadTGA(file.data(), int32_t(file.size()), false);
        int w = 0, h = 0, comp = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
        // The order of the tests matters: null results and wrong sizes end the chain before memcmp
        // reads kOutputBytes from both buffers.
        bool same = image && pixels && w == kSide && h == kSide && image->getWidth() == kSide &&
                    image->getHeight() == kSide && std::memcmp(image->pixels, pixels, kOutputBytes) == 0;
        if (!same) {
            std::fprintf(stderr, "%s: the decoders disagree\n", kFileNames[kind]);
            ok = false;
        }
        std::printf("%-16s %9zu bytes\n", kFileNames[kind], file.size());
        delete image;
        stbi_image_free(pixels);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Must come before the benchmarks run: a mismatch ends the program with status 1 and no
    // timings.
    if (!decodersAgree()) return 1;
    RateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTGA summary, 2048 x 2048 (MB/s of RGBA output, ratio = loadTGA / stb_image)\n");
    for (int kind = 0; kind < FILE_KINDS; ++kind) {
        const std::string arg = "/" + std::to_string(kind);
        double ours = reporter.rate("BM_LoadTGA" + arg), stb = reporter.rate("BM_StbLoad" + arg);
        double copy = reporter.rate("BM_Memcpy" + arg);
        const double mb = 1e6;
        // rate() gives 0 for a name it never stored, so this also guards the divisions below.
        if (ours <= 0 || stb <= 0 || copy <= 0) {
            std::printf("  %-16s some runs were filtered out, no ratios\n", kFileNames[kind]);
            continue;
        }
        // The verdict compares the unrounded rates, so a ratio of 0.996 prints as 1.00x and still
        // reads NOT met.
        std::printf(
            "  %-16s loadTGA %8.1f  stb_image %8.1f  memcpy %8.1f  -> loadTGA/stb %5.2fx (target >= 1: %s)"
            "  loadTGA/memcpy %5.3f\n",
            kFileNames[kind], ours / mb, stb / mb, copy / mb, ours / stb, ours >= stb ? "met" : "NOT met",
            ours / copy);
        // The kinds with targets of their own.
        if (kind == RAW24_BOTTOM_UP) {
            std::printf("  %-16s loadTGA/memcpy %5.3f (target >= 0.5: %s)\n", "", ours / copy,
                        ours >= 0.5 * copy ? "met" : "NOT met");
        } else if (kind == RLE8_GREY) {
            std::printf(
                "  %-16s loadTGA/stb %5.2fx (target >= 3: %s)  loadTGA/memcpy %5.3f (target >= 0.3: %s)\n",
                "", ours / stb, ours >= 3 * stb ? "met" : "NOT met", ours / copy,
                ours >= 0.3 * copy ? "met" : "NOT met");
        }
    }
    return 0;
}
