// Font files: how the font registry turns a name it has not seen into a font. The name is a file
// name, read through the file system (disk, then mounted archives); its extension picks the loader.
// Depends on the font registry, the file system, the TGA and PNG readers, the string utilities and the
// console.
#include "font/fontfile.h"

#include <ostream>
#include <string>

#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

Font* loadFontFile(FontRegistry& registry, const std::string& name) {
    int length = 0;
    char* data = FileSystem::loadFile(name, &length, false);
    // A file that cannot be read is not an error worth a message: the caller just gets no font.
    if (!data) return nullptr;

    Font* font = nullptr;
    // Suffixes compare bytes exactly: "FONT.TGA" is not a TGA name.
    if (stringEndsWith(".ttf", name)) {
        font = registry.loadTrueTypeFont(name, data, length);
        delete[] data;
    } else if (stringEndsWith(".tga", name) || stringEndsWith(".png", name)) {
        // Without PNG support a ".png" name gives no picture and no reason.
        std::string reason;
        Image* image =
            stringEndsWith(".tga", name) ? loadTGA(data, length, false) : loadPNG(data, length, &reason);
        delete[] data;
        if (!reason.empty()) Console::out("error") << "PNG decoder error: " << reason << std::endl;
        if (image) {
            font = registry.loadBitmapFont(name, image);
            if (!font) delete image;  // a refused picture stays ours
        } else {
            Console::out("error") << "Could not read image for font: " << name << std::endl;
        }
    } else {
        delete[] data;
    }

    if (!font) Console::out("error") << "Something went horribly wrong loading font: " << name << std::endl;
    return font;
}

}  // namespace Norvo
