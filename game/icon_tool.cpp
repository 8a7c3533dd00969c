// rocksplitter-icon OUT.tga SIZE | rocksplitter-icon OUT.svg: writes the game's icon as a TGA file of
// SIZE by SIZE pixels, or in its scalable form. Used by the build to make the desktop icons. Depends on
// the game's icon and the engine's file system.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "icon.h"
#include "kestrelengine/filesystem.h"

namespace {

bool endsWith(const char* text, const char* end) {
    const size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool saved = false;
    if (argc == 2 && endsWith(argv[1], ".svg")) {
        const std::string svg = iconSvg();
        saved = Norvo::FileSystem::saveFile(argv[1], svg.data(), static_cast<int32_t>(svg.size())) == 0;
    } else {
        const int size = argc == 3 ? std::atoi(argv[2]) : 0;
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr,
                         "usage: rocksplitter-icon OUT.tga SIZE   (SIZE from 1 to 1024)\n"
                         "       rocksplitter-icon OUT.svg\n");
            return 2;
        }
        std::unique_ptr<Norvo::Image> icon(renderIcon(size));
        int32_t length = 0;
        unsigned char* tga = icon ? Norvo::saveTGA(icon.get(), length) : nullptr;
        saved = tga != nullptr &&
                Norvo::FileSystem::saveFile(argv[1], reinterpret_cast<const char*>(tga), length) == 0;
        delete[] tga;
    }
    if (!saved) {
        std::fprintf(stderr, "rocksplitter-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
