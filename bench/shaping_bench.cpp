// Benchmark of the text pipeline beside HarfBuzz alone shaping the same text in the same run: a
// 2,000-character mixed paragraph (Latin, Arabic with digits, Devanagari and CJK words) and a Latin
// prose paragraph, each through the engine's whole step (levels, faces, runs, shaping, break
// opportunities, the lines of a wrapped block with their glyphs in visual order) and through HarfBuzz
// shaping the same runs with the same fonts; FreeType rendering the paragraph's glyphs once each is
// timed too, as the rest of what drawing the text costs either way. Today's layout of the prose in a
// TrueType font stands beside them. Words come from Debian's locale data and its copy of the GPL; the
// faces from fonts-noto-core, fonts-noto-cjk and fonts-dejavu-core. Depends on the text pipeline, the
// fonts, SDL and GL (for today's layout), FreeType, HarfBuzz and Benchmark.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "font/text/textparagraph.h"
#include "kestrelengine/console.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "reporting.h"

namespace {

using namespace Norvo::Text;
using Text = std::vector<uint32_t>;

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
// The mixed paragraph's font and its fallbacks, in order.
const std::vector<std::string> kMixedFaces = {
    kNoto + "NotoSans-Regular.ttf", kNoto + "NotoNaskhArabic-Regular.ttf",
    kNoto + "NotoSansDevanagari-Regular.ttf", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
const std::string kProseFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kParagraphLength = 2000;
constexpr float kWrapWidth = 600.0f;

Norvo::GLContext* gGL = nullptr;

// ---------------------------------------------------------------------------------------------------
// The texts

// Words of the locales' data whose letters all lie in [first, last].
std::vector<Text> localeWords(uint32_t first, uint32_t last) {
    std::set<Text> words;
    const std::regex quoted("\"((?:<U[0-9A-Fa-f]{4,8}>)+)\"");
    const std::regex code("<U([0-9A-Fa-f]{4,8})>");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/i18n/locales", error)) {
        std::ifstream in(entry.path());
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator m(data.begin(), data.end(), quoted), end; m != end; ++m) {
            const std::string s = (*m)[1];
            Text text;
            bool inside = true;
            for (std::sregex_iterator c(s.begin(), s.end(), code); c != end; ++c) {
                const uint32_t cp = uint32_t(std::stoul((*c)[1], nullptr, 16));
                inside = inside && cp >= first && cp <= last;
                text.push_back(cp);
            }
            if (inside && text.size() >= 2) words.insert(text);
        }
    }
    return std::vector<Text>(words.begin(), words.end());
}

std::string gplText() {
    std::ifstream in("/usr/share/common-licenses/GPL-3");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The GPL's words and its numbers ("2007", "29", ...).
std::vector<Text> gplWords(bool numbers) {
    const std::string text = gplText();
    const std::regex word(numbers ? "[0-9]+" : "[A-Za-z]+");
    std::vector<Text> words;
    for (std::sregex_iterator m(text.begin(), text.end(), word), end; m != end; ++m) {
        const std::string w = m->str();
        words.push_back(Text(w.begin(), w.end()));
    }
    return words;
}

// Arabic, a number, Latin, Devanagari and CJK words in turn, with spaces, cut at 2,000 characters.
Text mixedParagraph() {
    const std::vector<std::vector<Text>> sources = {localeWords(0x0621, 0x064A), gplWords(true),
                                                    gplWords(false), localeWords(0x0900, 0x097F),
                                                    localeWords(0x4E00, 0x9FFF)};
    for (const auto& s : sources)
        if (s.empty()) return {};
    Text text;
    for (size_t k = 0; text.size() < kParagraphLength; ++k) {
        const std::vector<Text>& words = sources[k % sources.size()];
        const Text& w = words[(k * 7919) % words.size()];
        text.insert(text.end(), w.begin(), w.end());
        text.push_back(' ');
    }
    text.resize(kParagraphLength);
    return text;
}

// The GPL's preamble, as one paragraph: Latin prose.
Text proseParagraph() {
    const std::string text = gplText();
    const size_t start = text.find("The GNU General Public License is a free");
    if (start == std::string::npos) return {};
    Text prose;
    for (size_t i = start; i < text.size() && prose.size() < kParagraphLength; ++i)
        prose.push_back(text[i] == '\n' ? ' ' : uint32_t(uint8_t(text[i])));
    return prose;
}

// ---------------------------------------------------------------------------------------------------
// Faces

struct Faces {
    FT_Library library = nullptr;
    std::vector<FT_Face> ft;
    std::vector<std::unique_ptr<ShapingFace>> shaping;
    std::vector<const ShapingFace*> list;

    explicit Faces(const std::vector<std::string>& paths) {
        FT_Init_FreeType(&library);
        for (const std::string& path : paths) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), 0, &face)) {
                ft.clear();
                return;
            }
            FT_Size_RequestRec request{};
            request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
            request.height = 16 * 64;
            FT_Request_Size(face, &request);
            ft.push_back(face);
            shaping.emplace_back(ShapingFace::open(face, path));
            list.push_back(shaping.back().get());
        }
    }
    ~Faces() {
        shaping.clear();
        for (FT_Face f : ft) FT_Done_Face(f);
        FT_Done_FreeType(library);
    }
    bool ok(size_t count) const { return ft.size() == count; }
};

