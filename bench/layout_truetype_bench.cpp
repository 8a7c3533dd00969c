// Benchmark of TrueType fonts at scale, each figure beside FreeType alone doing the same glyph work in
// the same run: the first layout of a 20-character CJK line in a fresh face (WenQuanYi Zen Hei), 20,000
// distinct CJK glyphs streamed as text through a font's glyph atlas, 200 new ones a frame (WenQuanYi
// Micro Hei), every page of a face built through getPage, a Latin title and a page of prose laid out
// frame after frame (DejaVu Sans), and the memory all of that keeps. Each text is measured laid out
// alone and laid out, drawn and finished (glFinish). Times are wall time and the CPU time of the
// benchmark's thread (the GL driver's own threads, which draw, are not in it). Depends on the fonts,
// the renderer, SDL, FreeType and Benchmark.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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

const char* const kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";      // fonts-wqy-zenhei
const char* const kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";  // fonts-wqy-microhei
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";   // fonts-dejavu-core
// Twenty characters of a Chinese sentence, spread over many blocks of 256 code points.
const char* const kLine = "我们今天在北京学习汉语，这是很好的开始。";
constexpr int kStreamGlyphs = 20000;  // distinct, from U+4E00 on
constexpr int kStreamPerFrame = 200;  // new glyphs a frame: ten lines of twenty
constexpr int kStreamPerLine = 20;

Norvo::GLContext* gGL = nullptr;
Norvo::Gfx::FontRendererBasic* gRenderer = nullptr;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<int32_t> decode(const char* text) {
    std::vector<int32_t> codes;
    Norvo::utf8Decode(text, codes);
    return codes;
}

