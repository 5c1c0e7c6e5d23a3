/* Preloaded into a window program: writes the wall-clock time of every buffer swap the program
 * makes (every frame it shows) to the file named by SWAP_TIMES, one "seconds.nanoseconds" a line.
 * Wraps SDL_GL_SwapWindow and passes the call on unchanged. For measure_orbit_fps.sh. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*next)(SDL_Window*);
    static FILE* out;
    if (!next) next = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    next(window);
    if (!out) {
        const char* path = getenv("SWAP_TIMES");
        out = fopen(path ? path : "/dev/null", "w");
        if (!out) return;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(out, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    fflush(out);
}