struct Workload {
    Text text;
    std::unique_ptr<Faces> faces;
    ShapedParagraph shaped;  // the engine's runs, which HarfBuzz alone is given
};

Workload& mixed() {
    static Workload w{mixedParagraph(), std::make_unique<Faces>(kMixedFaces), {}};
    return w;
}
Workload& prose() {
    static Workload w{proseParagraph(), std::make_unique<Faces>(std::vector<std::string>{kProseFace}), {}};
    return w;
}

bool ready(benchmark::State& state, Workload& w, size_t faces) {
    if (w.text.empty() || !w.faces->ok(faces)) {
        state.SkipWithError(
            "the words or fonts are not installed (locales, base-files, fonts-noto-core, "
            "fonts-noto-cjk, fonts-dejavu-core)");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The engine and the peers

// The engine's whole step: the paragraph shaped, wrapped at the block's width, and every line's glyphs
// placed in visual order.
void engineParagraph(benchmark::State& state, Workload& w, size_t faces) {
    if (!ready(state, w, faces)) return;
    ParagraphShaper shaper;
    ShapedParagraph p;
    std::vector<float> room;
    std::vector<size_t> ends;
    LineGlyphs line;
    LineFitting fitting;
    fitting.wrapWidth = kWrapWidth;
    size_t glyphs = 0;
    for (auto _ : state) {
        shaper.shape(w.text.data(), w.text.size(), ParagraphDirection::Auto, w.faces->list, p);
        ParagraphShaper::advances(p, w.text.size(), room);
        fitLines(w.text.data(), p.breaks.data(), room.data(), w.text.size(), fitting, ends);
        size_t start = 0;
        glyphs = 0;
        for (size_t end : ends) {
            shaper.layOutLine(w.text.data(), p, w.faces->list, start, end, line);
            glyphs += line.glyphs.size();
            start = end;
        }
        benchmark::DoNotOptimize(glyphs);
    }
    state.counters["lines"] = double(ends.size());
    state.counters["glyphs"] = double(glyphs);
}

// HarfBuzz alone: the same runs, with the same fonts, directions and scripts, shaped one after the other.
void harfBuzzParagraph(benchmark::State& state, Workload& w, size_t faces) {
    if (!ready(state, w, faces)) return;
    ParagraphShaper shaper;
    shaper.shape(w.text.data(), w.text.size(), ParagraphDirection::Auto, w.faces->list, w.shaped);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        unsigned glyphs = 0;
        for (const TextRun& run : w.shaped.runs) {
            if (run.face == kNoFace) continue;
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf32(buffer, w.text.data(), int(w.text.size()), unsigned(run.start),
                                int(run.end - run.start));
            hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, hb_script_t(run.script));
            hb_shape(w.faces->list[size_t(run.face)]->font(), buffer, nullptr, 0);
            glyphs += hb_buffer_get_length(buffer);
        }
        benchmark::DoNotOptimize(glyphs);
    }
    hb_buffer_destroy(buffer);
}

