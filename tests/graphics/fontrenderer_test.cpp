// Tests of the font renderer and the matrix template against a real OpenGL context, reading pixels and
// GL state back. Depends on the font renderer, the fonts, the GL context, SDL 1.2 and GoogleTest.
#include "kestrelengine/fontrenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "kestrelengine/matrix"

namespace {

using Norvo::StringActionOutput;

// With the built-in font's cells of 8 by 16 pixels, the window holds 80 columns and 30 rows of
// text. The wrapping test relies on the 80.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// Channels run from 0 to 255 but are kept as int, so that differences between two colours can be
// negative.
struct Rgb {
    int r, g, b;
};

// Looks up a GL entry point that the tests need, cast from SDL's untyped pointer to the given
// type. It needs the current context that SetUp has made.
template <typename Proc>
Proc glProc(const char* name) {
    return reinterpret_cast<Proc>(SDL_GL_GetProcAddress(name));
}

// Gives each test a fresh GL context object, font registry and renderer on a cleared black window,
// with helpers that compare the window pixel by pixel with the built-in font's picture.
class FontRendererTest : public testing::Test {
protected:
    // In this style a death test starts the test program again instead of continuing in a bare
    // fork, which is unreliable once a GL driver has started threads. The child therefore runs
    // SetUp again and needs the display too.
    static void SetUpTestSuite() { testing::FLAGS_gtest_death_test_style = "threadsafe"; }

    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        // The window stays open between tests: closing it unloads the GL driver, which then shows up
        // as leaks of an unknown module under LeakSanitizer.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // This makes the GL context current, so it must come before the GLContext and the GL calls
        // that follow.
        ASSERT_NE(SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, SDL_OPENGL), nullptr) << SDL_GetError();
        gl = new Norvo::GLContext();
        registry = new Norvo::FontRegistry(gl);
        // The registry keeps ownership of the font, so TearDown deletes the registry and not the
        // font.
        font = registry->getFont("builtIn");
        renderer = new Norvo::Gfx::FontRendererBasic(gl);
        // The black background is what expectCellAt demands outside the letter.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // Reverse order of creation, as the renderer and the registry were built on gl. Null
        // members are fine here, because deleting a null pointer does nothing; this covers a SetUp
        // that stopped early and the test that deletes the renderer itself.
        delete renderer;
        delete registry;
        delete gl;
    }

    // Makes one code point from each char without decoding UTF-8, so it suits ASCII text; a byte
    // above 127 would turn negative where char is signed. The render flag is what gives the output
    // its renderInfo. The caller owns the result and passes it to drop.
    StringActionOutput* layOut(const std::string& text) {
        std::vector<int32_t> codePoints(text.begin(), text.end());
        return font->doStringAction(codePoints, Norvo::STRINGACTION_RENDER, nullptr);
    }
    // The render info goes first, while both the output and the context still exist.
    void drop(StringActionOutput* output) {
        output->releaseRenderInfo(gl);
        delete output;
    }

    // The window's pixels, row 0 at the top.
    std::vector<Rgb> readWindow() {
        std::vector<unsigned char> bytes(kWindowWidth * kWindowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Rgb> pixels(kWindowWidth * kWindowHeight);
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                // glReadPixels delivers the bottom row first, so rows are flipped: y = 0 takes GL
                // row 479. The fourth byte, alpha, is left out.
                const unsigned char* p = &bytes[((kWindowHeight - 1 - y) * kWindowWidth + x) * 4];
                pixels[y * kWindowWidth + x] = Rgb{p[0], p[1], p[2]};
            }
        }
        return pixels;
    }

    // Tells whether the built-in picture has ink at (x, y) inside the cell of code, with x from 0
    // to 7 and y from 0 to 15. The sheet has 16 cells per row: 'A' is 65, so column 1, row 4, and
    // its cell starts at pixel (8, 64).
    bool cellInk(int code, int x, int y) {
        const Norvo::Image* picture = font->source->image;
        return picture->getPixel((code % 16) * 8 + x, (code / 16) * 16 + y)->r == 255;
    }

    // Every window pixel must be `ink` where the cell of `code`, placed at (left, top), has ink, and
    // black everywhere else.
    void expectCellAt(const std::vector<Rgb>& pixels, int code, int left, int top, Rgb ink) {
        int mismatches = 0;
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                const bool inCell = x >= left && x < left + 8 && y >= top && y < top + 16;
                // The && keeps cellInk from being asked about positions outside the cell, which
                // would read a neighbouring letter or leave the picture.
                const bool expectInk = inCell && cellInk(code, x - left, y - top);
                const Rgb want = expectInk ? ink : Rgb{0, 0, 0};
                const Rgb got = pixels[y * kWindowWidth + x];
                // One step of difference per channel is allowed, because half intensity is 127.5
                // and may be stored as 127 or 128.
                if (std::abs(got.r - want.r) > 1 || std::abs(got.g - want.g) > 1 ||
                    std::abs(got.b - want.b) > 1) {
                    // Mismatches are all counted, but just the first five are described; a
                    // misplaced letter would otherwise flood the log.
                    if (++mismatches <= 5) {
                        ADD_FAILURE()
                            << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                            << got.b << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Null from the start, so that TearDown can delete these even when SetUp stopped before
    // creating them.
    Norvo::GLContext* gl = nullptr;
    Norvo::FontRegistry* registry = nullptr;
    Norvo::Font* font = nullptr;
    Norvo::Gfx::FontRendererBasic* renderer = nullptr;
};

const float kWhite[4] = {1, 1, 1, 1};

// ---------------------------------------------------------------------------------------------------
// The matrix template the renderer builds its transform with (no GL needed)

TEST(Matrix, DefaultIsIdentityStoredColumnByColumn) {
    Norvo::Matrix<2, 3> m;
    const float expected[6] = {1, 0, 0, 1, 0, 0};  // columns (1, 0), (0, 1), (0, 0)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.data()[k], expected[k]) << k;
    // Row 1, column 2 of a two-row matrix lies at index 2 * 2 + 1 = 5, the last of the six values.
    m(1, 2) = 7;
    EXPECT_EQ(m.data()[2 * 2 + 1], 7.0f) << "element (row, col) at index col * ROWS + row";
    // A vector is a matrix of one column and starts by the same identity rule, so its first
    // element is 1 and not 0.
    const Norvo::Vector3 v;
    EXPECT_EQ(v(0, 0), 1.0f);
    EXPECT_EQ(v(1, 0), 0.0f);
}

TEST(Matrix, ProductTranslationScaleAndScalar) {
    Norvo::Matrix<2, 3> a;
    Norvo::Matrix<3, 2> b;
    for (unsigned r = 0; r < 2; ++r) {
        for (unsigned c = 0; c < 3; ++c) a(r, c) = float(1 + r * 3 + c);  // 1 2 3 / 4 5 6
    }
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 2; ++c) b(r, c) = float(7 + r * 2 + c);  // 7 8 / 9 10 / 11 12
    }
    const Norvo::Matrix<2, 2> p = a * b;
    // Row times column: 1*7 + 2*9 + 3*11 = 58. The last element is 4*8 + 5*10 + 6*12 = 154.
    EXPECT_EQ(p(0, 0), 58.0f);
    EXPECT_EQ(p(0, 1), 64.0f);
    EXPECT_EQ(p(1, 0), 139.0f);
    EXPECT_EQ(p(1, 1), 154.0f);

    const Norvo::Matrix4 t = Norvo::translationMatrix(Norvo::makeVector3(2, 3, 4));
    const Norvo::Matrix4 s = Norvo::scaleMatrix(Norvo::makeVector3(5, 6, 7));
    // Written column by column, so the offsets 2, 3, 4 sit at indices 12 to 14, the layout OpenGL
    // expects. Written row by row they would be at 3, 7 and 11.
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    const float scale[16] = {5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 7, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(t.data()[k], translation[k]) << k;
        EXPECT_EQ(s.data()[k], scale[k]) << k;
    }
    const Norvo::Vector3 v = Norvo::makeVector3(0.5f, -1, 2) * 2.0f;
    EXPECT_EQ(v(0, 0), 1.0f);
    EXPECT_EQ(v(1, 0), -2.0f);
    EXPECT_EQ(v(2, 0), 4.0f);
}

