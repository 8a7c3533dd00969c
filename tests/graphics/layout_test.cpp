// Tests of the text layout against the built-in font: measuring, line feeds, escapes, word wrap, the
// cursor, the geometry and its upload, and the same output as the earlier walk on large random texts.
// Depends on the fonts, the GL context, SDL 1.2, GoogleTest and layout_reference.h.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "layout_reference.h"

namespace {

using Norvo::Font;
using Norvo::FontRenderStream;
using Norvo::FontVertex;
using Norvo::StringActionOutput;
using Norvo::StringActionSettings;

constexpr int kWrap = Norvo::STRINGACTION_WORDWRAP;
constexpr int kEsc = Norvo::STRINGACTION_ESCAPECODES;
constexpr int kRender = Norvo::STRINGACTION_RENDER;
constexpr int kNoUpload = Norvo::STRINGACTION_NOUPLOAD;

// Code points of an ASCII text; "\x1b" is ESC.
std::vector<int32_t> cps(const std::string& text) {
    std::vector<int32_t> codePoints;
    for (unsigned char c : text) codePoints.push_back(c);
    return codePoints;
}

std::vector<int32_t> join(std::vector<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every test opens its own window: CTest runs each test in a process of its own.
class LayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testing::FLAGS_gtest_death_test_style = "threadsafe"; }

    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        // The window stays open between tests: closing it unloads the GL driver, which then shows up
        // as leaks of an unknown module under LeakSanitizer.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_OPENGL), nullptr) << SDL_GetError();
        gl = new Norvo::GLContext();
        registry = new Norvo::FontRegistry(gl);
        font = registry->getFont("builtIn");
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        delete registry;
        delete gl;
    }

    Norvo::GLContext* gl = nullptr;
    Norvo::FontRegistry* registry = nullptr;
    Font* font = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// The table: each case is laid out with its geometry kept in memory and checked quad by quad.

struct Quad {
    float x0, y0, x1, y1;  // top-left and bottom-right corners
    float r, g, b;
};

struct Settings {
    float wrapWidth;
    float scale;
    float wrapIndent;
    uint32_t cursorPosition;
};
const Settings kDefaults{512.0f, 1.0f, 0.0f, 0};

struct LayoutCase {
    const char* name;
    std::vector<int32_t> text;
    int flags;  // besides RENDER | NOUPLOAD
    Settings settings;
    float width, height, cursorX, cursorY;
    std::vector<Quad> quads;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    return os << c.name;
}

constexpr float W = 1.0f, H = 0.5f;  // full and half intensity
const std::vector<int32_t> kAB = cps("AB");

