// Rock Splitter's on-screen text: the title text and the start prompt. Depends on SDL.
// Not drawn yet: these are the places in the start-up and the frame where the text goes.
#include "text.h"

#include <SDL.h>

// Will create the GL context, the font registry with its built-in font, and the text renderer.
void setUpText() {}

// Will lay out and draw the edition and credit lines, centred, 32 pixels above the bottom edge.
void drawTitleText(const SDL_Surface*) {}

// Will lay out and draw the start prompt, centred on the bottom edge.
void drawPromptText(const SDL_Surface*) {}
