// archive_text: a window that shows a text file read out of an archive, as a program reads the data
// it ships: the archive is mounted into the engine's file system and its files are then found like
// files on disk. The build packs examples/assets/ into assets.pak with norvo-pak; in a browser the
// archive comes with the page (norvo_web_data). Escape or the window's close button ends it.
// Depends on Norvo::Graphics (fonts, renderer), Norvo::Utils (file system), SDL 1.2 and OpenGL.
//
// Usage: archive_text [ARCHIVE] (assets.pak in the working directory by default).
#include <GL/gl.h>
#include <SDL.h>
#include <kestrelengine/console.h>
#include <kestrelengine/filesystem.h>
#include <kestrelengine/font.h>
#include <kestrelengine/fontrenderer.h>
#include <kestrelengine/glcontext.h>

#include <cstdio>
#include <string>

namespace fsys = Norvo::FileSystem;

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr Uint32 kFrameMs = 33;
// The file the example shows: its path inside the archive, as norvo-pak stored it.
constexpr const char* kTextFile = "assets/greeting.txt";

bool quitRequested() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string archive = argc > 1 ? argv[1] : "assets.pak";

    // 1. Mount the archive: from now on its entries are found under their stored paths. The disk
    //    still wins over any archive, so only the archive holds assets/greeting.txt here.
    if ((fsys::getFileLocation(archive) & fsys::FILELOCATION_DISK) == 0) {
        std::fprintf(stderr, "archive_text: %s is not there\n", archive.c_str());
        return 1;
    }
    fsys::mountArchive(archive);
    int length = 0;
    char* bytes = fsys::loadFile(kTextFile, &length);  // new[], ours to delete[]
    if (bytes == nullptr) {
        std::fprintf(stderr, "archive_text: %s holds no %s\n", archive.c_str(), kTextFile);
        return 1;
    }
    const std::string text(bytes, static_cast<size_t>(length));
    delete[] bytes;
    const bool inArchive = fsys::getFileLocation(kTextFile) == fsys::FILELOCATION_ARCHIVE;
    std::printf("%s: %d bytes, %s\n", kTextFile, length,
                inArchive ? "read from the archive" : "read from disk");

    // 2. A window with an OpenGL context, and the engine's text objects in it (as hello_text shows).
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "archive_text: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Archive text", "Archive text");
    if (SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, SDL_OPENGL) == nullptr) {
        std::fprintf(stderr, "archive_text: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    Norvo::Console::setShowOutput("info", false);
    {
        Norvo::GLContext gl;
        Norvo::FontRegistry fonts(&gl);
        Norvo::Font* font = fonts.getFont("builtIn");
        Norvo::Gfx::FontRendererBasic renderer(&gl);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        while (!quitRequested()) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // 3. The file's text, its line feeds starting new lines.
            renderer.renderString(font, text, 16.0f, 16.0f, white, false);
            SDL_GL_SwapBuffers();
            SDL_Delay(kFrameMs);
        }
    }
    fsys::unmountArchive(archive);
    SDL_Quit();
    return 0;
}