// One case per entry, kept as a table.
// clang-format off
const LayoutCase kCases[] = {
    {"EmptyText", {}, 0, kDefaults, 0, 16, 0, 16, {}},
    {"TwoLetters", kAB, 0, kDefaults, 16, 16, 0, 16, {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    {"LineFeedOnly", cps("\n"), 0, kDefaults, 0, 32, 0, 32, {}},
    {"LineFeedBetween", cps("A\nB"), 0, kDefaults, 8, 32, 0, 16, {{0, 0, 8, 16, W, W, W}, {0, 16, 8, 32, W, W, W}}},
    {"TrailingLineFeed", cps("AB\n"), 0, kDefaults, 16, 32, 0, 16, {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    {"ScaleTwo", cps("A"), 0, {512, 2, 0, 0}, 16, 32, 0, 32, {{0, 0, 16, 32, W, W, W}}},
    // Space, tab and code point 1 are blank glyphs: they advance and draw an empty quad.
    {"BlankGlyphsDraw", {32, 1, 9}, 0, kDefaults, 24, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}}},
    // Code points without a glyph take no space.
    {"NoGlyphAbove255", {256, 300, 0x10FFFF, 0x7FFFFFFF, -1, INT32_MIN}, 0, kDefaults, 0, 16, 0, 16, {}},
    {"NoGlyphBetween", join({cps("A"), {300}, cps("B")}), 0, kDefaults, 16, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    // Colours: without escapes the settings colour is doubled; with them, dim unless bright.
    {"EscapeFlagDim", cps("A"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, H, H, H}}},
    {"EscapeRed", cps("\x1b[31mA"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, H, 0, 0}}},
    {"EscapeBrightRed", cps("\x1b[1;31mA"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, W, 0, 0}}},
    {"EscapeBlueThenWhiteBright", cps("\x1b[34mA\x1b[37;1mB"), kEsc, kDefaults, 16, 16, 0, 16,
     {{0, 0, 8, 16, 0, 0, H}, {8, 0, 16, 16, W, W, W}}},
    {"EscapeBrightThenDim", cps("\x1b[1mA\x1b[2mB"), kEsc, kDefaults, 16, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, H, H, H}}},
    {"EscapeResetRestoresSettingsColour", cps("\x1b[1;32mA\x1b[0mB"), kEsc, kDefaults, 16, 16, 0, 16,
     {{0, 0, 8, 16, 0, W, 0}, {8, 0, 16, 16, H, H, H}}},
    {"EscapeEmptyParametersChangeNothing", cps("\x1b[31mA\x1b[mB\x1b[;;mC"), kEsc, kDefaults, 24, 16, 0, 16,
     {{0, 0, 8, 16, H, 0, 0}, {8, 0, 16, 16, H, 0, 0}, {16, 0, 24, 16, H, 0, 0}}},
    // Parameters read as atoi does: junk reads as 0 (a reset), spaces and a sign are allowed, unknown
    // and out-of-range values are ignored, any introducer works.
    {"EscapeJunkReadsAsReset", cps("\x1b[1;x;32mA"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, 0, H, 0}}},
    {"EscapeSpacesAndSign", cps("\x1b[ 31;+1mA"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, W, 0, 0}}},
    {"EscapeUnknownIgnored", cps("\x1b[33;38;29;4294967326;99999999999999999999mA"), kEsc, kDefaults, 8, 16, 0,
     16, {{0, 0, 8, 16, H, H, 0}}},
    {"EscapeAnyIntroducer", cps("\x1b(36mA"), kEsc, kDefaults, 8, 16, 0, 16, {{0, 0, 8, 16, 0, H, H}}},
    // The parameter characters are the low 8 bits of each code point: 0x133 reads as '3'.
    {"EscapeParameterLowByte", join({cps("\x1b["), {0x133, 0x231}, cps("mA")}), kEsc, kDefaults, 8, 16, 0, 16,
     {{0, 0, 8, 16, H, 0, 0}}},
    // Without the flag ESC is an ordinary (blank) glyph and the sequence is text.
    {"EscapeWithoutFlagIsText", cps("\x1b[31mA"), 0, kDefaults, 48, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {24, 0, 32, 16, W, W, W},
      {32, 0, 40, 16, W, W, W}, {40, 0, 48, 16, W, W, W}}},
    // An ESC with no 'm' after it ends the walk: nothing after it is measured or drawn.
    {"UnterminatedEscapeEndsTheWalk", cps("A\x1b[31B\nC"), kEsc, {512, 1, 0, 3}, 8, 16, 8, 16,
     {{0, 0, 8, 16, H, H, H}}},
    {"EscapeAsLastCodePoint", cps("A\x1b"), kEsc, {512, 1, 0, 9}, 8, 16, 8, 16, {{0, 0, 8, 16, H, H, H}}},
    {"EscapeIntroducerLast", cps("A\x1b["), kEsc, {512, 1, 0, 9}, 8, 16, 8, 16, {{0, 0, 8, 16, H, H, H}}},
    // Word wrap: the second word would pass x = 20, so it starts the next line; the space stays.
    {"WrapMovesTheWord", cps("aa bb"), kWrap, {20, 1, 0, 0}, 24, 32, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {0, 16, 8, 32, W, W, W},
      {8, 16, 16, 32, W, W, W}}},
    {"WrapStartsAtIndent", cps("aa bb"), kWrap, {20, 1, 4, 0}, 24, 32, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {4, 16, 12, 32, W, W, W},
      {12, 16, 20, 32, W, W, W}}},
    {"NoWrapWithoutFlag", cps("aa bb"), 0, {20, 1, 0, 0}, 40, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {24, 0, 32, 16, W, W, W},
      {32, 0, 40, 16, W, W, W}}},
    // The wrap width must be passed, not reached.
    {"WrapNeedsStrictlyPast", cps("a b"), kWrap, {24, 1, 0, 0}, 24, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}}},
    // A word wider than the line still starts a new line, then runs past the wrap width.
    {"LongWordRunsPast", cps("a bbbb"), kWrap, {20, 1, 0, 0}, 32, 32, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {0, 16, 8, 32, W, W, W}, {8, 16, 16, 32, W, W, W},
      {16, 16, 24, 32, W, W, W}, {24, 16, 32, 32, W, W, W}}},
    // A code point without a glyph makes the next glyph a check point, like a space.
    {"MissingGlyphIsACheckPoint", join({cps("aa"), {300}, cps("bb")}), kWrap, {20, 1, 0, 0}, 16, 32, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {0, 16, 8, 32, W, W, W}, {8, 16, 16, 32, W, W, W}}},
    // The first glyph is never a check point.
    {"FirstGlyphNeverWraps", cps("bbbb"), kWrap, {4, 1, 0, 0}, 32, 16, 0, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {24, 0, 32, 16, W, W, W}}},
    // The cursor sits at the pen before the glyph at cursorPosition, or at the end.
    {"CursorBetweenLetters", kAB, 0, {512, 1, 0, 1}, 16, 16, 8, 16, {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    {"CursorAtTheEnd", kAB, 0, {512, 1, 0, 2}, 16, 16, 16, 16, {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    {"CursorBeyondTheText", kAB, 0, {512, 1, 0, 99}, 16, 16, 16, 16,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}}},
    {"CursorOnALineFeedGoesToTheNextGlyph", cps("A\nB"), 0, {512, 1, 0, 1}, 8, 32, 0, 32,
     {{0, 0, 8, 16, W, W, W}, {0, 16, 8, 32, W, W, W}}},
    {"CursorAfterTrailingLineFeed", cps("A\n"), 0, {512, 1, 0, 1}, 8, 32, 0, 32, {{0, 0, 8, 16, W, W, W}}},
    {"CursorOnWrappedWord", cps("aa bb"), kWrap, {20, 1, 0, 3}, 24, 32, 0, 32,
     {{0, 0, 8, 16, W, W, W}, {8, 0, 16, 16, W, W, W}, {16, 0, 24, 16, W, W, W}, {0, 16, 8, 32, W, W, W},
      {8, 16, 16, 32, W, W, W}}},
};
// clang-format on

class LayoutTable : public LayoutTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTable, MeasuresPlacesAndDraws) {
    const LayoutCase& c = GetParam();
    StringActionSettings settings;
    settings.wrapWidth = c.settings.wrapWidth;
    settings.scale = c.settings.scale;
    settings.wrapIndent = c.settings.wrapIndent;
    settings.cursorPosition = c.settings.cursorPosition;
    StringActionOutput* out = font->doStringAction(c.text, c.flags | kRender | kNoUpload, &settings);