// FreeType alone, as the engine uses it: a library, the face opened from its file by FreeType itself,
// sized as the engine sizes it (ascender to descender on 16 pixels), and each code point's glyph
// loaded from its outline, hinted, and rendered to a grey bitmap. Nothing is kept of the bitmaps.
class FreeTypeAlone {
public:
    explicit FreeTypeAlone(const char* file) {
        if (FT_Init_FreeType(&library)) return;
        if (FT_New_Face(library, file, 0, &face)) {
            face = nullptr;
            return;
        }
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = 16 * 64;
        FT_Request_Size(face, &request);
    }
    ~FreeTypeAlone() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    bool ok() const { return face != nullptr; }
    void render(uint32_t code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index && !FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    bool has(uint32_t code) const { return FT_Get_Char_Index(face, code) != 0; }
    FT_Face face = nullptr;

private:
    FT_Library library = nullptr;
};

// The first 20,000 code points from U+4E00 on that Micro Hei has, in order.
const std::vector<int32_t>& streamCodePoints() {
    static std::vector<int32_t> codes;
    if (codes.empty()) {
        FreeTypeAlone freeType(kMicroHei);
        for (uint32_t c = 0x4E00; freeType.ok() && c <= 0x9FFF && codes.size() < size_t(kStreamGlyphs); ++c)
            if (freeType.has(c)) codes.push_back(int32_t(c));
    }
    return codes;
}

// Frame k of the stream: its 200 glyphs as ten lines of twenty.
std::vector<int32_t> streamFrame(int k) {
    const std::vector<int32_t>& all = streamCodePoints();
    std::vector<int32_t> text;
    for (int i = 0; i < kStreamPerFrame && size_t(k * kStreamPerFrame + i) < all.size(); ++i) {
        if (i > 0 && i % kStreamPerLine == 0) text.push_back('\n');
        text.push_back(all[size_t(k * kStreamPerFrame + i)]);
    }
    return text;
}

// Every code point of the face below U+10000, as FreeType's character map lists them.
std::vector<uint32_t> faceCodePoints(const char* file) {
    std::vector<uint32_t> codes;
    FreeTypeAlone freeType(file);
    if (!freeType.ok()) return codes;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(freeType.face, &index); index != 0;
         c = FT_Get_Next_Char(freeType.face, c, &index))
        if (c < 0x10000) codes.push_back(uint32_t(c));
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

bool ready(benchmark::State& state, const char* file) {
    if (!gGL) {
        state.SkipWithError("no OpenGL window (needs an X display)");
        return false;
    }
    if (!FreeTypeAlone(file).ok()) {
        state.SkipWithError((std::string(file) + " is not installed").c_str());
        return false;
    }
    return true;
}

// Lays the text out; with draw, draws it and waits for the GL to finish; releases it either way. The
// release and, without draw, nothing else is timed by the callers that time only the layout.
Norvo::StringActionOutput* layOut(Norvo::Font* font, const std::vector<int32_t>& text) {
    return font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
}
void drawAndFinish(Norvo::StringActionOutput* output) {
    const float white[4] = {1, 1, 1, 1};
    gRenderer->render(output, 10, 10, white, 0, 0);
    glFinish();
}
void release(Norvo::StringActionOutput* output) {
    output->releaseRenderInfo(gGL);
    delete output;
}

// ---- The first CJK line in a fresh face: getFont and the layout (Arg 0), and the draw and finish
// too (Arg 1). The registry is made and destroyed outside the timing.

void BM_EngineFirstCjkLine(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    const bool draw = state.range(0) != 0;
    const std::vector<int32_t> line = decode(kLine);
    for (auto _ : state) {
        state.PauseTiming();
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        state.ResumeTiming();
        Norvo::Font* font = registry->getFont(kZenHei);
        Norvo::StringActionOutput* output = layOut(font, line);
        if (draw) drawAndFinish(output);
        state.PauseTiming();
        if (!draw) glFinish();
        release(output);
        delete registry;
        state.ResumeTiming();
    }
}

void BM_FreeTypeFirstCjkLine(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    const std::vector<int32_t> line = decode(kLine);
    for (auto _ : state) {
        FreeTypeAlone freeType(kZenHei);
        for (int32_t c : line) freeType.render(uint32_t(c));
    }
}

// ---- 20,000 distinct glyphs streamed through a fresh font's atlas, 200 new ones a frame, each
// frame's text released after the frame: laid out (Arg 0), and drawn and finished too (Arg 1). The
// font is loaded outside the timing; the worst frame is kept as a counter.

void BM_EngineStreamCjk(benchmark::State& state) {
    if (!ready(state, kMicroHei) || streamCodePoints().size() < size_t(kStreamGlyphs)) {
        if (gGL) state.SkipWithError("Micro Hei lacks 20,000 code points from U+4E00 on");
        return;
    }
    const bool draw = state.range(0) != 0;
    const int frames = kStreamGlyphs / kStreamPerFrame;
    std::vector<std::vector<int32_t>> texts;
    for (int k = 0; k < frames; ++k) texts.push_back(streamFrame(k));
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kMicroHei);
        glFinish();
        state.ResumeTiming();
        for (const std::vector<int32_t>& text : texts) {
            const double start = nowMs();
            Norvo::StringActionOutput* output = layOut(font, text);
            if (draw) drawAndFinish(output);
            worst = std::max(worst, nowMs() - start);
            release(output);
        }
        state.PauseTiming();
        glFinish();
        delete registry;
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = worst;
}

void BM_FreeTypeStreamCjk(benchmark::State& state) {
    if (!ready(state, kMicroHei)) return;
    const std::vector<int32_t>& codes = streamCodePoints();
    for (auto _ : state) {
        state.PauseTiming();
        FreeTypeAlone* freeType = new FreeTypeAlone(kMicroHei);
        state.ResumeTiming();
        for (int32_t c : codes) freeType->render(uint32_t(c));
        state.PauseTiming();
        delete freeType;
        state.ResumeTiming();
    }
}

// ---- Latin text frame after frame, its glyphs built before: the title line and a page of prose.