// The renderer's transform: block pixels to normalised device coordinates.
TEST(Matrix, WindowPixelsMapToDeviceCoordinates) {
    const float width = 640, height = 480;
    // The factors act from right to left: the block offset first, then the scaling to 0..2 and
    // 0..-2, and last the shift by (-1, 1). The negative y scale turns downward pixels into upward
    // device coordinates. Pixel (320, 240) becomes (1, -1) and then (0, 0).
    const Norvo::Matrix4 m = Norvo::translationMatrix(Norvo::makeVector3(-1, 1, 0)) *
                             Norvo::scaleMatrix(Norvo::makeVector3(2 / width, -2 / height, 1)) *
                             Norvo::translationMatrix(Norvo::makeVector3(0, 0, 0));
    auto map = [&m](float x, float y) {
        Norvo::Matrix<4, 1> p;
        // The fourth component must be 1, or the translations would have no effect on the point.
        p(0, 0) = x, p(1, 0) = y, p(2, 0) = 0, p(3, 0) = 1;
        const Norvo::Matrix<4, 1> q = m * p;
        return std::make_pair(q(0, 0), q(1, 0));
    };
    // Each row holds a pixel x and y followed by the expected device x and y: top left corner,
    // bottom right corner and centre.
    const float cases[3][4] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}};
    for (const auto& c : cases) {
        const auto ndc = map(c[0], c[1]);
        EXPECT_NEAR(ndc.first, c[2], 1e-6) << c[0] << ", " << c[1];
        EXPECT_NEAR(ndc.second, c[3], 1e-6) << c[0] << ", " << c[1];
    }
}

