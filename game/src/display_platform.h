// Rock Splitter's display platform layer: keeps SDL, when no display can be opened, from settling on
// a video driver that cannot show the game's window. One implementation file per platform.
#pragma once

// Called once before SDL_Init. True when it limited SDL to the drivers that open a window on a
// display, so that a failed SDL_Init then means that no display could be opened; false when SDL
// chooses its driver freely (the user named one, or the platform has nothing else) and the reason
// it gives for a failure is worth showing.
bool limitVideoToDisplays();
