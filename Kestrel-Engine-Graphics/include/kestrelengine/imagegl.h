/// @file
/// Texture upload: turns an Image, or one channel of texels, into a new OpenGL 2D texture with
/// power-of-two sides, and rewrites parts of one-channel textures. Depends on the image, the GL
/// context's error check, the console and OpenGL.
#pragma once

#include <cstdint>

#include "kestrelengine/image.h"

namespace Norvo {

/// Filled in by createGLTextureFromImage. The picture occupies texture coordinates (0, 0) to
/// (imageWidth / textureWidth, imageHeight / textureHeight); texture row 0 is image row 0.
struct GLTextureInfo {
    uint32_t glTextureNum;   ///< the new texture
    uint32_t textureWidth;   ///< texels, a power of two
    uint32_t textureHeight;  ///< texels, a power of two
    uint32_t imageWidth;     ///< the picture's pixels
    uint32_t imageHeight;    ///< the picture's pixels
};

/// Creates a texture from the image, padding it with transparent black up to power-of-two sides.
/// mode 0: RGBA (GL_COMPRESSED_RGBA when compressed); mode 1: one luminance channel, (r + g + b) / 3,
/// always stored as GL_COMPRESSED_LUMINANCE; any other mode behaves as 0. The new texture is left
/// bound to GL_TEXTURE_2D; the caller owns it. When the memory for the padded copy or the luminance
/// bytes is not there (or they would pass kMaxImagePixels), it logs one line on channel "error" and
/// makes no texture: glTextureNum is 0, the sizes are filled in, the GL state is untouched. A GL error
/// ends the process (checkGLError). Needs a current OpenGL context on the calling thread.
void createGLTextureFromImage(const Image* image, GLTextureInfo& info, int mode, bool compressed);

/// Creates an uncompressed single-channel texture (GL_LUMINANCE, one byte per texel, rows top first
/// and tightly packed) of width x height texels, both powers of two, from `texels`; a shader reads the
/// byte in its red, green and blue. Null texels leave the texels to be written later with
/// updateGLLuminanceTexture (until then they hold whatever the GL gives: zero in WebGL, anything in
/// OpenGL). Fills in info as createGLTextureFromImage does; the new texture is left bound to
/// GL_TEXTURE_2D and the caller owns it. A GL error ends the process (checkGLError).
void createGLLuminanceTexture(const unsigned char* texels, uint32_t width, uint32_t height,
                              GLTextureInfo& info);

/// As createGLLuminanceTexture, for a texture the GL may refuse (out of memory, or larger than it
/// allows): then no texture is made, the GL error is taken (so that it ends nothing) and the result is
/// false, glTextureNum 0. A GL error pending before the call ends the process (checkGLError), as any
/// other after it does.
bool tryCreateGLLuminanceTexture(const unsigned char* texels, uint32_t width, uint32_t height,
                                 GLTextureInfo& info);

/// Writes the rectangle of width x height texels whose top-left texel is (x, y) of a texture made by
/// createGLLuminanceTexture, from `texels` (one byte each, rows top first, tightly packed); the
/// rectangle must lie inside the texture. The texture is left bound to GL_TEXTURE_2D. A GL error ends
/// the process (checkGLError).
void updateGLLuminanceTexture(uint32_t texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              const unsigned char* texels);

}  // namespace Norvo