    EXPECT_FLOAT_EQ(out->width, c.width);
    EXPECT_FLOAT_EQ(out->height, c.height);
    EXPECT_FLOAT_EQ(out->cursorX, c.cursorX);
    EXPECT_FLOAT_EQ(out->cursorY, c.cursorY);
    EXPECT_FLOAT_EQ(out->cursorHeight, 16.0f * c.settings.scale);
    EXPECT_FLOAT_EQ(out->cursorWidth, 2.0f);

    ASSERT_NE(out->renderInfo, nullptr);
    const auto& streams = out->renderInfo->streams;
    if (c.quads.empty()) {
        EXPECT_TRUE(streams.empty());
    } else {
        ASSERT_EQ(streams.size(), 1u);
        const FontRenderStream* s = streams[0];
        EXPECT_EQ(s->texture, font->getPage(0)->glTextureNum);
        ASSERT_EQ(s->vertices.size(), 4 * c.quads.size());
        ASSERT_EQ(s->indices.size(), 6 * c.quads.size());
        for (size_t q = 0; q < c.quads.size(); ++q) {
            SCOPED_TRACE(testing::Message() << "quad " << q);
            const Quad& e = c.quads[q];
            const FontVertex* v = &s->vertices[4 * q];
            const float corners[4][2] = {{e.x0, e.y0}, {e.x1, e.y0}, {e.x1, e.y1}, {e.x0, e.y1}};
            for (int k = 0; k < 4; ++k) {
                EXPECT_FLOAT_EQ(v[k].position[0], corners[k][0]) << "corner " << k;
                EXPECT_FLOAT_EQ(v[k].position[1], corners[k][1]) << "corner " << k;
                EXPECT_FLOAT_EQ(v[k].position[2], 0.0f);
                EXPECT_FLOAT_EQ(v[k].color[0], e.r);
                EXPECT_FLOAT_EQ(v[k].color[1], e.g);
                EXPECT_FLOAT_EQ(v[k].color[2], e.b);
            }
            const uint16_t base = static_cast<uint16_t>(4 * q);
            const std::vector<uint16_t> expected = {
                base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 3), base};
            EXPECT_EQ(std::vector<uint16_t>(s->indices.begin() + 6 * q, s->indices.begin() + 6 * q + 6),
                      expected);
        }
    }
    out->releaseRenderInfo(gl);
    delete out;
}

