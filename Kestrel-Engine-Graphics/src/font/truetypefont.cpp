// TrueType fonts, the font's side: a font made from a TrueType file, whose pages are rasterised when
// first needed and then uploaded as textures. Depends on the TrueType rasteriser, texture upload and
// the console.
#include "font/truetypefont.h"

#include <ostream>

#include "font/truetyperasteriser.h"
#include "kestrelengine/console.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"
#include "kestrelengine/imagegl.h"

namespace Norvo {

Font* FontRegistry::loadTrueTypeFont(const std::string&, const char* data, int length) {
    std::string error;
    TrueTypeFace* face = openTrueTypeFace(reinterpret_cast<const unsigned char*>(data),
                                          length > 0 ? size_t(length) : 0, error);
    if (!face) {
        Console::out("error") << "TrueType decoder error: " << error << std::endl;
        return nullptr;
    }
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_TRUETYPE;
    font->source->trueTypeFace = face;
    font->lineHeight = float(kTrueTypeLinePixels);
    return font;
}

bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page) {
    Image* picture = nullptr;
    if (!rasteriseTrueTypePage(source->trueTypeFace, pageNumber, page->glyphs, picture)) return false;
    if (picture) {
        // Uncompressed: compression would smear the edges of the coverage.
        GLTextureInfo info;
        createGLTextureFromImage(picture, info, 0, false);
        page->glTextureNum = info.glTextureNum;
        page->img = picture;
    }
    return true;
}

void releaseTrueTypeFace(FontSource* source) {
    closeTrueTypeFace(source->trueTypeFace);
    source->trueTypeFace = nullptr;
}

}  // namespace Norvo
