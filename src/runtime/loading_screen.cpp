/*
 * Shows start-up progress and fills the caches ahead of use. load() goes through the list and
 * calls draw() for each item before counting and loading it, so the message names the item in hand
 * while the bar shows the ones before it. Both work on done_, which draw() sets against items_.
 * The "door_label" font must be obtainable before the first draw.
 */
#include "runtime/loading_screen.hpp"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>

#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"
#include "foundation/ksn_utils.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "objects/custom_object_type.hpp"

loading_screen::loading_screen(int items)
    : items_(items), done_(0), background_(graphics::texture::get("backgrounds/loading_screen.png")) {}

void loading_screen::draw(const std::string& message) {
    const int cx = graphics::screen_width() / 2, cy = graphics::screen_height() / 2;
    prepare_raster();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    const int w = background_.width(), h = background_.height();
    if (background_.valid()) graphics::blit_texture(background_, cx - w, cy - h, 2 * w, 2 * h);

    // A total of 0 (not set yet) shows an empty bar rather than dividing by it.
    const int filled =
        items_ > 0 ? std::min(100, std::max(0, int(float(done_) / float(items_) * 100.0f))) : 0;
    // The bar is 100 pixels wide, so the percentage is also its filled width: 3 of 8 items give
    // 37.5, cut to 37, and a count above the total stays at 100.
    graphics::draw_rect(rect(cx - 50, cy - 5, 100, 10), graphics::color(96, 96, 96, 255));
    if (filled > 0) {
        graphics::draw_rect(rect(cx - 50, cy - 5, filled, 10), graphics::color(255, 255, 255, 255));
    }

    const const_graphical_font_ptr font = graphical_font::get_required("door_label");
    const std::string& text = i18n::tr(message);
    const rect size = font->dimensions(text, 2);
    font->draw(cx - size.w() / 2, cy + 10, text, 2);

    SDL_GL_SwapBuffers();
}

void loading_screen::load(ksn::const_node_ptr preload_list) {
    for (const ksn::const_node_ptr& item : ksn::child_nodes(preload_list, "preload")) {
        draw(item->attr("message").str());
        // Counted before the load, so an item that loads nothing still moves the bar at the next
        // draw.
        increment_items();
        const std::string& type = item->attr("type").str();
        const std::string& name = item->attr("name").str();
        if (type == "object") {
            // A list naming a type the game lacks loads the rest: the type is only cached ahead.
            if (!custom_object_type::get_if_exists(name)) {
                diagnostics::out() << "ERROR: data/preload.cfg NAMES THE OBJECT TYPE '" << name
                                   << "', WHICH HAS NO FILE; IT IS NOT PRELOADED\n";
            }
        } else if (type == "texture") {
            graphics::texture::get(name);
        }
    }
}
