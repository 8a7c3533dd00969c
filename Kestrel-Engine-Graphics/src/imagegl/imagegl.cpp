// Texture upload: turns an Image into a new OpenGL 2D texture with power-of-two sides.
// Depends on the image and its picture memory, the GL error check of the GL context, the GL dialect
// layer (which internal formats the GL accepts), the console and OpenGL.
#include "kestrelengine/imagegl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <ostream>

#include "glcontext/gldialect.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/glcontext.h"

namespace Norvo {

namespace {

constexpr int kModeLuminance = 1;

// The smallest power of two at or above size (1 for 0 and 1).
uint32_t textureSide(uint32_t size) {
    uint32_t side = 1;
    while (side < size) side *= 2;
    return side;
}

// Level 0 of the bound texture from one byte per texel. Rows of one byte per texel are packed
// tightly; the default 4-byte row alignment would read past the end of narrow textures.
void uploadLuminance(GLenum requested, uint32_t width, uint32_t height, const unsigned char* texels) {
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, Platform::textureInternalFormat(requested, GL_LUMINANCE), GLsizei(width),
                 GLsizei(height), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

void createGLLuminanceTexture(const unsigned char* texels, uint32_t width, uint32_t height,
                              GLTextureInfo& info) {
    info.textureWidth = info.imageWidth = width;
    info.textureHeight = info.imageHeight = height;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    checkGLError(__FILE__, "createGLLuminanceTexture", __LINE__);
    info.glTextureNum = name;
    uploadLuminance(GL_LUMINANCE, width, height, texels);
    checkGLError(__FILE__, "createGLLuminanceTexture", __LINE__);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    checkGLError(__FILE__, "createGLLuminanceTexture", __LINE__);
}

bool tryCreateGLLuminanceTexture(const unsigned char* texels, uint32_t width, uint32_t height,
                                 GLTextureInfo& info) {
    checkGLError(__FILE__, "tryCreateGLLuminanceTexture", __LINE__);
    info.textureWidth = info.imageWidth = width;
    info.textureHeight = info.imageHeight = height;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    checkGLError(__FILE__, "tryCreateGLLuminanceTexture", __LINE__);
    uploadLuminance(GL_LUMINANCE, width, height, texels);
    if (glGetError() != GL_NO_ERROR) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
        info.glTextureNum = 0;
        return false;
    }
    info.glTextureNum = name;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    checkGLError(__FILE__, "tryCreateGLLuminanceTexture", __LINE__);
    return true;
}

void updateGLLuminanceTexture(uint32_t texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              const unsigned char* texels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_LUMINANCE,
                    GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    checkGLError(__FILE__, "updateGLLuminanceTexture", __LINE__);
}

void createGLTextureFromImage(const Image* image, GLTextureInfo& info, int mode, bool compressed) {
    uint32_t w = uint32_t(image->getWidth());
    uint32_t h = uint32_t(image->getHeight());
    info.glTextureNum = 0;
    info.textureWidth = textureSide(w);
    info.textureHeight = textureSide(h);
    info.imageWidth = w;
    info.imageHeight = h;
    uint32_t tw = info.textureWidth;
    uint32_t th = info.textureHeight;

    // The texels are made before the texture, so that memory that is not there leaves no texture at
    // all instead of one uploaded from nothing.
    // Other sides are padded with transparent black, not scaled, so texel (x, y) stays pixel (x, y).
    const Image* source = image;
    std::unique_ptr<Image> padded;
    if (tw != w || th != h) {
        Console::out("warning") << "Processing non-power-of-two texture! This is slow!" << std::endl;
        padded.reset(detail::createImage(tw, th, kMaxImagePixels));
        if (!padded) {
            Console::out("error") << "No memory to pad a " << w << " x " << h << " image to a " << tw << " x "
                                  << th << " texture; no texture made." << std::endl;
            return;
        }
        for (uint32_t y = 0; y < th; ++y) {
            for (uint32_t x = 0; x < tw; ++x) {
                const Pixel* p = x < w && y < h ? image->getPixel(int32_t(x), int32_t(y)) : nullptr;
                padded->setPixel(int32_t(x), int32_t(y), p ? *p : Pixel{0, 0, 0, 0});
            }
        }
        source = padded.get();
    }

    std::unique_ptr<unsigned char[]> luminance;
    if (mode == kModeLuminance) {
        luminance.reset(detail::allocatePixels<unsigned char>(tw, th, kMaxImagePixels));
        if (!luminance) {
            Console::out("error") << "No memory for the luminance of a " << tw << " x " << th
                                  << " texture; no texture made." << std::endl;
            return;
        }
        for (size_t i = 0; i < size_t(tw) * th; ++i) {
            const Pixel& p = source->pixels[i];
            luminance[i] = static_cast<unsigned char>((p.r + p.g + p.b) / 3);
        }
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    checkGLError(__FILE__, "createGLTextureFromImage", __LINE__);
    info.glTextureNum = name;

    if (mode == kModeLuminance) {
        // Rows of one byte per texel are packed tightly; the default 4-byte row alignment would read
        // past the end of narrow textures.
        uploadLuminance(GL_COMPRESSED_LUMINANCE, tw, th, luminance.get());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0,
                     Platform::textureInternalFormat(compressed ? GL_COMPRESSED_RGBA : GL_RGBA, GL_RGBA),
                     GLsizei(tw), GLsizei(th), 0, GL_RGBA, GL_UNSIGNED_BYTE, source->pixels);
    }

    checkGLError(__FILE__, "createGLTextureFromImage", __LINE__);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    checkGLError(__FILE__, "createGLTextureFromImage", __LINE__);
}

}  // namespace Norvo
