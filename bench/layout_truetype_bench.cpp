// Benchmark of TrueType fonts at scale, beside FreeType alone doing the same glyph work: the first
// layout and draw of a 20-character CJK line in a fresh face against a frame's budget, every page of
// the face touched (time and resident growth), and the peak memory of loading the face against the
// file's size. The face is WenQuanYi Zen Hei (Debian's fonts-wqy-zenhei). Times are wall time and the
// CPU time of the whole process (the GL driver's threads included); on a machine busy with other work
// the CPU times are the figures to compare. Depends on the fonts, the renderer, SDL, FreeType and
// Benchmark.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/encoding.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"
#include "reporting.h"

namespace {

const char* const kFace = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr double kFrameBudgetMs = 8.0;  // a quarter of the 33 ms frame
// Twenty characters of a Chinese sentence, spread over many blocks of 256 code points.
const char* const kLine = "我们今天在北京学习汉语，这是很好的开始。";

Norvo::GLContext* gGL = nullptr;
Norvo::Gfx::FontRendererBasic* gRenderer = nullptr;

std::vector<int32_t> lineCodePoints() {
    std::vector<int32_t> codes;
    Norvo::utf8Decode(kLine, codes);
    return codes;
}

// Every code point of the face below U+10000, as FreeType's character map lists them.
std::vector<uint32_t> faceCodePoints() {
    std::vector<uint32_t> codes;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return codes;
    if (!FT_New_Face(library, kFace, 0, &face)) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
            if (c < 0x10000) codes.push_back(uint32_t(c));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return codes;
}

// Kilobytes resident now, and at the process's peak since the last resetPeak().
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// From here on blocks of 128 KiB and more come straight from the system and go back to it when freed,
// so that the resident set shows what is in use rather than what earlier work left in the heap. Only
// the memory benchmarks, which run last, ask for it: it makes large allocations slower than a program
// normally sees them.
void measureMemoryExactly() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

// FreeType alone: open the face from its file at the engine's size (ascender to descender in 16
// pixels), and load and render the glyphs of the code points.
void freeTypeAlone(const std::vector<uint32_t>& codes) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFace, 0, &face);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = 16 * 64;
    FT_Request_Size(face, &request);
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index && !FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

bool ready(benchmark::State& state) {
    if (!gGL) {
        state.SkipWithError("no OpenGL window (needs an X display)");
        return false;
    }
    if (faceCodePoints().empty()) {
        state.SkipWithError("WenQuanYi Zen Hei is not installed (fonts-wqy-zenhei)");
        return false;
    }
    return true;
}

// The first layout and draw of the line in a fresh face: the font is loaded, laid out, drawn and
// finished within the timing; the registry is made and destroyed outside it.
void BM_EngineFirstCjkLine(benchmark::State& state) {
    if (!ready(state)) return;
    const std::vector<int32_t> line = lineCodePoints();
    const float white[4] = {1, 1, 1, 1};
    for (auto _ : state) {
        state.PauseTiming();
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        state.ResumeTiming();
        Norvo::Font* font = registry->getFont(kFace);
        if (!font) {
            state.SkipWithError("the face did not load");
            delete registry;
            return;
        }
        Norvo::StringActionOutput* output = font->doStringAction(line, Norvo::STRINGACTION_RENDER, nullptr);
        gRenderer->render(output, 10, 10, white, 0, 0);
        output->releaseRenderInfo(gGL);
        delete output;
        glFinish();
        state.PauseTiming();
        delete registry;
        state.ResumeTiming();
    }
}

void BM_FreeTypeFirstCjkLine(benchmark::State& state) {
    if (!ready(state)) return;
    std::vector<uint32_t> codes;
    for (int32_t c : lineCodePoints()) codes.push_back(uint32_t(c));
    for (auto _ : state) freeTypeAlone(codes);
}

// Every page of the face below U+10000 built, in a fresh face.
void BM_EngineEveryPage(benchmark::State& state) {
    if (!ready(state)) return;
    std::map<uint32_t, bool> pages;
    for (uint32_t c : faceCodePoints()) pages[c >> 8] = true;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kFace);
        for (const auto& page : pages) benchmark::DoNotOptimize(font->getPage(page.first)->glTextureNum);
        glFinish();
        state.PauseTiming();
        delete registry;
        state.ResumeTiming();
    }
}

// The growth of the resident set while every page is built: the pages' (the face itself is loaded
// before it is measured; the file's bytes it reads as it builds the pages count).
void BM_EngineEveryPageMemory(benchmark::State& state) {
    if (!ready(state)) return;
    measureMemoryExactly();
    std::map<uint32_t, bool> pages;
    for (uint32_t c : faceCodePoints()) pages[c >> 8] = true;
    double growth = 0;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kFace);
        glFinish();
        const long before = statusKiB("VmRSS:");
        for (const auto& page : pages) benchmark::DoNotOptimize(font->getPage(page.first)->glTextureNum);
        glFinish();
        growth = double(statusKiB("VmRSS:") - before) * 1024.0;
        state.PauseTiming();
        delete registry;
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["resident_growth_MB"] = growth / 1e6;
}

void BM_FreeTypeEveryGlyph(benchmark::State& state) {
    if (!ready(state)) return;
    const std::vector<uint32_t> codes = faceCodePoints();
    for (auto _ : state) freeTypeAlone(codes);
}

