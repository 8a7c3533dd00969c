// Rock Splitter's frame: events, drawing, the update pass, the removal pass and the buffer swap, in
// the frame loop's order. Depends on the game flow, the entities, the keys, the text, SDL and OpenGL.
#undef NDEBUG
#include "frame.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cassert>

#include "entity.h"
#include "keys.h"
#include "text.h"

void runFrame(const SDL_Surface* screen, FrameInput& input) {
    input.quitRequested = false;
    pollPads();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event, input);
    const bool gameStarted = input.gameStarted;

    setUpPlayfieldView();
    const EntityCounts counts = drawEntities();
    const Overlay overlay = selectOverlay(counts, gameStarted);
    drawOverlayPicture(overlay, SDL_GetTicks());
    if (overlay == Overlay::Title) drawTitleText(screen);
    if (startPromptActive) drawPromptText(screen);

    updateEntities();
    removeDeadEntities();

    SDL_GL_SwapBuffers();
    assert(!glGetError());
}
