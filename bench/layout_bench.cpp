// Benchmark of the text layout (glyphs per second against memset of the same bytes), on prose and on
// long words that wrap, and of one title frame's text work against the 33 ms frame. Depends on the
// fonts, the renderer, SDL and Benchmark.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/encoding.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"
#include "reporting.h"

namespace {

constexpr int kGlyphs = 10000;
constexpr double kFramePeriodMs = 33.0;
// What one glyph costs in the buffers: four 52-byte vertices and six 16-bit indices.
constexpr size_t kVertexBytesPerGlyph = 4 * sizeof(Norvo::FontVertex);
constexpr size_t kIndexBytesPerGlyph = 6 * sizeof(uint16_t);

struct Text {
    Norvo::GLContext* gl = nullptr;
    Norvo::FontRegistry* registry = nullptr;
    Norvo::Font* font = nullptr;
    Norvo::Gfx::FontRendererBasic* renderer = nullptr;
};
Text gText;  // set up once in main; null members when no window could be opened

// Prose-like printable ASCII: words of 1 to 9 letters with spaces and some punctuation, no line feeds,
// so every code point is a glyph of the built-in font.
std::vector<int32_t> proseCodePoints() {
    std::vector<int32_t> text;
    uint32_t seed = 12345;
    while (text.size() < kGlyphs) {
        seed = seed * 1103515245u + 12345u;
        const int word = 1 + (seed >> 16) % 9;
        for (int i = 0; i < word; ++i) text.push_back('a' + (seed >> (i + 3)) % 26);
        text.push_back((seed >> 28) == 0 ? ',' : ' ');
    }
    text.resize(kGlyphs);
    return text;
}

// Long words of 10 to 24 letters between single spaces: at the default wrap width of 512 pixels (64
// glyphs of the built-in font) a line takes three or four of them, so every word start runs the
// wrap look-ahead over a whole word and many words move to a new line.
std::vector<int32_t> longWordCodePoints() {
    std::vector<int32_t> text;
    uint32_t seed = 54321;
    while (text.size() < kGlyphs) {
        seed = seed * 1103515245u + 12345u;
        const int word = 10 + (seed >> 16) % 15;
        for (int i = 0; i < word; ++i) text.push_back('a' + (seed >> (i % 13 + 3)) % 26);
        text.push_back(' ');
    }
    text.resize(kGlyphs);
    return text;
}

void setGlyphRate(benchmark::State& state) {
    state.counters["glyphs_per_second"] =
        benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
}

// Lays the text out with its geometry kept in memory, as often as the benchmark asks.
void layOut(benchmark::State& state, const std::vector<int32_t>& text, int flags) {
    if (!gText.font) {
        state.SkipWithError("no OpenGL window (needs an X display)");
        return;
    }
    flags |= Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD;
    for (auto _ : state) {
        Norvo::StringActionOutput* output = gText.font->doStringAction(text, flags, nullptr);
        benchmark::DoNotOptimize(output->renderInfo->streams[0]->vertices.data());
        output->releaseRenderInfo(gText.gl);
        delete output;
    }
    setGlyphRate(state);
}

void BM_LayoutNoUpload(benchmark::State& state) {
    layOut(state, proseCodePoints(), 0);
}

// Both texts draw every one of their glyphs, so the same memset stands for both.
void BM_LayoutWrapNoUpload(benchmark::State& state) {
    layOut(state, longWordCodePoints(), Norvo::STRINGACTION_WORDWRAP);
}

// The same number of vertex and index bytes written with memset into buffers that already exist.
void BM_MemsetSameBytes(benchmark::State& state) {
    std::vector<unsigned char> vertices(kGlyphs * kVertexBytesPerGlyph);
    std::vector<unsigned char> indices(kGlyphs * kIndexBytesPerGlyph);
    unsigned char value = 0;
    for (auto _ : state) {
        std::memset(vertices.data(), ++value, vertices.size());
        std::memset(indices.data(), value, indices.size());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    setGlyphRate(state);
}

// The two text blocks of a title frame, composed as the game composes them.
std::string titleText() {
    std::ostringstream text;
    text << "\"Hollowmere is still in crunch mode and I can only\nspend like an hour on each of these "
            "things\" "
            "edition."
         << std::endl
         << std::endl
         << "Another abomination brought to you by Quillmoth" << std::endl;
    return text.str();
}

std::string promptText() {
    std::ostringstream text;
    text << "Press 'n' to start" << std::endl;
    return text.str();
}

// One block: decode, lay out and upload, draw, release, delete.
void drawBlock(const std::string& text, float bottomMargin) {
    static const float kWhite[4] = {1, 1, 1, 1};
    std::vector<int32_t> codePoints;
    Norvo::utf8Decode(text, codePoints);
    Norvo::StringActionOutput* output =
        gText.font->doStringAction(codePoints, Norvo::STRINGACTION_RENDER, nullptr);
    const float x = static_cast<int>(640 / 2 - 0.5f * output->width);
    const float y = static_cast<int>(480 - output->height - bottomMargin);
    gText.renderer->render(output, x, y, kWhite, 0, 0);
    output->releaseRenderInfo(gText.gl);
    delete output;
}

// CPU time of the whole process (Mesa rasterises on threads of its own), with glFinish so that the
// drawing is done within the frame it belongs to.
void BM_TitleFrameText(benchmark::State& state) {
    if (!gText.font) {
        state.SkipWithError("no OpenGL window (needs an X display)");
        return;
    }
    const std::string title = titleText();
    const std::string prompt = promptText();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawBlock(title, 32.0f);
        drawBlock(prompt, 0.0f);
        glFinish();
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
}

BENCHMARK(BM_LayoutNoUpload);
BENCHMARK(BM_LayoutWrapNoUpload);
BENCHMARK(BM_MemsetSameBytes);
BENCHMARK(BM_TitleFrameText)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's figures for the summary, by the benchmark's function name.
class FigureCollector : public StandingRunReporter {
public:
    std::map<std::string, double> glyphRates;
    std::map<std::string, double> cpuMsPerIteration;

private:
    void keep(const Run& run) override {
        const std::string& name = run.run_name.function_name;
        auto it = run.counters.find("glyphs_per_second");
        if (it != run.counters.end()) glyphRates[name] = it->second.value;
        cpuMsPerIteration[name] = run.GetAdjustedCPUTime() *
                                  benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                  benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
};

// A kept figure, 0 when the benchmark did not run.
double find(const std::map<std::string, double>& figures, const std::string& name) {
    auto it = figures.find(name);
    return it == figures.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Norvo::Console::setShowOutput("info", false);
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(640, 480, 32, SDL_OPENGL)) {
        gText.gl = new Norvo::GLContext();
        gText.gl->glBlendEquation(GL_FUNC_ADD);
        gText.registry = new Norvo::FontRegistry(gText.gl);
        gText.font = gText.registry->getFont("builtIn");
        gText.renderer = new Norvo::Gfx::FontRendererBasic(gText.gl);
    } else {
        std::fprintf(stderr, "No OpenGL window (%s): the layout benchmarks are skipped.\n", SDL_GetError());
    }

    FigureCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double layout = find(reporter.glyphRates, "BM_LayoutNoUpload");
    const double wrapped = find(reporter.glyphRates, "BM_LayoutWrapNoUpload");
    const double memset = find(reporter.glyphRates, "BM_MemsetSameBytes");
    std::printf("\nLayout summary (%d glyphs, %zu bytes of vertices and indices per glyph)\n", kGlyphs,
                kVertexBytesPerGlyph + kIndexBytesPerGlyph);
    std::printf("  layout, prose, no upload      : %12.0f glyphs/s\n", layout);
    std::printf("  layout, long words, wrapping  : %12.0f glyphs/s\n", wrapped);
    std::printf("  memset, same bytes            : %12.0f glyphs/s\n", memset);
    if (memset > 0) {
        std::printf("  ratio layout / memset, prose      = %.3f (target at least 0.5: %s)\n", layout / memset,
                    layout >= 0.5 * memset ? "met" : "NOT met");
        std::printf("  ratio layout / memset, long words = %.3f (target at least 0.5: %s)\n",
                    wrapped / memset, wrapped >= 0.5 * memset ? "met" : "NOT met");
    }
    const double frameMs = find(reporter.cpuMsPerIteration, "BM_TitleFrameText");
    if (frameMs > 0) {
        std::printf("  title frame text work: %.3f ms CPU = %.1f%% of the %.0f ms frame period\n", frameMs,
                    100.0 * frameMs / kFramePeriodMs, kFramePeriodMs);
    }

    if (gText.renderer) {
        delete gText.renderer;
        delete gText.registry;
        SDL_Quit();
    }
    return 0;
}
