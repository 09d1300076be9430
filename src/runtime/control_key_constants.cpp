// Fills in for formulas the key names of the controls (the constants UP_KEY ... TONGUE_KEY).
#include <SDL_keysym.h>

#include "formula/formula_constants.hpp"
#include "gui/key_names.hpp"
#include "runtime/controls.hpp"

namespace {

std::string control_key_name(int control) {
    return get_key_name(static_cast<SDLKey>(controls::get_keycode(control)));
}

const bool registered = [] {
    game_logic::get_constant_services().control_key_name = &control_key_name;
    return true;
}();

}  // namespace
