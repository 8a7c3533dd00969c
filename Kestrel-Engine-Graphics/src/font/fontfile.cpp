// Font files: how the font registry turns a name it has not seen into a font. No font file format is
// read yet, so every name fails quietly. Depends on the font registry and the console.
#include "font/fontfile.h"

#include <ostream>

#include "kestrelengine/console.h"
#include "kestrelengine/font.h"

namespace Norvo {

Font* loadFontFile(FontRegistry&, const std::string&) { return nullptr; }

Font* FontRegistry::loadTrueTypeFont(const std::string&, const char*, int) {
    Console::out("error") << "Tried to load a TrueType font without support compiled in." << std::endl;
    return nullptr;
}

}  // namespace Norvo
