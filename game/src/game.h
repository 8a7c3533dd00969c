// Rock Splitter's game flow: dealing fields, the pieces of one frame (events, drawing, the overlay
// choice, the update pass) and the screen-state flags. Depends on the entities, pictures and SDL.
#pragma once

#include <SDL.h>

// True while a title, won or lost overlay is showing: only then does 'n' start a game and does the
// start prompt appear. Set by every frame that picks such an overlay, cleared by startNewGame.
extern bool startPromptActive;

// The flags one frame's event handling may change.
struct FrameInput {
    bool quitRequested = false;  // cleared at the start of every frame
    bool gameStarted = false;    // set by the first game, never cleared
};

// The overlays a frame may draw on top of the playfield.
enum class Overlay { None, Title, Won, Lost };

// Entities of each kind seen while drawing one frame.
struct EntityCounts {
    int players = 0;
    int rocks = 0;
    int bullets = 0;
};

// The title screen's field: four rocks at random places, no ship.
void dealAttractField();

// Empties the field and deals a new one: the ship in the centre and four rocks, none of them
// starting within 0.25 of the ship.
void startNewGame();

// Reacts to one event: quit, Escape, and 'n' while the start prompt is active.
void handleEvent(const SDL_Event& event, FrameInput& input);

// Clears the window, turns texturing off and maps the unit-square playfield onto it, y up.
void setUpPlayfieldView();

// Draws every entity in list order and counts them by kind.
EntityCounts drawEntities();

// Picks this frame's overlay (title, then won, then lost) and sets startPromptActive for any.
Overlay selectOverlay(const EntityCounts& counts, bool gameStarted);

// The title picture's grey level at the given time: it pulses between 0.25 and 0.5.
float titleGreyLevel(Uint32 ms);

// Draws the overlay's picture in its colour (the title's grey from the time ms) and sets the
// colour back to white. Overlay::None draws nothing.
void drawOverlayPicture(Overlay overlay, Uint32 ms);

// Updates every entity in list order, including those appended during the pass.
void updateEntities();

// The frame period in milliseconds; every speed of the game is per frame.
constexpr int kFramePeriodMs = 33;

// How long to sleep at the end of a frame that started at t0 and ends at now (SDL ticks): the rest
// of the frame period, or 0 for a frame that ran late (there is no catching up).
Uint32 framePacingDelay(Uint32 t0, Uint32 now);
