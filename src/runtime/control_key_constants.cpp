/*
 * Gives the display name of the key that a control is bound to.
 */
#include "runtime/control_key_constants.hpp"

#include <SDL_keysym.h>

#include "gui/key_names.hpp"
#include "runtime/controls.hpp"

namespace controls {

std::string control_key_name(int control) {
    return get_key_name(static_cast<SDLKey>(get_keycode(control)));
}

}  // namespace controls