INSTANTIATE_TEST_SUITE_P(BuiltInFont, LayoutTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// Vertex contents, settings, and the results that do not depend on geometry

TEST_F(LayoutTest, QuadCornersCarryTheCellAndTheBaselineOffset) {
    StringActionOutput* out = font->doStringAction(kAB, kRender | kNoUpload, nullptr);
    const FontRenderStream* s = out->renderInfo->streams.at(0);
    ASSERT_EQ(s->vertices.size(), 8u);
    // A is the cell at column 1, row 4 of the grid; B the next one.
    const float u0 = 1 / 16.0f, u1 = 2 / 16.0f, u2 = 3 / 16.0f, v0 = 4 / 16.0f, v1 = 5 / 16.0f;
    const float uv[8][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u1, v0}, {u2, v0}, {u2, v1}, {u1, v1}};
    const float vpos[4] = {-16, -16, 0, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(s->vertices[k].uv[0], uv[k][0]) << k;
        EXPECT_FLOAT_EQ(s->vertices[k].uv[1], uv[k][1]) << k;
        EXPECT_FLOAT_EQ(s->vertices[k].vpos, vpos[k % 4]) << k;
    }
    out->releaseRenderInfo(gl);
    delete out;
}

TEST_F(LayoutTest, NullSettingsAreTheDefaults) {
    const StringActionSettings defaults;
    EXPECT_FLOAT_EQ(defaults.wrapWidth, 512.0f);
    EXPECT_FLOAT_EQ(defaults.scale, 1.0f);
    EXPECT_FLOAT_EQ(defaults.color(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(defaults.color(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(defaults.color(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(defaults.wrapIndent, 0.0f);
    EXPECT_EQ(defaults.cursorPosition, 0u);

    // 70 letters, a space, 5 more: past 512 only with wrapping at the default width.
    std::vector<int32_t> text = join({std::vector<int32_t>(70, 'a'), {32}, std::vector<int32_t>(5, 'b')});
    StringActionOutput* withNull = font->doStringAction(text, kWrap, nullptr);
    StringActionOutput* withDefaults = font->doStringAction(text, kWrap, &defaults);
    EXPECT_FLOAT_EQ(withNull->height, 32.0f);
    EXPECT_FLOAT_EQ(withNull->width, 568.0f);
    EXPECT_FLOAT_EQ(withDefaults->height, withNull->height);
    EXPECT_FLOAT_EQ(withDefaults->width, withNull->width);
    delete withNull;
    delete withDefaults;
}

TEST_F(LayoutTest, SettingsColourIsTheStartingColour) {
    StringActionSettings settings;
    settings.color = Norvo::makeVector3(0.25f, 0.125f, 0.0f);
    StringActionOutput* out =
        font->doStringAction(cps("A\x1b[33mB\x1b[0mC"), kEsc | kRender | kNoUpload, &settings);
    const auto& v = out->renderInfo->streams.at(0)->vertices;
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].color[0], 0.25f);
    EXPECT_FLOAT_EQ(v[0].color[1], 0.125f);
    EXPECT_FLOAT_EQ(v[4].color[0], 0.5f);
    EXPECT_FLOAT_EQ(v[4].color[1], 0.5f);
    EXPECT_FLOAT_EQ(v[8].color[0], 0.25f);
    EXPECT_FLOAT_EQ(v[8].color[1], 0.125f);
    out->releaseRenderInfo(gl);
    delete out;
}

TEST_F(LayoutTest, WithoutRenderFlagThereIsNoGeometry) {
    for (int flags : {0, kNoUpload, kWrap | kEsc}) {
        StringActionOutput* out = font->doStringAction(kAB, flags, nullptr);
        EXPECT_EQ(out->renderInfo, nullptr);
        EXPECT_FLOAT_EQ(out->width, 16.0f);
        delete out;  // nothing to release
    }
}

// ---------------------------------------------------------------------------------------------------
// Upload and release

template <typename Proc>
Proc glProc(const char* name) {
    return reinterpret_cast<Proc>(SDL_GL_GetProcAddress(name));
}

TEST_F(LayoutTest, UploadSendsTheListsToBuffersAndEmptiesThem) {
    StringActionOutput* kept = font->doStringAction(kAB, kRender | kNoUpload, nullptr);
    const std::vector<FontVertex> vertices = kept->renderInfo->streams.at(0)->vertices;
    const std::vector<uint16_t> indices = kept->renderInfo->streams.at(0)->indices;
    kept->releaseRenderInfo(gl);
    delete kept;

    glBindTexture(GL_TEXTURE_2D, 0);
    StringActionOutput* out = font->doStringAction(kAB, kRender, nullptr);
    ASSERT_NE(out->renderInfo, nullptr);
    ASSERT_EQ(out->renderInfo->streams.size(), 1u);
    FontRenderStream* s = out->renderInfo->streams[0];
    EXPECT_NE(s->vbo, 0u);
    EXPECT_NE(s->indexBuffer, 0u);
    EXPECT_EQ(s->indexCount, 12);
    EXPECT_TRUE(s->vertices.empty());
    EXPECT_TRUE(s->indices.empty());
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    auto isBuffer = glProc<PFNGLISBUFFERPROC>("glIsBuffer");
    auto getBufferSubData = glProc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    ASSERT_TRUE(isBuffer && getBufferSubData);
    std::vector<unsigned char> bytes(8 * 52);
    gl->glBindBuffer(GL_ARRAY_BUFFER, s->vbo);
    getBufferSubData(GL_ARRAY_BUFFER, 0, bytes.size(), bytes.data());
    EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), bytes.size()), 0) << "52-byte vertices as laid out";
    std::vector<uint16_t> readIndices(12);
    gl->glBindBuffer(GL_ARRAY_BUFFER, s->indexBuffer);
    getBufferSubData(GL_ARRAY_BUFFER, 0, 24, readIndices.data());
    EXPECT_EQ(readIndices, indices);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);

    const GLuint vbo = s->vbo, indexBuffer = s->indexBuffer;
    out->releaseRenderInfo(gl);
    EXPECT_EQ(out->renderInfo, nullptr);
    EXPECT_FALSE(isBuffer(vbo));
    EXPECT_FALSE(isBuffer(indexBuffer));
    out->releaseRenderInfo(gl);  // a second release does nothing
    delete out;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// 16-bit indices reach 65536 vertices; the 16385th glyph of one texture starts a second stream.
TEST_F(LayoutTest, LongTextContinuesInAFreshStreamForTheSameTexture) {
    const std::vector<int32_t> text(16385, 'A');
    StringActionOutput* out = font->doStringAction(text, kRender | kNoUpload, nullptr);
    const auto& streams = out->renderInfo->streams;
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]->texture, streams[1]->texture);
    EXPECT_EQ(streams[0]->vertices.size(), 65536u);
    EXPECT_EQ(streams[0]->indices.back(), 65532);
    EXPECT_EQ(streams[1]->vertices.size(), 4u);
    EXPECT_EQ(streams[1]->indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_FLOAT_EQ(streams[1]->vertices[0].position[0], 16384 * 8.0f);
    out->releaseRenderInfo(gl);
    delete out;

    out = font->doStringAction(text, kRender, nullptr);
    ASSERT_EQ(out->renderInfo->streams.size(), 2u);
    EXPECT_EQ(out->renderInfo->streams[0]->indexCount, 98304);
    EXPECT_EQ(out->renderInfo->streams[1]->indexCount, 6);
    out->releaseRenderInfo(gl);
    delete out;
}