// The bounds check has to look at row and column separately. In column-major storage element (4,
// 0) would be index 4, which is element (0, 1): inside the array but the wrong one. Element (0, 4)
// would be index 16, one past the end.
TEST(MatrixDeath, AccessOutsideStopsTheProgram) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Norvo::Matrix4 m;
    EXPECT_DEATH(m(4, 0) = 1, "row < ROWS && col < COLS");
    EXPECT_DEATH(m(0, 4) = 1, "row < ROWS && col < COLS");
    // A const object selects the const access operator, so this shows that reading is checked as
    // well as writing.
    const Norvo::Vector2 v;
    EXPECT_DEATH((void)v(0, 1), "row < ROWS && col < COLS");
}

TEST_F(FontRendererTest, ProgramIsBuiltFromTheExactShaderTexts) {
    const char* const vertexText =
        "attribute vec3 inPosition;\nattribute vec4 inColor;\nattribute vec2 inUv;\nattribute float inVPos;\n"
        "uniform mat4 matrix;\nvarying vec2 outUv;\nvarying vec4 outColor;\nvarying float outVPos;\n"
        "void main() {\n  gl_Position = matrix * vec4(inPosition.xyz, 1);\n  outUv = inUv;\n"
        "  outColor = inColor;\n  outVPos  = inVPos;\n}\n";
    const char* const fragmentText =
        "varying vec2 outUv;\nvarying vec4 outColor;\nvarying float outVPos;\nuniform sampler2D sampler;\n"
        "uniform vec4 colorScale;\nvoid main() {\n  vec4 color = outColor * vec4(colorScale.xyz, 1);\n"
        "  float alpha = texture2D(sampler, outUv).x * colorScale.w;\n  gl_FragColor = vec4(color.xyz, "
        "alpha);\n}\n";
    // These lengths pin the expected texts themselves, so an accidental edit to a literal above is
    // noticed apart from what the renderer holds.
    ASSERT_EQ(std::strlen(vertexText), 308u);
    ASSERT_EQ(std::strlen(fragmentText), 286u);

    auto getShaderSource = glProc<PFNGLGETSHADERSOURCEPROC>("glGetShaderSource");
    ASSERT_NE(getShaderSource, nullptr);
    char text[1024];
    GLsizei length = 0;
    // The buffer of 1024 has room for the longer text of 308 characters and its terminator; the
    // length reported by GL decides how much is compared.
    getShaderSource(renderer->vertexShader, sizeof(text), &length, text);
    EXPECT_EQ(std::string(text, length), vertexText);
    getShaderSource(renderer->fragmentShader, sizeof(text), &length, text);
    EXPECT_EQ(std::string(text, length), fragmentText);

    EXPECT_NE(renderer->program, 0u);
    // GL reports -1 for a name it does not find active in the linked program, so 0 is a valid
    // location. The location of inVPos is not checked: the fragment shader does not use outVPos,
    // so the driver may drop that input.
    EXPECT_GE(renderer->matrixUniform, 0);
    EXPECT_GE(renderer->positionAttrib, 0);
    EXPECT_GE(renderer->uvAttrib, 0);
    EXPECT_GE(renderer->colorAttrib, 0);
    EXPECT_GE(renderer->samplerUniform, 0);
    EXPECT_GE(renderer->colorScaleUniform, 0);
    EXPECT_EQ(renderer->glContext, gl);
}

