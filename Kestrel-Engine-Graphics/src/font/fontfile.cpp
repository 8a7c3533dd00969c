// Font files: how the font registry turns a name it has not seen into a font. The name is a file
// name, read through the file system (disk, then mounted archives); its extension picks the loader.
// Depends on the font registry, the file system, the TGA and PNG readers, the string utilities and the
// console.
#include "font/fontfile.h"

#include <ostream>
#include <string>

#include "font/truetypefont.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

Font* loadFontFile(FontRegistry& registry, const std::string& name) {
    std::string file;
    long faceIndex = 0;
    const bool trueType = trueTypeFileName(name, file, faceIndex);
    Font* font = nullptr;
    std::string reason;  // what is wrong with a TrueType file, said after the loader's last line
    if (trueType) {
        // The font reads the file as it needs it, never all at once.
        bool unreadable = false;
        font = makeTrueTypeFontFromFile(registry.glContext, file, faceIndex, reason, unreadable);
        // A file that cannot be read is not an error worth a message: the caller just gets no font.
        if (unreadable) return nullptr;
    } else {
        int length = 0;
        char* data = FileSystem::loadFile(file, &length, false);
        if (!data) return nullptr;
        // Other suffixes compare bytes exactly: "FONT.TGA" is not a TGA name.
        if (stringEndsWith(".tga", name) || stringEndsWith(".png", name)) {
            // Without PNG support a ".png" name gives no picture and no reason.
            std::string pngReason;
            Image* image = stringEndsWith(".tga", name) ? loadTGA(data, length, false)
                                                        : loadPNG(data, length, &pngReason);
            delete[] data;
            if (!pngReason.empty()) Console::out("error") << "PNG decoder error: " << pngReason << std::endl;
            if (image) {
                font = registry.loadBitmapFont(name, image);
                if (!font) delete image;  // a refused picture stays ours
            } else {
                Console::out("error") << "Could not read image for font: " << name << std::endl;
            }
        } else {
            delete[] data;
        }
    }

    if (!font) {
        Console::out("error") << "Something went horribly wrong loading font: " << name << std::endl;
        if (!reason.empty()) Console::out("error") << name << ": " << reason << std::endl;
    }
    return font;
}

}  // namespace Norvo
