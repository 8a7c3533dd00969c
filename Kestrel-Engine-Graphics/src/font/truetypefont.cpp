// TrueType fonts, the font's side: a font made from a TrueType file, whose pages are rasterised when
// first needed and then uploaded as textures. Depends on the TrueType rasteriser, texture upload and
// the console.
#include "font/truetypefont.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "font/truetyperasteriser.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"
#include "kestrelengine/imagegl.h"

namespace Norvo {

namespace {

// File name endings FreeType reads, compared without regard to letter case.
const char* const kTrueTypeEndings[] = {".ttf", ".otf", ".ttc", ".otc", ".woff", ".woff2"};

bool endsWithAnyCase(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) return false;
    for (size_t k = 0; k < ending.size(); ++k) {
        const char c = name[name.size() - ending.size() + k];
        if (char(std::tolower(static_cast<unsigned char>(c))) != ending[k]) return false;
    }
    return true;
}

bool hasTrueTypeEnding(const std::string& name) {
    for (const char* ending : kTrueTypeEndings)
        if (endsWithAnyCase(name, ending)) return true;
    return false;
}

}  // namespace

bool trueTypeFileName(const std::string& name, std::string& file, long& faceIndex) {
    file = name;
    faceIndex = 0;
    // "name.ttc#N": face N of the file (at most nine digits, so that it fits a FreeType face index).
    const size_t hash = name.rfind('#');
    if (hash != std::string::npos && hash + 1 < name.size() && name.size() - hash - 1 <= 9 &&
        name.find_first_not_of("0123456789", hash + 1) == std::string::npos &&
        hasTrueTypeEnding(name.substr(0, hash))) {
        file = name.substr(0, hash);
        faceIndex = std::stol(name.substr(hash + 1));
        return true;
    }
    return hasTrueTypeEnding(name);
}

Font* makeTrueTypeFont(GLContext* glContext, unsigned char* bytes, size_t length, long faceIndex,
                       std::string& error) {
    TrueTypeFace* face = adoptTrueTypeFace(bytes, length, faceIndex, error);
    if (!face) return nullptr;
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_TRUETYPE;
    font->source->trueTypeFace = face;
    font->lineHeight = float(kTrueTypeLinePixels);
    return font;
}

Font* FontRegistry::loadTrueTypeFont(const std::string&, const char* data, int length) {
    const size_t size = length > 0 ? size_t(length) : 0;
    unsigned char* bytes = size ? new (std::nothrow) unsigned char[size] : nullptr;
    std::string error = "out of memory";
    Font* font = nullptr;
    if (bytes || !size) {
        if (size) std::memcpy(bytes, data, size);
        font = makeTrueTypeFont(glContext, bytes, size, 0, error);
    }
    if (!font) Console::out("error") << "TrueType decoder error: " << error << std::endl;
    return font;
}

bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page) {
    Image* picture = nullptr;
    if (!rasteriseTrueTypePage(source->trueTypeFace, pageNumber, page->glyphs, picture)) return false;
    if (picture) {
        // The renderer reads one channel, and every channel holds the coverage: the texture keeps that
        // one, uncompressed (compression would smear the edges), and the picture goes.
        std::unique_ptr<Image> owned(picture);
        const int64_t texels = int64_t(picture->getWidth()) * picture->getHeight();
        std::unique_ptr<unsigned char[]> coverage(detail::allocatePixels<unsigned char>(
            picture->getWidth(), picture->getHeight(), kMaxImagePixels));
        if (!coverage) {
            for (Glyph& glyph : page->glyphs) glyph = Glyph();  // no texture: no glyph can be drawn
            return false;
        }
        for (int64_t i = 0; i < texels; ++i) coverage[size_t(i)] = picture->pixels[i].r;
        GLTextureInfo info;
        createGLLuminanceTexture(coverage.get(), uint32_t(picture->getWidth()),
                                 uint32_t(picture->getHeight()), info);
        page->glTextureNum = info.glTextureNum;
    }
    return true;
}

void releaseTrueTypeFace(FontSource* source) {
    closeTrueTypeFace(source->trueTypeFace);
    source->trueTypeFace = nullptr;
}

}  // namespace Norvo