TEST_F(FontRendererTest, DestructorDeletesTheProgramAndShaders) {
    auto isProgram = glProc<PFNGLISPROGRAMPROC>("glIsProgram");
    auto isShader = glProc<PFNGLISSHADERPROC>("glIsShader");
    // The names are copied out first, because the renderer that holds them is about to be deleted.
    const GLuint program = renderer->program, vertex = renderer->vertexShader,
                 fragment = renderer->fragmentShader;
    EXPECT_TRUE(isProgram(program));
    delete renderer;
    // Keeps TearDown from deleting the renderer a second time.
    renderer = nullptr;
    EXPECT_FALSE(isProgram(program));
    // GL keeps a deleted shader alive while it is attached to a program, so these checks also
    // depend on the program being gone or the shaders detached.
    EXPECT_FALSE(isShader(vertex));
    EXPECT_FALSE(isShader(fragment));
}

// A letter drawn at a window position is exactly its cell of the built-in picture, tinted.
struct TintCase {
    const char* name;
    float colorScale[4];
    Rgb ink;
};
// Lets GoogleTest print the case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const TintCase& c) {
    return os << c.name;
}

// The ink is colour times alpha over black. In the last row red is 0.5 * 0.5 = 0.25, about 64 of
// 255, and green is 1 * 0.5, about 128. The third row keeps alpha at 1, so its full red stays at
// 255.
const TintCase kTints[] = {
    {"White", {1, 1, 1, 1}, {255, 255, 255}},
    {"HalfAlphaHalvesIt", {1, 1, 1, 0.5f}, {128, 128, 128}},
    {"ColourScalesWithoutDimming", {1, 0.5f, 0, 1}, {255, 128, 0}},
    {"ColourAndAlpha", {0.5f, 1, 1, 0.5f}, {64, 128, 128}},
};

class FontRendererTint : public FontRendererTest, public testing::WithParamInterface<TintCase> {};

TEST_P(FontRendererTint, LetterReproducesItsCell) {
    StringActionOutput* output = layOut("A");
    renderer->render(output, 100, 50, GetParam().colorScale, 0, 0);
    expectCellAt(readWindow(), 'A', 100, 50, GetParam().ink);
    drop(output);
}

INSTANTIATE_TEST_SUITE_P(BuiltInFont, FontRendererTint, testing::ValuesIn(kTints),
                         [](const testing::TestParamInfo<TintCase>& info) { return info.param.name; });