const char* const kTitle = "Rock Splitter: the rocks are coming";
std::vector<int32_t> prosePage() {
    static const char* const words[] = {"the", "rock",  "splits", "into",  "two",   "smaller", "ones",
                                        "and", "a",     "ship",   "turns", "fires", "at",      "drifting",
                                        "of",  "space", "until",  "none",  "is",    "left,",   "quickly."};
    std::vector<int32_t> text;
    uint32_t seed = 12345;
    for (int line = 0; line < 25; ++line) {
        for (int column = 0; column < 80;) {
            seed = seed * 1103515245u + 12345u;
            const std::vector<int32_t> word = decode(words[(seed >> 16) % (sizeof words / sizeof *words)]);
            text.insert(text.end(), word.begin(), word.end());
            text.push_back(' ');
            column += int(word.size()) + 1;
        }
        text.push_back('\n');
    }
    return text;
}

void latinFrames(benchmark::State& state, const std::vector<int32_t>& text) {
    if (!ready(state, kDejaVu)) return;
    const bool draw = state.range(0) != 0;
    Norvo::FontRegistry registry(gGL);
    Norvo::Font* font = registry.getFont(kDejaVu);
    release(layOut(font, text));  // the glyphs built once, as after the first frame
    for (auto _ : state) {
        Norvo::StringActionOutput* output = layOut(font, text);
        if (draw) drawAndFinish(output);
        release(output);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void BM_EngineLatinTitle(benchmark::State& state) {
    latinFrames(state, decode(kTitle));
}
void BM_EngineLatinProse(benchmark::State& state) {
    latinFrames(state, prosePage());
}

// ---- Every page of Zen Hei below U+10000 through getPage, in a fresh face, beside FreeType alone
// rendering every glyph of those pages.

std::vector<uint32_t> facePages(const char* file) {
    std::vector<uint32_t> pages;
    for (uint32_t c : faceCodePoints(file))
        if (pages.empty() || pages.back() != c >> 8) pages.push_back(c >> 8);
    return pages;
}

void BM_EngineEveryPage(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    const std::vector<uint32_t> pages = facePages(kZenHei);
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kZenHei);
        for (uint32_t page : pages) benchmark::DoNotOptimize(font->getPage(page)->glTextureNum);
        glFinish();
        state.PauseTiming();
        delete registry;
        state.ResumeTiming();
    }
}

void BM_FreeTypeEveryGlyph(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    const std::vector<uint32_t> codes = faceCodePoints(kZenHei);
    for (auto _ : state) {
        FreeTypeAlone freeType(kZenHei);
        for (uint32_t c : codes) freeType.render(c);
    }
}

// ---- Memory, last: the growth of the resident set while the 20,000 glyphs stream (the font loaded
// before; every text released after its frame), and while every page is built through getPage, which
// keeps its glyphs; the peak while getFont loads Zen Hei, over the file's size.

void BM_EngineStreamCjkMemory(benchmark::State& state) {
    if (!ready(state, kMicroHei) || streamCodePoints().size() < size_t(kStreamGlyphs)) return;
    measureMemoryExactly();
    double growth = 0;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kMicroHei);
        glFinish();
        const long before = statusKiB("VmRSS:");
        for (int k = 0; k < kStreamGlyphs / kStreamPerFrame; ++k) {
            Norvo::StringActionOutput* output = layOut(font, streamFrame(k));
            drawAndFinish(output);
            release(output);
        }
        glFinish();
        growth = double(statusKiB("VmRSS:") - before) * 1024.0;
        state.PauseTiming();
        delete registry;
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["resident_growth_MB"] = growth / 1e6;
}

void BM_EngineEveryPageMemory(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    measureMemoryExactly();
    const std::vector<uint32_t> pages = facePages(kZenHei);
    double growth = 0;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        Norvo::Font* font = registry->getFont(kZenHei);
        glFinish();
        const long before = statusKiB("VmRSS:");
        for (uint32_t page : pages) benchmark::DoNotOptimize(font->getPage(page)->glTextureNum);
        glFinish();
        growth = double(statusKiB("VmRSS:") - before) * 1024.0;
        state.PauseTiming();
        delete registry;
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["every_page_growth_MB"] = growth / 1e6;
}

