// TrueType fonts in a build without FreeType (NORVO_WITH_FREETYPE off): every TrueType file is refused
// with its message, and no font ever has a face, an atlas or a TrueType block. Depends on the font
// registry, the file system and the console.
#include <memory>
#include <ostream>

#include "font/layoutglyphs.h"
#include "font/truetypefont.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/font.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

Font* FontRegistry::loadTrueTypeFont(const std::string&, const char*, int) {
    Console::out("error") << "Tried to load a TrueType font without support compiled in." << std::endl;
    return nullptr;
}

bool trueTypeFileName(const std::string& name, std::string& file, long& faceIndex) {
    file = name;
    faceIndex = 0;
    return stringEndsWith(".ttf", name);
}

Font* makeTrueTypeFont(GLContext*, unsigned char* bytes, size_t, long, std::string&) {
    delete[] bytes;
    Console::out("error") << "Tried to load a TrueType font without support compiled in." << std::endl;
    return nullptr;
}

Font* makeTrueTypeFontFromFile(GLContext*, const std::string& file, long, std::string&, bool& unreadable) {
    // As with a font of any other kind, a file that cannot be read gives no font and no line.
    std::unique_ptr<FileSystem::detail::PartReader> reader(FileSystem::detail::PartReader::open(file));
    unreadable = !reader;
    if (!unreadable)
        Console::out("error") << "Tried to load a TrueType font without support compiled in." << std::endl;
    return nullptr;
}

int glyphAtlasSideFor(int requested) {
    return requested;
}

void setTrueTypeAtlas(Font*, const std::string&, int, std::unique_ptr<AtlasTextures>) {}

FontAtlas* trueTypeAtlas(Font*) {
    return nullptr;
}

LayoutBlock trueTypeLayoutBlock(Font*, uint32_t, bool) {
    return LayoutBlock();
}

FontPage* trueTypePage(Font*, uint32_t) {
    return nullptr;
}

void keepLayoutTexture(Font*, FontRenderInfo*, uint32_t) {}

void finishLayoutGlyphs(Font*) {}

void measureLayoutGlyph(Font*, const LayoutBlock&, uint32_t) {}

const Glyph* drawLayoutGlyphThroughCache(Font*, const LayoutBlock& block, uint32_t g, FontRenderInfo*,
                                         uint32_t&, Glyph&) {
    return &block.glyphs[g];
}

void releaseTrueTypeFont(FontSource*) {}

}  // namespace Norvo
