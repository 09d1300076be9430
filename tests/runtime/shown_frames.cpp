// The test program's SDL_GL_SwapBuffers: the frames that loops inside commands show are read
// from the back buffer just before they are shown, when a case asked for one, then swapped by
// SDL's own. Reading the front buffer afterwards gives nothing under the software driver.
#include <SDL.h>
#include <dlfcn.h>

#include "dialog_test_support.hpp"

extern "C" void SDL_GL_SwapBuffers(void) {
    static void (*const real)(void) =
        reinterpret_cast<void (*)(void)>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    shown_frames::before_swap();
    real();
}
