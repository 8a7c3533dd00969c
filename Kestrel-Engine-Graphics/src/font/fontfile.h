// Font files: how the font registry turns a name it has not seen into a font, by reading the file of
// that name. Depends on the font registry.
#pragma once

#include <string>

namespace Norvo {

class Font;
class FontRegistry;

// Reads the font file `name` and makes a font of it with the registry's loaders. Returns the new font,
// which the caller (FontRegistry::getFont) then registers under the name, or null; writes the loading
// messages itself.
Font* loadFontFile(FontRegistry& registry, const std::string& name);

}  // namespace Norvo