void BM_EngineLoadPeak(benchmark::State& state) {
    if (!ready(state, kZenHei)) return;
    measureMemoryExactly();
    std::ifstream in(kZenHei, std::ios::binary | std::ios::ate);
    const double fileBytes = double(in.tellg());
    double peak = 0;
    for (auto _ : state) {
        Norvo::FontRegistry* registry = new Norvo::FontRegistry(gGL);
        const long before = statusKiB("VmRSS:");
        resetPeak();
        benchmark::DoNotOptimize(registry->getFont(kZenHei));
        peak = double(statusKiB("VmHWM:") - before) * 1024.0;
        delete registry;
        malloc_trim(0);
    }
    state.counters["peak_over_file"] = peak / fileBytes;
}

// The short ones run for half a second each, so that a figure is the mean of many iterations.
BENCHMARK(BM_EngineFirstCjkLine)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeFirstCjkLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStreamCjk)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FreeTypeStreamCjk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineLatinTitle)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLatinProse)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineEveryPage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FreeTypeEveryGlyph)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineLoadPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineStreamCjkMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineEveryPageMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps each run's wall and CPU time per iteration and counters, by the run's name ("BM_X/draw:1").
class FigureCollector : public StandingRunReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> cpuMs;
    std::map<std::string, double> counters;

private:
    void keep(const Run& run) override {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        const double unit = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
        ms[name] = run.GetAdjustedRealTime() * unit;
        cpuMs[name] = run.GetAdjustedCPUTime() * unit;
        for (const auto& counter : run.counters) counters[name + ":" + counter.first] = counter.second.value;
    }
};

// The system's load averages, as the summary states them.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double find(const std::map<std::string, double>& figures, const std::string& name) {
    auto it = figures.find(name);
    return it == figures.end() ? 0.0 : it->second;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// One line of the summary: a time, wall and CPU, and its ratio to the peer's by CPU against a target.
