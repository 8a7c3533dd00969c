// Linked into the game only in AddressSanitizer builds: shared libraries are never unloaded, so that
// the leak check at exit sees every module as the process left it. Depends on nothing.
//
// SDL_Quit closes the X display, and with it Mesa unloads its GL driver. Two small blocks the driver
// still points to from its own data then look leaked, and their stacks, which end inside the driver,
// read "<unknown module>", so no suppression can match them. With the driver still loaded its data
// is scanned and the blocks are reachable; a leak of its own would still be reported, by name. The
// executable exports this definition, so the driver's loader binds to it instead of the C library's.

// A handle that is never closed stays valid, which is all a later dlopen or dlsym needs.
extern "C" int dlclose(void*) {
    return 0;
}
