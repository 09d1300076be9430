#include "runtime/level_runner.hpp"

#include <SDL.h>

namespace {

// Main thread only.
int paused_total = 0;
bool scope_open = false;
int skipping = 0;

}  // namespace

pause_scope::pause_scope() : start_ticks_(int(SDL_GetTicks())), outermost_(!scope_open) {
    scope_open = true;
}

pause_scope::~pause_scope() {
    if (!outermost_) return;
    scope_open = false;
    // Unsigned, so that the tick counter wrapping around still gives the time held.
    paused_total += int(SDL_GetTicks() - Uint32(start_ticks_));
}

int paused_time_total() {
    return paused_total;
}

void start_skipping_game() {
    ++skipping;
}

void stop_skipping_game() {
    skipping = 0;
}

bool is_skipping_game() {
    return skipping > 0;
}
