// The font registry: fonts by name, starting with the built-in font, loading font files the first time
// a name is asked for, and the bitmap fonts made from pictures. Depends on the font model, the built-in
// font's bits, font files, the fallback lists, the TrueType font's atlas, the image and the console.
#undef NDEBUG
#include <cassert>
#include <ostream>

#include "font/builtinfont.h"
#include "font/fallbackfonts.h"
#include "font/fontfile.h"
#include "font/truetypefont.h"
#include "kestrelengine/console.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"

namespace Norvo {

FontRegistry::FontRegistry(GLContext* glContext) : glContext(glContext) {
    Image* image = createImageFromBits(builtInFontBits(), kBuiltInFontBytes, kBuiltInFontWidth,
                                       kBuiltInFontHeight, false);
    Font* font = loadBitmapFont("builtIn", image);
    registerFont("builtIn", font);
}

FontRegistry::~FontRegistry() {
    for (auto& entry : loadedFonts) delete entry.second;
    loadedFonts.clear();
}

Font* FontRegistry::getFont(const std::string& name) {
    auto found = loadedFonts.find(name);
    if (found != loadedFonts.end()) return found->second;
    Font* font = loadFontFile(*this, name);
    if (font) {
        if (trueTypeAtlas(font)) setTrueTypeAtlas(font, name, glyphAtlasSideFor(glyphAtlasSide));
        loadedFonts[name] = font;
    }
    return font;
}

Font* FontRegistry::registerFont(const std::string& name, Font* font) {
    auto found = loadedFonts.find(name);
    if (found != loadedFonts.end()) {
        assert(loadedFonts[name] != font);
        delete found->second;
        loadedFonts.erase(found);
    }
    loadedFonts[name] = font;
    // The new font takes the old one's place in fallback lists, and its name's list.
    applyFallbackFonts(*this);
    return font;
}

Font* FontRegistry::loadBitmapFont(const std::string& name, Image* img) {
    Console::out("info") << "Loading new bitmap font: " << name << std::endl;
    assert(img);
    if (!img->isPowerOfTwo()) {
        Console::out("error") << "Tried to use an image for a font that was not a power of two size: " << name
                              << std::endl;
        return nullptr;
    }
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_BITMAP;
    font->source->image = img;
    font->lineHeight = static_cast<float>(img->getHeight()) / 16.0f;
    return font;
}

}  // namespace Norvo
