// Tests of the GL context: the entry-point table against a real OpenGL context, its log lines, the
// lookup rules and the GL error check. Depends on the GL context, the console, SDL 1.2 and GoogleTest.
#include "kestrelengine/glcontext.h"

#include <GL/glu.h>
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "test_support.h"

namespace {

// The table in its order, as the log must list it.
const char* const kEntryPoints[] = {"glGenBuffers",
                                    "glBindBuffer",
                                    "glBufferData",
                                    "glEnableVertexAttribArray",
                                    "glDisableVertexAttribArray",
                                    "glDrawElements",
                                    "glAttachShader",
                                    "glLinkProgram",
                                    "glUseProgram",
                                    "glCreateShader",
                                    "glCreateProgram",
                                    "glCompileShader",
                                    "glShaderSource",
                                    "glGetShaderiv",
                                    "glGetProgramiv",
                                    "glGetUniformLocation",
                                    "glGetAttribLocation",
                                    "glGetProgramInfoLog",
                                    "glGetShaderInfoLog",
                                    "glDeleteProgram",
                                    "glDeleteShader",
                                    "glUniform1f",
                                    "glUniform2f",
                                    "glUniform3f",
                                    "glUniform4f",
                                    "glUniform1i",
                                    "glUniform2i",
                                    "glUniform3i",
                                    "glUniform4i",
                                    "glUniform1fv",
                                    "glUniform2fv",
                                    "glUniform3fv",
                                    "glUniform4fv",
                                    "glUniform1iv",
                                    "glUniform2iv",
                                    "glUniform3iv",
                                    "glUniform4iv",
                                    "glUniformMatrix2fv",
                                    "glUniformMatrix3fv",
                                    "glUniformMatrix4fv",
                                    "glUniformMatrix2x3fv",
                                    "glUniformMatrix3x2fv",
                                    "glUniformMatrix2x4fv",
                                    "glUniformMatrix4x2fv",
                                    "glUniformMatrix3x4fv",
                                    "glUniformMatrix4x3fv",
                                    "glVertexAttribPointer",
                                    "glEnable",
                                    "glDisable",
                                    "glBlendFunc",
                                    "glBlendEquation",
                                    "glBindTexture",
                                    "glActiveTexture",
                                    "glDeleteTextures",
                                    "glDeleteBuffers"};
// Derived from the list itself, so the loop over the context's fields follows the list's length.
constexpr size_t kEntryPointCount = sizeof(kEntryPoints) / sizeof(kEntryPoints[0]);
static_assert(kEntryPointCount == 55, "the table has 55 entry points");
// Same size as 55 pointers, so no other member or padding can sit among them. The construction
// test relies on this when it reads the context as a plain array of pointers.
static_assert(sizeof(Norvo::GLContext) == 55 * sizeof(void*), "the context holds nothing but the table");

// Death tests re-run this binary for the one test, so every process opens its own window.
class GLContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testing::FLAGS_gtest_death_test_style = "threadsafe"; }

    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // window.
    void SetUp() override {
        ASSERT_TRUE(NorvoTest::openGLWindow());
        // glGetError clears one recorded error per call, hence the loop. An error left over from
        // opening the window would otherwise be blamed on the test: checkGLError would report it,
        // and the final glGetError check would fail. The window comes first because GL calls need
        // a current context.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

TEST_F(GLContextTest, ConstructionLogsEveryEntryPointInTableOrder) {
    std::vector<std::string> lines;
    Norvo::Console::setCapture("info", true);
    // Takes whatever was captured before the constructor runs and throws it away, so that the
    // count below covers the constructor's lines alone.
    Norvo::Console::takeCapturedLines(lines);
    lines.clear();

    Norvo::GLContext context;
    Norvo::Console::takeCapturedLines(lines);
    // Capture ends before the first assertion: a failing ASSERT returns from the test at once and
    // would leave it switched on for later tests.
    Norvo::Console::setCapture("info", false);

    // One opening line, 55 entry points and one closing line. The check is fatal because the loop
    // below indexes up to lines[55].
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_EQ(lines.front(), "Loading GL functions...");
    EXPECT_EQ(lines.back(), "Done loading GL functions.");
    // Views the context as an array of pointers, field i matching name i; the size assertion at
    // the top of the file is what permits it.
    void* const* fields = reinterpret_cast<void* const*>(&context);
    for (size_t i = 0; i < kEntryPointCount; ++i) {
        const std::string& line = lines[i + 1];
        EXPECT_NE(fields[i], nullptr) << kEntryPoints[i];
        // The prefix matters to the parse below too: strtoull in base 16 accepts "0x" and stops at
        // the colon before the name.
        EXPECT_THAT(line, testing::StartsWith("0x")) << kEntryPoints[i];
        EXPECT_THAT(line, testing::EndsWith(std::string(": ") + kEntryPoints[i]));
        // The printed value is the stored pointer.
        EXPECT_EQ(std::strtoull(line.c_str(), nullptr, 16), reinterpret_cast<uintptr_t>(fields[i])) << line;
    }
    // These three must be the very functions this binary links against, not merely some non-null
    // address. The cast to void* gives both sides one comparable type.
    EXPECT_EQ(reinterpret_cast<void*>(context.glEnable), reinterpret_cast<void*>(&::glEnable));
    EXPECT_EQ(reinterpret_cast<void*>(context.glDisable), reinterpret_cast<void*>(&::glDisable));
    EXPECT_EQ(reinterpret_cast<void*>(context.glBlendFunc), reinterpret_cast<void*>(&::glBlendFunc));
}

// The loaded pointers really drive the context: a buffer round trip through the table.
TEST_F(GLContextTest, LoadedEntryPointsWork) {
    Norvo::GLContext gl;
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    // Zero is never a generated buffer name; binding it would mean "no buffer", and the upload
    // below would have no store to fill.
    ASSERT_NE(buffer, 0u);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float data[3] = {1, 2, 3};
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
    GLint size = 0;
    // This query is not in the table, so it is fetched straight from SDL. The size is thereby read
    // back by a route that does not depend on the pointers being tested.
    auto getBufferParameteriv =
        reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetBufferParameteriv"));
    ASSERT_NE(getBufferParameteriv, nullptr);
    getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // Three floats, 12 bytes where a float takes 4.
    EXPECT_EQ(size, GLint(sizeof(data)));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);

    gl.glEnable(GL_BLEND);
    // Set through the table, read through the linked library: agreement shows that both act on the
    // same context.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    gl.glDisable(GL_BLEND);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Whatever SDL answers, null included, must come back unchanged. The names are near misses of the
// specially handled ones: longer names that begin with them, a different case, a trailing space. A
// lookup that compared prefixes or ignored case would fail here.
TEST_F(GLContextTest, PlatformAnswersEveryOtherName) {
    const char* const names[] = {"glGenBuffers", "glEnablei", "glBlendFuncSeparate", "glenable", "glEnable "};
    for (const char* name : names) {
        EXPECT_EQ(Norvo::getGLProcAddress(name), SDL_GL_GetProcAddress(name)) << name;
    }
}

// Without any window the platform lookup has nothing to offer, but the three 1.1 names still resolve
// to the linked library's functions.
TEST(GetGLProcAddressDeathTest, OneOneNamesNeedNoPlatform) {
    // Set again because this test stands outside the fixture, whose SetUp would open a window. The
    // child is a fresh run of the binary, so video started by earlier tests is not inherited; the
    // block checks that first. Exit code 3 marks any condition that failed.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            bool ok = SDL_WasInit(SDL_INIT_VIDEO) == 0 &&
                      Norvo::getGLProcAddress("glEnable") == reinterpret_cast<void*>(&::glEnable) &&
                      Norvo::getGLProcAddress("glDisable") == reinterpret_cast<void*>(&::glDisable) &&
                      Norvo::getGLProcAddress("glBlendFunc") == reinterpret_cast<void*>(&::glBlendFunc) &&
                      Norvo::getGLProcAddress("glGenBuffers") == nullptr;
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// SetUp has drained the error state, so the check finds nothing to report and must return normally
// with standard output untouched.
TEST_F(GLContextTest, CheckGLErrorWithoutErrorPrintsNothing) {
    testing::internal::CaptureStdout();
    Norvo::checkGLError("a", "b", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Regex for the literal text.
std::string escapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Puts a backslash before each character with a meaning in a regex: "(a:b:7)" becomes
        // "\(a:b:7\)", so the brackets match themselves instead of forming a group.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// 0xffff is no capability, so glEnable records GL_INVALID_ENUM, which checkGLError must turn into
// the message and exit code 1. Should it return instead, the exit with 0 makes the test fail.
TEST_F(GLContextTest, CheckGLErrorPrintsThePlaceAndExits) {
    std::string text = reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM));
    // Standard output goes to the child's error stream so that the death test can read it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            glEnable(0xffff);
            Norvo::checkGLError("a", "b", 7);
            std::exit(0);
        },
        testing::ExitedWithCode(1), NorvoTest::HasLineMatching(escapeRegex("GL error (a:b:7): " + text)));
}

// A null pointer must end the process by abort, with the name logged beside a printed address of
// 0. The error channel is made synchronous before the call because abort runs no exit handlers.
// Reaching the exit with 0 would mean the missing function was tolerated, and the status check
// would fail.
TEST_F(GLContextTest, MissingEntryPointIsFatal) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Norvo::Console::setSynchronous("error", true);
            Norvo::checkGLProc("glMissing", nullptr);
            std::exit(0);
        },
        NorvoTest::isAbortStatus,
        testing::AllOf(NorvoTest::HasLineMatching("0: glMissing"),
                       testing::HasSubstr(NorvoTest::standardAssertionReport("p"))));
}

}  // namespace