// The position is given to render and not fixed in the laid-out geometry, so one output can be
// drawn at two places. The unchanged buffer name and index count show that drawing neither
// rebuilds nor consumes the streams.
TEST_F(FontRendererTest, OutputCanBeDrawnAgainUnchanged) {
    StringActionOutput* output = layOut("g");
    const GLuint vbo = output->renderInfo->streams[0]->vbo;
    const int32_t indexCount = output->renderInfo->streams[0]->indexCount;
    renderer->render(output, 10, 10, kWhite, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->render(output, 300, 200, kWhite, 0, 0);
    expectCellAt(readWindow(), 'g', 300, 200, {255, 255, 255});
    EXPECT_EQ(output->renderInfo->streams[0]->vbo, vbo);
    EXPECT_EQ(output->renderInfo->streams[0]->indexCount, indexCount);
    drop(output);
}

TEST_F(FontRendererTest, ZeroViewportSizeTakesBothFromGL) {
    StringActionOutput* output = layOut("q");
    // If 800 were kept as the width, x = 40 would land at 40 * 640 / 800 = 32 and the letter would
    // be narrower, so the pixel comparison would fail.
    renderer->render(output, 40, 30, kWhite, 800, 0);  // 800 is replaced as well
    expectCellAt(readWindow(), 'q', 40, 30, {255, 255, 255});
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->render(output, 40, 30, kWhite, kWindowWidth, kWindowHeight);
    expectCellAt(readWindow(), 'q', 40, 30, {255, 255, 255});
    drop(output);
}

// Given a viewport half the window's size, block pixels become two window pixels each.
TEST_F(FontRendererTest, GivenViewportSizeMapsBlockPixels) {
    StringActionOutput* output = layOut("A");
    renderer->render(output, 10, 20, kWhite, kWindowWidth / 2, kWindowHeight / 2);
    const std::vector<Rgb> pixels = readWindow();
    // The bounds start inverted, so the first inked pixel replaces all four. With no ink, maxX and
    // maxY stay at -1 and the checks below fail.
    int minX = kWindowWidth, minY = kWindowHeight, maxX = -1, maxY = -1;
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            if (pixels[y * kWindowWidth + x].r < 128) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
        }
    }
    // The same bounds for the letter inside its cell of 8 by 16, read from the font's picture.
    int cellMinX = 8, cellMaxX = -1, cellMinY = 16, cellMaxY = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!cellInk('A', x, y)) continue;
            cellMinX = std::min(cellMinX, x), cellMaxX = std::max(cellMaxX, x);
            cellMinY = std::min(cellMinY, y), cellMaxY = std::max(cellMaxY, y);
        }
    }
    EXPECT_EQ(minX, 2 * (10 + cellMinX));
    // A block pixel covers two window pixels, so the last inked column ends one further: column 7
    // would cover window pixels 34 and 35, as 2 * (10 + 7) = 34.
    EXPECT_EQ(maxX, 2 * (10 + cellMaxX) + 1);
    EXPECT_EQ(minY, 2 * (20 + cellMinY));
    EXPECT_EQ(maxY, 2 * (20 + cellMaxY) + 1);
    drop(output);
}

// Whatever the state before, render leaves blending off with (GL_ONE, GL_ZERO), no program, buffer or
// texture bound and no attribute array enabled; GL_TEXTURE_2D stays on.
void dirtyState(Norvo::GLContext* gl, GLuint* texture, GLuint* buffer) {
    // Creates names that the caller has to delete. The same buffer is bound to both buffer
    // targets, so leaving either one bound afterwards is detected.
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    gl->glGenBuffers(1, buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, *buffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *buffer);
    glEnable(GL_BLEND);
    // Neither factor is the one expected after render, so a blend function left untouched cannot
    // pass for a reset one.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
}