TEST_F(LayoutTest, MisuseStopsTheProgram) {
    EXPECT_DEATH(delete font->doStringAction(kAB, kRender | kNoUpload, nullptr), "!renderInfo");
    EXPECT_DEATH(
        {
            StringActionOutput* out = font->doStringAction(kAB, kRender, nullptr);
            out->renderInfo->streams[0]->upload(gl);
        },
        "!vbo");
    EXPECT_DEATH(
        {
            FontRenderStream stream(1);
            stream.indexBuffer = 3;
            stream.upload(gl);
        },
        "!indexBuffer");
    EXPECT_DEATH(
        {
            Norvo::FontRenderInfo* info = new Norvo::FontRenderInfo();
            info->streams.push_back(new FontRenderStream(1));
            delete info;
        },
        "!streams.size\\(\\)");
    EXPECT_DEATH(
        {
            FontRenderStream* stream = new FontRenderStream(1);
            stream->vbo = 5;
            delete stream;
        },
        "!vbo");
    EXPECT_DEATH(
        {
            FontRenderStream* stream = new FontRenderStream(1);
            stream->indexBuffer = 5;
            delete stream;
        },
        "!indexBuffer");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The same output as the layout's earlier, simpler walk (layout_reference.h), byte for byte

namespace same_output {

using NorvoTest::referenceStringAction;

// Bit patterns, so that the sign of zero and of infinity count too. Any NaN stands for any other: which
// NaN an operation on two NaNs gives depends on the order in which the compiler put the operands, which
// even one source built twice need not keep.
uint32_t bits(float f) {
    if (f != f) return 0x7fc00000u;
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

std::vector<uint32_t> bitsOf(const std::vector<FontVertex>& vertices) {
    const float* f = reinterpret_cast<const float*>(vertices.data());
    std::vector<uint32_t> all;
    for (size_t i = 0; i < vertices.size() * sizeof(FontVertex) / sizeof(float); ++i)
        all.push_back(bits(f[i]));
    return all;
}

void expectSameOutput(const StringActionOutput* ours, const StringActionOutput* theirs) {
    EXPECT_EQ(bits(ours->width), bits(theirs->width));
    EXPECT_EQ(bits(ours->height), bits(theirs->height));
    EXPECT_EQ(bits(ours->cursorX), bits(theirs->cursorX));
    EXPECT_EQ(bits(ours->cursorY), bits(theirs->cursorY));
    EXPECT_EQ(bits(ours->cursorHeight), bits(theirs->cursorHeight));
    EXPECT_EQ(bits(ours->cursorWidth), bits(theirs->cursorWidth));
    ASSERT_EQ(ours->renderInfo == nullptr, theirs->renderInfo == nullptr);
    if (!ours->renderInfo) return;
    const auto& a = ours->renderInfo->streams;
    const auto& b = theirs->renderInfo->streams;
    ASSERT_EQ(a.size(), b.size());
    for (size_t s = 0; s < a.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "stream " << s);
        EXPECT_EQ(a[s]->texture, b[s]->texture);
        ASSERT_EQ(a[s]->vertices.size(), b[s]->vertices.size());
        EXPECT_TRUE(bitsOf(a[s]->vertices) == bitsOf(b[s]->vertices));
        EXPECT_EQ(a[s]->indices, b[s]->indices);
    }
}

// Text of every kind the layout treats apart: glyphs, spaces, tabs and line feeds, colour escapes
// (well formed or not, with any parameters), lone ESCs, other control codes, code points of other
// pages and any 32-bit value.
std::vector<int32_t> randomText(std::mt19937& random, size_t length) {
    static const char* const kParameters[] = {"0", "1", "2",   "31", "37", "30",
                                              "",  "x", " 33", "+1", "-2", "99999999999"};
    std::vector<int32_t> text;
    while (text.size() < length) {
        const unsigned kind = random() % 100;
        if (kind < 50) {
            text.push_back(33 + int32_t(random() % 94));
        } else if (kind < 62) {
            text.push_back(' ');
        } else if (kind < 65) {
            text.push_back('\t');
        } else if (kind < 70) {
            text.push_back('\n');
        } else if (kind < 78) {
            text.push_back(27);
            text.push_back(random() % 4 ? '[' : '(');
            const int tokens = int(random() % 4);
            for (int t = 0; t < tokens; ++t) {
                if (t) text.push_back(';');
                for (const char* c = kParameters[random() % 12]; *c; ++c) text.push_back(*c);
            }
            text.push_back('m');
        } else if (kind < 80) {
            text.push_back(27);
        } else if (kind < 85) {
            text.push_back(int32_t(random() % 32));
        } else if (kind < 90) {
            text.push_back(128 + int32_t(random() % 128));
        } else if (kind < 96) {
            text.push_back(256 + int32_t(random() % 768));
        } else {
            text.push_back(int32_t(random()));
        }
    }
    return text;
}

struct SettingsCase {
    bool null;
    float wrapWidth, scale, wrapIndent;
    float r, g, b;
    uint32_t cursorPosition;
};

// Settings that move every part of the walk: wrapping at many widths (none, always, beyond any line),
// scales below one, above one, negative and -0, indents of both signs and -0, cursors before, inside
// and after the text.
const SettingsCase kSettings[] = {
    {true, 0, 0, 0, 0, 0, 0, 0},
    {false, 100.0f, 1.0f, 0.0f, 0.2f, 0.4f, 0.6f, 5000},
    {false, 37.5f, 2.0f, 12.0f, 1.0f, 0.0f, 0.5f, 7},
    {false, 0.0f, 0.5f, -0.0f, 0.0f, 0.0f, 0.0f, 0},
    {false, 300.0f, -1.0f, -5.0f, 0.3f, 0.3f, 0.3f, 0xFFFFFFFFu},
    // Negative advances pass a negative wrap width at once; with an indent of -0 the corners are -0.
    {false, -100.0f, -1.0f, -0.0f, 0.5f, 0.25f, 0.0f, 3},
    // A scale of -0 puts every pen y at -0.
    {false, 50.0f, -0.0f, 2.0f, 0.1f, 0.2f, 0.3f, 11},
    {false, 1e30f, 3.3f, 1.25f, 0.9f, 0.1f, 0.7f, 123},
};

// Lays the text out both ways with every combination of flags and every settings case.
void expectSameOutputEverywhere(Font* font, const std::vector<int32_t>& text) {
    for (int flags = 0; flags < 8; ++flags) {
        for (const SettingsCase& c : kSettings) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", wrap width " << c.wrapWidth
                                            << ", scale " << c.scale << (c.null ? " (null settings)" : ""));
            StringActionSettings settings;
            settings.wrapWidth = c.wrapWidth;
            settings.scale = c.scale;
            settings.wrapIndent = c.wrapIndent;
            settings.color = Norvo::makeVector3(c.r, c.g, c.b);
            settings.cursorPosition = c.cursorPosition;
            const StringActionSettings* given = c.null ? nullptr : &settings;
            const int all = flags | (flags & kRender ? kNoUpload : 0);
            StringActionOutput* ours = font->doStringAction(text, all, given);
            StringActionOutput* theirs = referenceStringAction(font, text, all, given);
            expectSameOutput(ours, theirs);
            ours->releaseRenderInfo(font->glContext);
            theirs->releaseRenderInfo(font->glContext);
            delete ours;
            delete theirs;
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// Long enough that one texture's quads fill a stream and go on in a second.
TEST_F(LayoutTest, SameOutputAsTheReferenceOnALargeRandomText) {
    std::mt19937 random(1234);
    std::vector<int32_t> text = randomText(random, 40000);
    expectSameOutputEverywhere(font, text);
    // An escape sequence left open at the end stops the walk there.
    text.insert(text.end(), {27, '[', '3', '1'});
    expectSameOutputEverywhere(font, text);
}

// A font whose glyphs lie on several pages and textures (two pages share one), with odd metrics and
// missing glyphs: streams are found again, started and interleaved as the pages alternate.
TEST_F(LayoutTest, SameOutputAsTheReferenceWithManyPagesAndTextures) {
    std::mt19937 random(99);
    Font* paged = new Font(gl);
    paged->source = new Norvo::FontSource();
    paged->lineHeight = 13.5f;
    const uint32_t textures[] = {901, 902, 901, 903};
    std::uniform_real_distribution<float> metric(-4.0f, 24.0f);
    for (uint32_t p = 0; p < 4; ++p) {
        Norvo::FontPage* page = new Norvo::FontPage();
        page->glTextureNum = textures[p];
        for (Norvo::Glyph& g : page->glyphs) {
            g.texLeft = metric(random) / 24.0f;
            g.texRight = metric(random) / 24.0f;
            g.texTop = metric(random) / 24.0f;
            g.texBottom = metric(random) / 24.0f;
            g.ascent = metric(random);
            g.width = metric(random);
            g.height = metric(random);
            g.advance = metric(random);
            g.exists = random() % 5 != 0;
        }
        paged->source->pages[p] = page;
    }
    expectSameOutputEverywhere(paged, randomText(random, 40000));
    delete paged;  // the fake texture numbers are deleted through GL, which ignores unknown names
}

}  // namespace same_output
