#include "graphics/screen.hpp"

#include "formula/formula_constants.hpp"
#include "foundation/preferences.hpp"

namespace graphics {

namespace {

const int zoom = 1;

// SCREEN_WIDTH and SCREEN_HEIGHT of formulas read the drawn size.
const bool constants_registered = [] {
    game_logic::constant_services& services = game_logic::get_constant_services();
    services.screen_width = &screen_width;
    services.screen_height = &screen_height;
    return true;
}();

}  // namespace

int screen_width() {
    return preferences::virtual_screen_width() * zoom;
}

int screen_height() {
    return preferences::virtual_screen_height() * zoom;
}

}  // namespace graphics