// FreeType alone rendering each glyph of the paragraph once, as a glyph cache does the first time.
void freeTypeGlyphs(benchmark::State& state, Workload& w, size_t faces) {
    if (!ready(state, w, faces)) return;
    ParagraphShaper shaper;
    shaper.shape(w.text.data(), w.text.size(), ParagraphDirection::Auto, w.faces->list, w.shaped);
    std::set<std::pair<int, uint32_t>> glyphs;
    for (size_t r = 0; r < w.shaped.runs.size(); ++r)
        for (size_t g = w.shaped.runGlyphs[r]; g < w.shaped.runGlyphs[r + 1]; ++g)
            glyphs.insert({w.shaped.runs[r].face, w.shaped.glyphs[g].glyph});
    for (auto _ : state) {
        for (const auto& g : glyphs) {
            FT_Face face = w.faces->ft[size_t(g.first)];
            if (!FT_Load_Glyph(face, g.second, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.counters["distinct_glyphs"] = double(glyphs.size());
}

void BM_EngineMixedParagraph(benchmark::State& state) {
    engineParagraph(state, mixed(), kMixedFaces.size());
}
void BM_HarfBuzzMixedParagraph(benchmark::State& state) {
    harfBuzzParagraph(state, mixed(), kMixedFaces.size());
}
void BM_FreeTypeMixedGlyphs(benchmark::State& state) {
    freeTypeGlyphs(state, mixed(), kMixedFaces.size());
}
void BM_EngineLatinProse(benchmark::State& state) {
    engineParagraph(state, prose(), 1);
}
void BM_HarfBuzzLatinProse(benchmark::State& state) {
    harfBuzzParagraph(state, prose(), 1);
}

// Today's layout of the prose with DejaVu Sans, word-wrapped at the same width, glyphs measured and
// drawn into the font's pages (the first layout builds them, outside the timing) but not uploaded.
void BM_TodaysLayoutLatinProse(benchmark::State& state) {
    if (!gGL || prose().text.empty()) {
        state.SkipWithError("no OpenGL window (needs an X display) or no prose");
        return;
    }
    Norvo::FontRegistry registry(gGL);
    Norvo::Font* font = registry.getFont(kProseFace);
    if (!font) {
        state.SkipWithError("DejaVu Sans did not load");
        return;
    }
    const std::vector<int32_t> text(prose().text.begin(), prose().text.end());
    Norvo::StringActionSettings settings;
    settings.wrapWidth = kWrapWidth;
    const int flags =
        Norvo::STRINGACTION_WORDWRAP | Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD;
    Norvo::StringActionOutput* first = font->doStringAction(text, flags, &settings);
    first->releaseRenderInfo(gGL);
    delete first;
    for (auto _ : state) {
        Norvo::StringActionOutput* out = font->doStringAction(text, flags, &settings);
        benchmark::DoNotOptimize(out->height);
        out->releaseRenderInfo(gGL);
        delete out;
    }
}

BENCHMARK(BM_EngineMixedParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarfBuzzMixedParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeMixedGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLatinProse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarfBuzzLatinProse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TodaysLayoutLatinProse)->Unit(benchmark::kMicrosecond);

// Each benchmark's CPU time per iteration, in microseconds, by its function name.
class FigureCollector : public StandingRunReporter {
public:
    std::map<std::string, double> us;

private:
    void keep(const Run& run) override {
        const double unit = benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
        us[run.run_name.function_name] = run.GetAdjustedCPUTime() * unit;
    }
};

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Norvo::Console::setShowOutput("info", false);
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(640, 480, 32, SDL_OPENGL))
        gGL = new Norvo::GLContext();
    else
        std::fprintf(stderr, "No OpenGL window (%s): today's layout is not measured.\n", SDL_GetError());

    FigureCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto at = [&reporter](const char* name) {
        auto it = reporter.us.find(name);
        return it == reporter.us.end() ? 0.0 : it->second;
    };
    std::printf("\nShaping summary (CPU time per paragraph; load average %s)\n", loadAverage().c_str());
    const double engine = at("BM_EngineMixedParagraph"), hb = at("BM_HarfBuzzMixedParagraph"),
                 ft = at("BM_FreeTypeMixedGlyphs");
    if (engine > 0 && hb > 0) {
        std::printf(
            "  mixed, engine's whole step : %9.1f us; HarfBuzz alone on its runs %9.1f us: ratio %.2f\n",
            engine, hb, engine / hb);
        if (ft > 0)
            std::printf(
                "  with FreeType's glyphs     : %9.1f us beside %9.1f us: ratio %.2f (target for the "
                "layout at most 1.3)\n",
                engine + ft, hb + ft, (engine + ft) / (hb + ft));
    }
    const double prose = at("BM_EngineLatinProse"), proseHb = at("BM_HarfBuzzLatinProse"),
                 today = at("BM_TodaysLayoutLatinProse");
    if (prose > 0 && proseHb > 0)
        std::printf("  Latin prose, engine's step : %9.1f us; HarfBuzz alone %9.1f us: ratio %.2f\n", prose,
                    proseHb, prose / proseHb);
    if (prose > 0 && today > 0)
        std::printf("  Latin prose, today's layout: %9.1f us: the shaping step is %.2fx it\n", today,
                    prose / today);
    delete gGL;
    if (gGL) SDL_Quit();
    return 0;
}
