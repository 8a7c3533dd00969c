// A program that uses the installed engine's public headers and libraries.
// Depends on Norvo::Utils (encodings, threads and locks, the PNG reader, the archive class) and
// Norvo::Graphics (its GL entry-point lookup, which links OpenGL and SDL) through the installed package.
#include <kestrelengine/archive.h>
#include <kestrelengine/encoding.h>
#include <kestrelengine/glcontext.h>
#include <kestrelengine/image.h>
#include <kestrelengine/stringutils.h>
#include <kestrelengine/thread.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Shared {
    Norvo::Mutex mutex;
    int hits = 0;
};

void hit(void* p) {
    Shared* s = static_cast<Shared*>(p);
    Norvo::MutexLock lock(s->mutex);
    ++s->hits;
}

}  // namespace

int main() {
    std::vector<int32_t> codePoints;
    Norvo::utf8Decode("a\xc3\xa9\xe2\x82\xac", codePoints);
    if (codePoints != std::vector<int32_t>{'a', 0xE9, 0x20AC}) {
        std::printf("utf8Decode gave the wrong code points\n");
        return 1;
    }

    std::vector<std::string> parts;
    Norvo::splitString("x;y", ";", parts, false);

    Shared shared;
    Norvo::Thread t(hit, &shared);
    hit(&shared);
    t.join();
    if (shared.hits != 2 || parts.size() != 2) {
        std::printf("threads or splitting misbehaved\n");
        return 1;
    }
    // Needs no GL context: glEnable is the linked OpenGL library's own.
    if (Norvo::getGLProcAddress("glEnable") == nullptr) {
        std::printf("getGLProcAddress found no glEnable\n");
        return 1;
    }
    // Links the PNG reader, and with it libpng when the engine was built with it.
    const unsigned char notPNG[] = "not a picture";
    if (Norvo::loadPNG(notPNG, sizeof notPNG, nullptr) != nullptr) {
        std::printf("loadPNG decoded a picture from nothing\n");
        return 1;
    }
    // The archive's header stands alone: its file and index types stay inside the library.
    Norvo::FileSystem::Archive inert;
    std::vector<std::string> entries;
    inert.getFileList(entries);
    if (!inert.hasFailed() || !entries.empty() || inert.hasFile("a")) {
        std::printf("a default archive is not inert\n");
        return 1;
    }
    std::printf("consumer ok\n");
    return 0;
}
