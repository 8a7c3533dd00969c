// hello_text: a window that shows a few lines of text with the engine's built-in font. Escape or the
// window's close button ends it. Depends on Norvo::Graphics (fonts, layout, renderer), SDL 1.2, OpenGL.
#include <GL/gl.h>
#include <SDL.h>
#include <kestrelengine/console.h>
#include <kestrelengine/encoding.h>
#include <kestrelengine/font.h>
#include <kestrelengine/fontrenderer.h>
#include <kestrelengine/glcontext.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr Uint32 kFrameMs = 33;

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

int main(int, char**) {
    // 1. A window with an OpenGL context. The engine draws into whatever GL context is current.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "hello_text: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Hello, text", "Hello, text");
    if (SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, SDL_OPENGL) == nullptr) {
        std::fprintf(stderr, "hello_text: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    // The engine reports its start-up (every GL entry point it loads) on the channel "info"; this
    // example keeps that channel quiet.
    Norvo::Console::setShowOutput("info", false);

    // The engine's objects live in this block, so they are gone before SDL_Quit closes the context.
    {
        // 2. The GL entry points, the font registry (it starts with the 8 x 16 font "builtIn") and the
        //    text renderer. All three need the current context and stay on this thread.
        Norvo::GLContext gl;
        Norvo::FontRegistry fonts(&gl);
        Norvo::Font* font = fonts.getFont("builtIn");
        Norvo::Gfx::FontRendererBasic renderer(&gl);

        // 3. Lay a paragraph out once and keep its geometry: words wrap at 256 pixels and the line
        //    feed starts a new line. Layout colours are drawn doubled unless the text is read for
        //    escape codes (STRINGACTION_ESCAPECODES), so this green is given at half strength.
        const char* paragraph =
            "The layout measures the text, wraps words at the width it is given and builds one quad "
            "per glyph.\nA line feed starts a new line.";
        std::vector<int32_t> codePoints;
        Norvo::utf8Decode(paragraph, codePoints);
        Norvo::StringActionSettings settings;
        settings.wrapWidth = 256.0f;
        settings.color = Norvo::makeVector3(0.15f, 0.5f, 0.25f);
        Norvo::StringActionOutput* layout = font->doStringAction(
            codePoints, Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_WORDWRAP, &settings);

        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float yellow[4] = {1.0f, 0.8f, 0.2f, 1.0f};  // a tint: red, green, blue, opacity
        while (!quitRequested()) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);

            // 4. One-off text: renderString lays out, draws at window pixel (x, y), y down, and
            //    releases in one call.
            renderer.renderString(font, "Hello, text!", 16.0f, 16.0f, yellow, false);
            // The kept layout is drawn again every frame, with its own colours (a white tint).
            renderer.render(layout, 16.0f, 48.0f, white, 0.0f, 0.0f);

            SDL_GL_SwapBuffers();
            SDL_Delay(kFrameMs);
        }

        // 5. Geometry goes back through the context before the result is deleted.
        layout->releaseRenderInfo(&gl);
        delete layout;
    }
    SDL_Quit();
    return 0;
}
