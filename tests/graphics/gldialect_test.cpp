// Tests of the GL dialect layer's error texts: every GL error code reads as GLU words it, on the
// desktop (through GLU) and in the browser build (the engine's own table, run under node), so that
// a GL error report is the same line everywhere. No GL context. Depends on the dialect layer's
// internal header and GoogleTest.
#include "glcontext/gldialect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ErrorText {
    GLenum code;
    const char* text;
};

// GLU's words for the codes OpenGL reports; a code it has no words for reads "unknown error".
const ErrorText kErrorTexts[] = {
    {GL_NO_ERROR, "no error"},
    {GL_INVALID_ENUM, "invalid enumerant"},
    {GL_INVALID_VALUE, "invalid value"},
    {GL_INVALID_OPERATION, "invalid operation"},
    {GL_STACK_OVERFLOW, "stack overflow"},
    {GL_STACK_UNDERFLOW, "stack underflow"},
    {GL_OUT_OF_MEMORY, "out of memory"},
    {0x0506, "invalid framebuffer operation"},
    {0x8031, "table too large"},
    {0x1234, "unknown error"},
};

class GLErrorText : public ::testing::TestWithParam<ErrorText> {};

TEST_P(GLErrorText, ReadsAsGLUWordsIt) {
    const char* text = Norvo::Platform::glErrorText(GetParam().code);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, GLErrorText, ::testing::ValuesIn(kErrorTexts));

}  // namespace
