// Rock Splitter's on-screen text: composes each text block, lays it out with the built-in font, draws
// it and releases it again within the frame. Depends on SDL and the engine's GL context and text.
#undef NDEBUG
#include "text.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cassert>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "kestrelengine/encoding.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"

namespace {

// The prompt sits on the bottom edge; the title text this many pixels above it.
constexpr float kTitleTextLift = 32.0f;

// Created once at start-up; the GL context and the renderer live until the process ends.
Norvo::GLContext* glContext = nullptr;
Norvo::FontRegistry* fontRegistry = nullptr;
Norvo::Font* font = nullptr;
Norvo::Gfx::FontRendererBasic* textRenderer = nullptr;

struct TextPlacement {
    float x;
    float y;
};

// Lays out one block, draws it with its top-left corner where `place` puts it for the block's size,
// then releases it: nothing is kept between frames.
template <typename Place>
void drawTextBlock(const std::string& text, Place place) {
    assert(font && textRenderer);
    std::vector<int32_t> codePoints;
    Norvo::utf8Decode(text, codePoints);
    Norvo::StringActionOutput* output = font->doStringAction(codePoints, Norvo::STRINGACTION_RENDER, nullptr);
    const TextPlacement at = place(output->width, output->height);
    const float colorScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    textRenderer->render(output, at.x, at.y, colorScale, 0.0f, 0.0f);
    output->releaseRenderInfo(glContext);
    delete output;
}

// Centred horizontally, `lift` pixels above the bottom edge; truncated to whole pixels.
TextPlacement centredAboveBottom(const SDL_Surface* screen, float w, float h, float lift) {
    const int x = static_cast<int>(static_cast<float>(screen->w / 2) - 0.5f * w);
    const int y = static_cast<int>(static_cast<float>(screen->h) - h - lift);
    return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

void setUpText() {
    glContext = new Norvo::GLContext();
    glContext->glBlendEquation(GL_FUNC_ADD);
    fontRegistry = new Norvo::FontRegistry(glContext);
    font = fontRegistry->getFont("builtIn");
    textRenderer = new Norvo::Gfx::FontRendererBasic(glContext);
}

void tearDownText() {
    delete fontRegistry;
    fontRegistry = nullptr;
    font = nullptr;
}

void drawTitleText(const SDL_Surface* screen) {
    std::ostringstream text;
    text << "\"Hollowmere is still in crunch mode and I can only\n"
            "spend like an hour on each of these things\" edition."
         << '\n'
         << '\n'
         << "Another abomination brought to you by Quillmoth" << '\n';
    drawTextBlock(text.str(),
                  [screen](float w, float h) { return centredAboveBottom(screen, w, h, kTitleTextLift); });
}

void drawPromptText(const SDL_Surface* screen) {
    std::ostringstream text;
    text << "Press 'n' to start" << '\n';
    drawTextBlock(text.str(), [screen](float w, float h) { return centredAboveBottom(screen, w, h, 0.0f); });
}
