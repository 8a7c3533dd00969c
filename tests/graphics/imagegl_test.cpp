// Tests of the texture upload against a real OpenGL context: sizes, padding, formats, the warning
// and the GL state left behind. Depends on the texture upload, the image, the console, SDL 1.2, GoogleTest.
#include "kestrelengine/imagegl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Norvo::GLTextureInfo;
using Norvo::Image;
using Norvo::Pixel;

const char kWarning[] = "Processing non-power-of-two texture! This is slow!";

class ImageGLTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Death tests re-run this binary for the one test, which then opens its own window.
        testing::FLAGS_gtest_death_test_style = "threadsafe";
        ASSERT_TRUE(NorvoTest::openGLWindow());
    }

    void SetUp() override {
        while (glGetError() != GL_NO_ERROR) {
        }
        Norvo::Console::setCapture("warning", true);
        takeWarnings();
    }

    void TearDown() override {
        Norvo::Console::setCapture("warning", false);
        for (GLuint name : textures) glDeleteTextures(1, &name);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Uploads and remembers the texture for deletion.
    GLTextureInfo upload(const Image& image, int mode, bool compressed) {
        GLTextureInfo info = {};
        Norvo::createGLTextureFromImage(&image, info, mode, compressed);
        textures.push_back(info.glTextureNum);
        return info;
    }

    // Captured lines equal to the padding warning since the last call.
    static int takeWarnings() {
        std::vector<std::string> lines;
        Norvo::Console::takeCapturedLines(lines);
        int count = 0;
        for (const std::string& line : lines) count += line == kWarning;
        return count;
    }

    // The bound texture's level 0 as RGBA.
    static std::vector<Pixel> readBack(GLint width, GLint height) {
        std::vector<Pixel> texels(size_t(width) * height, Pixel{1, 2, 3, 4});
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    static GLint levelParameter(GLenum name) {
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
        return value;
    }

    std::vector<GLuint> textures;
};

Image* pattern(int32_t width, int32_t height) {
    Image* image = new Image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image->setPixel(x, y,
                            Pixel{uint8_t(x * 2 + 1), uint8_t(y * 7 + 3), uint8_t(x ^ y), uint8_t(255 - x)});
        }
    }
    return image;
}

bool samePixel(const Pixel& a, const Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(ImageGLTest, PadsToPowerOfTwoWithTransparentBlack) {
    std::unique_ptr<Image> image(pattern(100, 30));
    GLTextureInfo info = upload(*image, 0, false);
    EXPECT_NE(info.glTextureNum, 0u);
    EXPECT_EQ(info.textureWidth, 128u);
    EXPECT_EQ(info.textureHeight, 32u);
    EXPECT_EQ(info.imageWidth, 100u);
    EXPECT_EQ(info.imageHeight, 30u);
    EXPECT_EQ(takeWarnings(), 1);

    EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), 32);
    EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    std::vector<Pixel> texels = readBack(128, 32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 128; ++x) {
            Pixel expected = x < 100 && y < 30 ? *image->getPixel(x, y) : Pixel{0, 0, 0, 0};
            if (!samePixel(texels[x + y * 128], expected) && ++wrong <= 5) {
                ADD_FAILURE() << "texel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImageGLTest, PowerOfTwoUploadsAsIs) {
    std::unique_ptr<Image> image(pattern(128, 256));
    GLTextureInfo info = upload(*image, 0, false);
    EXPECT_EQ(info.textureWidth, 128u);
    EXPECT_EQ(info.textureHeight, 256u);
    EXPECT_EQ(info.imageWidth, 128u);
    EXPECT_EQ(info.imageHeight, 256u);
    EXPECT_EQ(takeWarnings(), 0);
    std::vector<Pixel> texels = readBack(128, 256);
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), image->pixels, samePixel));
}

TEST_F(ImageGLTest, TextureSides) {
    const struct {
        int32_t width, height;
        uint32_t textureWidth, textureHeight;
        int warnings;
    } cases[] = {{1, 1, 1, 1, 0}, {0, 0, 1, 1, 1}, {2, 3, 2, 4, 1}, {129, 1, 256, 1, 1}, {64, 64, 64, 64, 0}};
    for (const auto& c : cases) {
        Image image(c.width, c.height);
        for (int32_t i = 0; i < c.width * c.height; ++i) image.setPixel(i, Pixel{9, 8, 7, 6});
        GLTextureInfo info = upload(image, 0, false);
        EXPECT_EQ(info.textureWidth, c.textureWidth) << c.width << " x " << c.height;
        EXPECT_EQ(info.textureHeight, c.textureHeight) << c.width << " x " << c.height;
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), GLint(c.textureWidth));
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), GLint(c.textureHeight));
        EXPECT_EQ(takeWarnings(), c.warnings) << c.width << " x " << c.height;
    }
    // An empty image becomes one transparent black texel.
    Image empty;
    upload(empty, 0, false);
    std::vector<Pixel> texel = readBack(1, 1);
    EXPECT_TRUE(samePixel(texel[0], Pixel{0, 0, 0, 0}));
}

TEST_F(ImageGLTest, LeavesTheNewTextureBoundWithLinearFilters) {
    std::unique_ptr<Image> image(pattern(4, 4));
    GLTextureInfo first = upload(*image, 0, false);
    GLTextureInfo second = upload(*image, 0, true);
    EXPECT_NE(first.glTextureNum, second.glTextureNum);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), second.glTextureNum);
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_REPEAT);
}