void printRatio(const FigureCollector& r, const char* what, const std::string& name, const std::string& peer,
                double target) {
    const double wall = find(r.ms, name), cpu = find(r.cpuMs, name);
    const double peerCpu = find(r.cpuMs, peer);
    if (wall <= 0 || peerCpu <= 0) return;
    std::printf(
        "  %-38s: %9.3f ms wall, %9.3f ms CPU; %.2fx FreeType alone by CPU (target at most %.1f: %s)\n", what,
        wall, cpu, cpu / peerCpu, target, verdict(cpu <= target * peerCpu));
}
void printTime(const FigureCollector& r, const char* what, const std::string& name) {
    const double wall = find(r.ms, name), cpu = find(r.cpuMs, name);
    if (wall > 0) std::printf("  %-38s: %9.3f ms wall, %9.3f ms CPU\n", what, wall, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions run interleaved in a random order, so that a spell of load on a shared machine falls
    // on the engine and on FreeType alike rather than on whichever ran then.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* arg : args)
        given = given || std::string(arg).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given) args.push_back(&interleave[0]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    Norvo::Console::setShowOutput("info", false);
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(640, 480, 32, SDL_OPENGL)) {
        gGL = new Norvo::GLContext();
        gRenderer = new Norvo::Gfx::FontRendererBasic(gGL);
    } else {
        std::fprintf(stderr, "No OpenGL window (%s): the TrueType benchmarks are skipped.\n", SDL_GetError());
    }

    if (gGL) {
        // Outside every timing: the files read once, so that the first iteration does not wait for the
        // disk, and the GL driver's program for one-channel textures, which it prepares once per process
        // at the first text drawn from a TrueType font.
        for (const char* file : {kZenHei, kMicroHei, kDejaVu}) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(bytes.data());
        }
        Norvo::FontRegistry registry(gGL);
        if (Norvo::Font* font = registry.getFont(std::string(kZenHei) + "#1")) {
            const float white[4] = {1, 1, 1, 1};
            gRenderer->renderString(font, "Warm-up", 10, 10, white, false);
            glFinish();
        }
    }

    // The timings first, then the memory: the memory benchmarks change the heap's ways for the rest of
    // the process (large blocks from the system), which would slow the timings down.
    FigureCollector r;
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "." || filter == "all") {
        benchmark::RunSpecifiedBenchmarks(&r, "-Memory|LoadPeak");
        benchmark::RunSpecifiedBenchmarks(&r, "Memory|LoadPeak");
    } else {
        benchmark::RunSpecifiedBenchmarks(&r);
    }
    benchmark::Shutdown();

    std::printf("\nTrueType summary (load average %s)\n", loadAverage().c_str());
    std::printf(
        " FreeType alone: a library, the face opened by FreeType from its file and sized to 16-pixel\n"
        " lines, and each glyph loaded from its outline and rendered to a grey bitmap.\n");
    std::printf(" First 20-glyph CJK line, WenQuanYi Zen Hei, face opened included:\n");
    printTime(r, "FreeType alone", "BM_FreeTypeFirstCjkLine");
    printRatio(r, "getFont and layout", "BM_EngineFirstCjkLine/draw:0", "BM_FreeTypeFirstCjkLine", 1.5);
    printTime(r, "getFont, layout, draw and finish", "BM_EngineFirstCjkLine/draw:1");
    const double lineWall = find(r.ms, "BM_EngineFirstCjkLine/draw:1");
    if (lineWall > 0) std::printf("  %-38s: target at most 4 ms wall: %s\n", "", verdict(lineWall <= 4.0));

    std::printf(" 20,000 distinct CJK glyphs, 200 new a frame, WenQuanYi Micro Hei, face opened before:\n");
    printTime(r, "FreeType alone", "BM_FreeTypeStreamCjk");
    printRatio(r, "layout", "BM_EngineStreamCjk/draw:0", "BM_FreeTypeStreamCjk", 1.2);
    printRatio(r, "layout, draw and finish", "BM_EngineStreamCjk/draw:1", "BM_FreeTypeStreamCjk", 1.2);
    const double worstLayout = find(r.counters, "BM_EngineStreamCjk/draw:0:worst_frame_ms");
    const double worstFrame = find(r.counters, "BM_EngineStreamCjk/draw:1:worst_frame_ms");
    if (worstFrame > 0)
        std::printf("  %-38s: %9.3f ms wall laid out, %.3f ms drawn and finished (target at most 8: %s)\n",
                    "worst frame", worstLayout, worstFrame, verdict(worstFrame <= 8.0));

    std::printf(" Latin text, DejaVu Sans, glyphs built before (no slower than before this atlas):\n");
    for (const char* text : {"Title", "Prose"}) {
        for (int draw = 0; draw < 2; ++draw) {
            const std::string name = std::string("BM_EngineLatin") + text + "/draw:" + std::to_string(draw);
            const std::string what =
                std::string(text == std::string("Title") ? "title line" : "page of prose") +
                (draw ? ", drawn and finished" : ", laid out");
            printTime(r, what.c_str(), name);
        }
    }

    std::printf(" Every page of Zen Hei through getPage, which keeps every glyph:\n");
    printTime(r, "FreeType alone, every glyph", "BM_FreeTypeEveryGlyph");
    printRatio(r, "every page", "BM_EngineEveryPage", "BM_FreeTypeEveryGlyph", 1.3);

    std::printf(" Memory:\n");
    const double stream = find(r.counters, "BM_EngineStreamCjkMemory:resident_growth_MB");
    const double atlasMB = double(Norvo::kDefaultGlyphAtlasSide) * Norvo::kDefaultGlyphAtlasSide / 1e6;
    if (stream != 0)
        std::printf("  %-38s: %9.1f MB (target at most the atlas, %.1f MB, plus 4 MB: %s)\n",
                    "resident growth, 20,000 glyphs streamed", stream, atlasMB,
                    verdict(stream <= atlasMB + 4.0));
    const double pages = find(r.counters, "BM_EngineEveryPageMemory:every_page_growth_MB");
    if (pages != 0) std::printf("  %-38s: %9.1f MB\n", "resident growth, every page kept", pages);
    const double peak = find(r.counters, "BM_EngineLoadPeak:peak_over_file");
    if (peak > 0)
        std::printf("  %-38s: %9.2f (target at most 1.2: %s)\n", "loading peak over file size", peak,
                    verdict(peak <= 1.2));

    delete gRenderer;
    delete gGL;
    if (gGL) SDL_Quit();
    return 0;
}
