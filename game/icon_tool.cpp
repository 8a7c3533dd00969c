// rocksplitter-icon OUT.tga SIZE: writes the game's icon, drawn from its title picture, as a TGA file
// of SIZE by SIZE pixels. Used by the build to make the desktop icon. Depends on the game's icon.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "icon.h"
#include "kestrelengine/filesystem.h"

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size <= 0 || size > 1024) {
        std::fprintf(stderr, "usage: rocksplitter-icon OUT.tga SIZE   (SIZE from 1 to 1024)\n");
        return 2;
    }
    std::unique_ptr<Norvo::Image> icon(renderTitleIcon(size));
    int32_t length = 0;
    unsigned char* tga = icon ? Norvo::saveTGA(icon.get(), length) : nullptr;
    const bool saved = tga != nullptr &&
                       Norvo::FileSystem::saveFile(argv[1], reinterpret_cast<const char*>(tga), length) == 0;
    delete[] tga;
    if (!saved) {
        std::fprintf(stderr, "rocksplitter-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
