// The textures of a font's glyph atlas as GL textures: one uncompressed luminance channel, made and
// written through texture upload, deleted through the GL context. Depends on texture upload and the
// GL context.
#include "font/atlastextures.h"

#include "kestrelengine/glcontext.h"
#include "kestrelengine/imagegl.h"

namespace Norvo {

namespace {

class GLAtlasTextures : public AtlasTextures {
public:
    explicit GLAtlasTextures(GLContext* glContext) : glContext(glContext) {}
    uint32_t create(int side, std::string& why) override {
        GLTextureInfo info;
        if (!tryCreateGLLuminanceTexture(nullptr, uint32_t(side), uint32_t(side), info)) {
            why = "the GL refused it";
            return 0;
        }
        const unsigned char clear = 0;
        updateGLLuminanceTexture(info.glTextureNum, 0, 0, 1, 1, &clear);
        return info.glTextureNum;
    }
    void write(uint32_t texture, int x, int y, int w, int h, const unsigned char* texels) override {
        updateGLLuminanceTexture(texture, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), texels);
    }
    void destroy(uint32_t texture) override { glContext->glDeleteTextures(1, &texture); }

private:
    GLContext* glContext;
};

}  // namespace

std::unique_ptr<AtlasTextures> glAtlasTextures(GLContext* glContext) {
    return std::unique_ptr<AtlasTextures>(new GLAtlasTextures(glContext));
}

}  // namespace Norvo
