// TrueType fonts, the font's side: a font made from a TrueType file, read as it is needed, whose
// glyphs go through the glyph cache into the font's atlas; loading it, and the font's parts. Depends
// on the TrueType face, the glyph cache, the font atlas, the file system and the console.
#include "font/truetypefont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "font/truetypeface.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/font.h"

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

// Atlas textures keep to what every GL of the engine's kind offers, and to at most this a side.
constexpr int kMaxAtlasSide = 4096;
constexpr int kMinAtlasSide = 64;

// A new font around an open face.
Font* fontOf(GLContext* glContext, TrueTypeFace* face) {
    Font* font = new Font(glContext);
    font->source = new FontSource();
    font->source->kind = FONTSOURCE_TRUETYPE;
    font->source->trueType = new TrueTypeFont(glContext, face);
    font->lineHeight = float(kTrueTypeLinePixels);
    return font;
}

}  // namespace

TrueTypeFont::TrueTypeFont(GLContext* glContext, TrueTypeFace* face)
    : glContext(glContext),
      face(face),
      cache(trueTypeGlyphSource(face), trueTypeGlyphCount(face), glAtlasTextures(glContext), ""),
      atlas(&cache.atlas()) {}

TrueTypeFont::~TrueTypeFont() {
    pages.release();
    closeTrueTypeFace(face);
}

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
    return face ? fontOf(glContext, face) : nullptr;
}

Font* makeTrueTypeFontFromFile(GLContext* glContext, const std::string& file, long faceIndex,
                               std::string& error, bool& unreadable) {
    std::shared_ptr<FileSystem::detail::PartReader> reader(FileSystem::detail::PartReader::open(file));
    unreadable = !reader;
    if (!reader) return nullptr;
    TrueTypeFile source;
    source.size = uint64_t(reader->size());
    source.readPart = [reader, file, told = false](uint64_t offset, size_t length) mutable -> unsigned char* {
        std::unique_ptr<unsigned char[]> part(new (std::nothrow) unsigned char[length]);
        if (part && reader->read(int64_t(offset), reinterpret_cast<char*>(part.get()), int64_t(length)))
            return part.release();
        if (!told) {
            // Said once: from here on, glyphs that need the missing bytes are missing.
            Console::out("error") << "Could not read the font file " << file << " any more: glyphs not read "
                                  << "from it yet are missing." << std::endl;
            told = true;
        }
        return nullptr;
    };
    TrueTypeFace* face = openTrueTypeFaceFile(std::move(source), faceIndex, error);
    return face ? fontOf(glContext, face) : nullptr;
}

Font* FontRegistry::loadTrueTypeFont(const std::string& name, const char* data, int length) {
    const size_t size = length > 0 ? size_t(length) : 0;
    unsigned char* bytes = size ? new (std::nothrow) unsigned char[size] : nullptr;
    std::string error = "out of memory";
    Font* font = nullptr;
    if (bytes || !size) {
        if (size) std::memcpy(bytes, data, size);
        error.clear();
        font = makeTrueTypeFont(glContext, bytes, size, 0, error);
    }
    if (!font) Console::out("error") << "TrueType decoder error: " << error << std::endl;
    if (font) setTrueTypeAtlas(font, name, glyphAtlasSideFor(glyphAtlasSide));
    return font;
}

int glyphAtlasSideFor(int requested) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    const int largest = std::clamp<int>(most, kMinAtlasSide, kMaxAtlasSide);
    int side = kMinAtlasSide;
    while (side < requested && side < largest) side *= 2;
    return side;
}

void setTrueTypeAtlas(Font* font, const std::string& name, int largestSide,
                      std::unique_ptr<AtlasTextures> textures) {
    TrueTypeFont* trueType = font->source ? font->source->trueType : nullptr;
    if (!trueType) return;
    if (!textures) textures = glAtlasTextures(trueType->glContext);
    trueType->cache.setAtlas(std::move(textures), largestSide, name);
    trueType->atlas = &trueType->cache.atlas();
}

FontAtlas* trueTypeAtlas(Font* font) {
    TrueTypeFont* trueType = font->source ? font->source->trueType : nullptr;
    return trueType ? &trueType->cache.atlas() : nullptr;
}

void releaseTrueTypeFont(FontSource* source) {
    if (!source->trueType) return;
    // The pages draw from the atlas's textures, which the atlas deletes.
    for (auto& entry : source->pages) entry.second->glTextureNum = 0;
    delete source->trueType;
    source->trueType = nullptr;
}

}  // namespace Norvo
