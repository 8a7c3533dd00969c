// The textures of a font's glyph atlas: where they are made, written and deleted, as GL textures or,
// where no GL context can be had, in memory. Depends on nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Norvo {

class GLContext;

// Where an atlas's textures are made, written and deleted. Each is one channel, side x side texels.
class AtlasTextures {
public:
    virtual ~AtlasTextures() = default;
    // A new texture whose texel (0, 0) is 0 (its other texels are written before they are read); 0,
    // with the reason in why, when it cannot be made.
    virtual uint32_t create(int side, std::string& why) = 0;
    // Writes w x h texels, rows tightly packed, with their top-left texel at (x, y).
    virtual void write(uint32_t texture, int x, int y, int w, int h, const unsigned char* texels) = 0;
    virtual void destroy(uint32_t texture) = 0;
};

// GL textures: uncompressed luminance, made through texture upload and deleted through the context.
std::unique_ptr<AtlasTextures> glAtlasTextures(GLContext* glContext);

}  // namespace Norvo
