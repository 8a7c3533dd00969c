// truetype_text: a window that shows lines of Latin, Greek and Cyrillic text drawn from a TrueType
// font, with a line of the built-in font under them to compare. Escape or the window's close button
// ends it. Depends on Norvo::Graphics built with FreeType (NORVO_WITH_FREETYPE), SDL 1.2, OpenGL.
//
//   truetype_text [FONT.ttf]   (default: Debian's DejaVu Sans, package fonts-dejavu-core)
#include <GL/gl.h>
#include <SDL.h>
#include <kestrelengine/console.h>
#include <kestrelengine/font.h>
#include <kestrelengine/fontrenderer.h>
#include <kestrelengine/glcontext.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr Uint32 kFrameMs = 33;
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// True once the user asks to leave.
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
    const std::string fontFile = argc > 1 ? argv[1] : kDefaultFont;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "truetype_text: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("TrueType text", "TrueType text");
    if (SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, SDL_OPENGL) == nullptr) {
        std::fprintf(stderr, "truetype_text: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    Norvo::Console::setShowOutput("info", false);

    int status = 0;
    {
        Norvo::GLContext gl;
        Norvo::FontRegistry fonts(&gl);
        Norvo::Gfx::FontRendererBasic renderer(&gl);

        // A font name is a file name: its ".ttf" ending picks the TrueType loader, and the file is
        // read through the engine's file system (so it may also lie in a mounted archive). The font
        // draws with a 16-pixel line, like the built-in one; a page of 256 code points is rasterised
        // into a texture the first time text needs it.
        Norvo::Font* face = fonts.getFont(fontFile);
        Norvo::Font* builtIn = fonts.getFont("builtIn");
        if (face == nullptr) {
            // A file that is there but does not decode is also reported on the channel "error".
            std::fprintf(stderr, "truetype_text: could not load the font %s\n", fontFile.c_str());
            status = 1;
        }

        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float cyan[4] = {0.3f, 0.9f, 1.0f, 1.0f};
        while (status == 0 && !quitRequested()) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);

            // Text is UTF-8; a code point the face lacks takes no space.
            renderer.renderString(face, "Latin: Grüße aus Köln, façade", 16.0f, 16.0f, white, false);
            renderer.renderString(face, "Greek: Καλημέρα κόσμε", 16.0f, 48.0f, white, false);
            renderer.renderString(face, "Cyrillic: Привет, мир", 16.0f, 80.0f, white, false);
            renderer.renderString(builtIn, "Built-in font: 8 x 16 cells", 16.0f, 112.0f, cyan, false);

            SDL_GL_SwapBuffers();
            SDL_Delay(kFrameMs);
        }
    }
    SDL_Quit();
    return status;
}