// Compressed requests use the generic compressed formats; the driver picks the actual encoding, so
// the check is that it did compress. Luminance is always requested compressed.
TEST_F(ImageGLTest, InternalFormats) {
    std::unique_ptr<Image> image(pattern(8, 8));
    const struct {
        int mode;
        bool compressed;
        bool storedCompressed;
    } cases[] = {{0, false, false}, {0, true, true},   {1, true, true},
                 {1, false, true},  {7, false, false}, {-1, true, true}};
    for (const auto& c : cases) {
        upload(*image, c.mode, c.compressed);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " compressed " << c.compressed);
        EXPECT_EQ(levelParameter(GL_TEXTURE_COMPRESSED), c.storedCompressed ? GL_TRUE : GL_FALSE);
        if (!c.storedCompressed) {
            EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
        }
        if (c.mode == 1) {
            EXPECT_GT(levelParameter(GL_TEXTURE_LUMINANCE_SIZE), 0);
            EXPECT_EQ(levelParameter(GL_TEXTURE_RED_SIZE), 0);
        }
    }
}

// Luminance is (r + g + b) / 3 rounded down: (10, 20, 32) gives 20, not 21. The driver block-compresses
// luminance, which keeps a block of one or two levels exact; narrow textures (partial blocks) get
// one level only. The narrow sides also check that single-byte rows are read tightly packed.
TEST_F(ImageGLTest, LuminanceIsTheChannelAverage) {
    const struct {
        int32_t width, height;
        bool alternate;  // every third pixel lit, the others black; else all lit
    } cases[] = {{1, 1, false}, {1, 4, false}, {2, 2, false}, {2, 8, false},
                 {3, 5, true},  {7, 6, true},  {16, 16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Image image(c.width, c.height);
        auto lit = [&](int32_t i) { return !c.alternate || i % 3 == 0; };
        for (int32_t i = 0; i < c.width * c.height; ++i) {
            image.setPixel(i, lit(i) ? Pixel{10, 20, 32, 255} : Pixel{0, 0, 0, 17});
        }
        GLTextureInfo info = upload(image, 1, false);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);
        std::vector<Pixel> texels = readBack(GLint(info.textureWidth), GLint(info.textureHeight));
        int wrong = 0;
        for (int32_t y = 0; y < int32_t(info.textureHeight); ++y) {
            for (int32_t x = 0; x < int32_t(info.textureWidth); ++x) {
                bool inside = x < c.width && y < c.height;
                int expected = inside && lit(x + y * c.width) ? 20 : 0;
                const Pixel& t = texels[x + y * info.textureWidth];
                if ((t.r != expected || t.a != 255) && ++wrong <= 5) {
                    ADD_FAILURE() << "texel " << x << "," << y << ": " << int(t.r) << " alpha " << int(t.a);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A picture whose padded copy would pass the hard cap on pictures (16385 x 8193 pads to 32768 x 16384,
// 2^29 texels) gets one line on "error" and no texture, in either mode, instead of a texture uploaded
// from no pixels. Its own pixels are allocated but never touched, so they cost no memory.
TEST_F(ImageGLTest, PaddingWithoutMemoryMakesNoTexture) {
    Image image(16385, 8193);
    ASSERT_NE(image.pixels, nullptr);
    GLuint bound = 0;
    glGenTextures(1, &bound);
    textures.push_back(bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    Norvo::Console::setCapture("error", true);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        GLTextureInfo info = {};
        info.glTextureNum = 12345;
        Norvo::createGLTextureFromImage(&image, info, mode, false);
        EXPECT_EQ(info.glTextureNum, 0u);
        EXPECT_EQ(info.textureWidth, 32768u);
        EXPECT_EQ(info.textureHeight, 16384u);
        EXPECT_EQ(info.imageWidth, 16385u);
        EXPECT_EQ(info.imageHeight, 8193u);
        std::vector<std::string> lines;
        Norvo::Console::takeCapturedLines(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             kWarning,
                             "No memory to pad a 16385 x 8193 image to a 32768 x 16384 texture; no "
                             "texture made."}));
        GLint stillBound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &stillBound);
        EXPECT_EQ(GLuint(stillBound), bound);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    Norvo::Console::setCapture("error", false);
}

// A GL error ends the process at the check after the call that caused it, naming this function.
// Standard output goes to the child's error stream so that the death test can read it.
TEST_F(ImageGLTest, GLErrorsEndTheProcess) {
    const std::string place = "GL error \\(.*imagegl\\.cpp:createGLTextureFromImage:[0-9]+\\): ";
    // An error left pending by earlier code surfaces at the first check.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Image image(2, 2);
            GLTextureInfo info = {};
            glEnable(0xffff);
            Norvo::createGLTextureFromImage(&image, info, 0, false);
            std::exit(0);
        },
        testing::ExitedWithCode(1), NorvoTest::HasLineMatching(place + "invalid enumerant"));
    // A texture taller than the driver allows fails at the upload.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Image image(1, maxSize + 1);
            GLTextureInfo info = {};
            Norvo::createGLTextureFromImage(&image, info, 0, false);
            std::exit(0);
        },
        testing::ExitedWithCode(1), NorvoTest::HasLineMatching(place + "invalid value"));
}

}  // namespace