// The peak of the resident set while getFont loads the face, above what was resident before.
void BM_EngineLoadPeak(benchmark::State& state) {
    if (!ready(state)) return;
    measureMemoryExactly();
    std::ifstream in(kFace, std::ios::binary | std::ios::ate);
    const double fileBytes = double(in.tellg());
    double peak = 0;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        const long before = statusKiB("VmRSS:");
        resetPeak();
        benchmark::DoNotOptimize(registry->getFont(kFace));
        peak = double(statusKiB("VmHWM:") - before) * 1024.0;
        delete registry;
        malloc_trim(0);
    }
    state.counters["peak_over_file"] = peak / fileBytes;
}

// The timings first, in the heap as a program has it; the memory benchmarks change it, so they come last.
BENCHMARK(BM_EngineFirstCjkLine)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FreeTypeFirstCjkLine)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EngineEveryPage)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FreeTypeEveryGlyph)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineLoadPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineEveryPageMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps each benchmark's wall and CPU time per iteration and counters, by the benchmark's function name.
class FigureCollector : public StandingRunReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> cpuMs;
    std::map<std::string, double> counters;

private:
    void keep(const Run& run) override {
        const std::string& name = run.run_name.function_name;
        const double unit = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
        ms[name] = run.GetAdjustedRealTime() * unit;
        cpuMs[name] = run.GetAdjustedCPUTime() * unit;
        for (const auto& counter : run.counters) counters[counter.first] = counter.second.value;
    }
};

// The system's load averages, as the summary states them.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One line of the summary: engine and peer, wall and CPU, and the ratio of each against its target.
void printComparison(const char* what, const char* peer, double wall, double cpu, double peerWall,
                     double peerCpu, double ratioTarget) {
    std::printf("  %-27s: %8.2f ms wall, %8.2f ms CPU\n", what, wall, cpu);
    std::printf(
        "  %-27s: %8.2f ms wall, %8.2f ms CPU; ratio %.2f wall, %.2f CPU (target at most %.1f: %s by CPU)\n",
        peer, peerWall, peerCpu, wall / peerWall, cpu / peerCpu, ratioTarget,
        cpu <= ratioTarget * peerCpu ? "met" : "NOT met");
}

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
        gGL = new Norvo::GLContext();
        gRenderer = new Norvo::Gfx::FontRendererBasic(gGL);
    } else {
        std::fprintf(stderr, "No OpenGL window (%s): the TrueType benchmarks are skipped.\n", SDL_GetError());
    }

    if (gGL) {
        // The GL driver prepares its program for one-channel textures once per process, at the first
        // text drawn from a TrueType page: done here with another face of the file, not in the timings.
        Norvo::FontRegistry registry(gGL);
        if (Norvo::Font* font = registry.getFont(std::string(kFace) + "#1")) {
            const float white[4] = {1, 1, 1, 1};
            gRenderer->renderString(font, "Warm-up", 10, 10, white, false);
            glFinish();
        }
    }

    FigureCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double line = find(reporter.ms, "BM_EngineFirstCjkLine");
    const double lineCpu = find(reporter.cpuMs, "BM_EngineFirstCjkLine");
    const double lineFreeType = find(reporter.ms, "BM_FreeTypeFirstCjkLine");
    const double lineFreeTypeCpu = find(reporter.cpuMs, "BM_FreeTypeFirstCjkLine");
    const double pages = find(reporter.ms, "BM_EngineEveryPage");
    const double pagesCpu = find(reporter.cpuMs, "BM_EngineEveryPage");
    const double pagesFreeType = find(reporter.ms, "BM_FreeTypeEveryGlyph");
    const double pagesFreeTypeCpu = find(reporter.cpuMs, "BM_FreeTypeEveryGlyph");
    std::printf("\nTrueType summary (WenQuanYi Zen Hei, %s; load average %s)\n", kFace,
                loadAverage().c_str());
    if (line > 0 && lineFreeType > 0) {
        printComparison("first CJK line, engine", "first CJK line, FreeType", line, lineCpu, lineFreeType,
                        lineFreeTypeCpu, 1.5);
        std::printf("  first CJK line budget      : target at most %.0f ms: %s by CPU, %s by wall time\n",
                    kFrameBudgetMs, lineCpu <= kFrameBudgetMs ? "met" : "NOT met",
                    line <= kFrameBudgetMs ? "met" : "NOT met");
    }
    if (pages > 0 && pagesFreeType > 0)
        printComparison("every page, engine", "every glyph, FreeType", pages, pagesCpu, pagesFreeType,
                        pagesFreeTypeCpu, 1.3);
    if (reporter.counters.count("resident_growth_MB")) {
        const double growth = find(reporter.counters, "resident_growth_MB");
        std::printf(
            "  every page, resident growth: %8.1f MB (target at most a quarter of 77-110 MB, 19 MB: %s)\n",
            growth, growth <= 19.25 ? "met" : "NOT met");
    }
    const double peak = find(reporter.counters, "peak_over_file");
    if (peak > 0)
        std::printf("  loading peak over file size: %8.2f (target at most 1.2: %s)\n", peak,
                    peak <= 1.2 ? "met" : "NOT met");

    delete gRenderer;
    delete gGL;
    if (gGL) SDL_Quit();
    return 0;
}
