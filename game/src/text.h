// Rock Splitter's on-screen text: the title text and the start prompt, drawn with the engine's
// built-in font. Depends on SDL (the screen surface gives the window size) and the engine's text.
#pragma once

struct SDL_Surface;

// Start-up: creates the text objects (GL context, font registry, font, renderer).
void setUpText();

// Destroys the font registry (deleting its page textures) while the window's GL context still exists.
void tearDownText();

// Draws the edition and credit lines above the prompt on the title screen.
void drawTitleText(const SDL_Surface* screen);

// Draws "Press 'n' to start" on the bottom edge of the window.
void drawPromptText(const SDL_Surface* screen);