// Reads the state back from GL itself. The attribute locations come from the renderer, which must
// therefore still exist.
void expectStateReset(Norvo::Gfx::FontRendererBasic* renderer) {
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint value = -1;
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ZERO);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    EXPECT_EQ(value, GL_ZERO);
    const GLenum bindings[] = {GL_CURRENT_PROGRAM, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING,
                               GL_TEXTURE_BINDING_2D};
    for (GLenum binding : bindings) {
        glGetIntegerv(binding, &value);
        EXPECT_EQ(value, 0) << "binding 0x" << std::hex << binding;
    }
    auto getVertexAttribiv = glProc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    for (GLint attrib :
         {renderer->positionAttrib, renderer->uvAttrib, renderer->colorAttrib, renderer->vposAttrib}) {
        // A location of -1 means the linked program has no such input, and asking GL about it
        // would raise an error that the last check would report.
        if (attrib < 0) continue;
        getVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, 0) << "attribute " << attrib;
    }
    // GL holds an error until it is read, so this also catches one raised earlier, for instance
    // during render.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FontRendererTest, RenderLeavesNoBindingsAndBlendingOff) {
    StringActionOutput* output = layOut("Hello");
    GLuint texture = 0, buffer = 0;
    dirtyState(gl, &texture, &buffer);
    renderer->render(output, 5, 5, kWhite, 0, 0);
    expectStateReset(renderer);
    // render unbinds the texture and buffer made by dirtyState but does not own them, so the test
    // deletes them after dropping the output.
    drop(output);
    glDeleteTextures(1, &texture);
    gl->glDeleteBuffers(1, &buffer);
}

TEST_F(FontRendererTest, OutputWithoutStreamsDrawsNothingButResetsState) {
    // Empty text still gets a renderInfo, just with no streams. The state must be reset on this
    // path too, although nothing is drawn.
    StringActionOutput* output = layOut("");
    ASSERT_NE(output->renderInfo, nullptr);
    ASSERT_TRUE(output->renderInfo->streams.empty());
    GLuint texture = 0, buffer = 0;
    dirtyState(gl, &texture, &buffer);
    renderer->render(output, 5, 5, kWhite, 0, 0);
    expectStateReset(renderer);
    const std::vector<Rgb> pixels = readWindow();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                            [](const Rgb& p) { return p.r == 0 && p.g == 0 && p.b == 0; }));
    drop(output);
    glDeleteTextures(1, &texture);
    gl->glDeleteBuffers(1, &buffer);
}

// renderString lays out, draws and releases in one call; with wrap it breaks at the viewport width.
TEST_F(FontRendererTest, RenderStringWrapsAtTheViewportWidth) {
    // 79 letters and a space fill the 640-pixel line; the last word must move to the second line.
    const std::string text = std::string(79, 'a') + " bb";
    // The unwrapped pass comes first as the control: it shows that ink on the second line is due
    // to wrapping and not to the text itself.
    for (bool wrap : {false, true}) {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->renderString(font, text, 0, 0, kWhite, wrap);
        const std::vector<Rgb> pixels = readWindow();
        int secondLineInk = 0;
        for (int y = 16; y < 32; ++y) {
            // Looks at rows 16 to 31, the second line, and columns 0 to 15, the two cells where
            // "bb" lands after the break. Each comparison adds 0 or 1.
            for (int x = 0; x < 16; ++x) secondLineInk += pixels[y * kWindowWidth + x].r > 128;
        }
        if (wrap) {
            EXPECT_GT(secondLineInk, 0) << "the word moves to the next line";
        } else {
            EXPECT_EQ(secondLineInk, 0);
        }
        expectStateReset(renderer);
    }
    // UTF-8 is decoded: a two-byte letter is one code point (no glyph above 255 is drawn: only 'A').
    glClear(GL_COLOR_BUFFER_BIT);
    // The two bytes decode to code point 256, just beyond the 256 cells, and take no width, so 'A'
    // still lands at x = 60. The literal is split because 'A' is a hexadecimal digit and would
    // otherwise be read as part of the "\x80" escape.
    renderer->renderString(font,
                           "\xc4\x80"
                           "A",
                           60, 70, kWhite, false);
    expectCellAt(readWindow(), 'A', 60, 70, {255, 255, 255});
}

TEST_F(FontRendererTest, DrawingWithoutGeometryStopsTheProgram) {
    std::vector<int32_t> codePoints = {'A'};
    // Flags of 0 leave out the render flag that layOut passes, so the output has no renderInfo for
    // render to draw from.
    StringActionOutput* output = font->doStringAction(codePoints, 0, nullptr);
    EXPECT_DEATH(renderer->render(output, 0, 0, kWhite, 0, 0), "output->renderInfo");
    // The death test ran render in a child process, so the output is still intact here. It has no
    // render info to release, and plain delete is enough.
    delete output;
}

}  // namespace
