/* Frame counter for a native program, preloaded (LD_PRELOAD): every SDL_GL_SwapBuffers call, that is
 * every frame shown, adds one to a count that it writes, as decimal text, over the start of the file
 * NORVO_SWAP_COUNT_FILE names. The benchmark of the browser page's frame rate reads it to set the
 * native game's rate beside the page's. Depends on the C library and the dynamic linker. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void SDL_GL_SwapBuffers(void) {
    static void (*real)(void) = NULL;
    static unsigned long frames = 0;
    static int fd = -2;
    if (real == NULL) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    if (fd == -2) {
        const char* path = getenv("NORVO_SWAP_COUNT_FILE");
        fd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    ++frames;
    if (fd >= 0) {
        char text[32];
        /* Fixed width, so that a shorter count never leaves digits of a longer one behind. */
        int n = snprintf(text, sizeof text, "%20lu\n", frames);
        if (pwrite(fd, text, (size_t)n, 0) != n) {
            close(fd);
            fd = -1;
        }
    }
    if (real != NULL) real();
}
