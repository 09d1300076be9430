/*
 * Renders each message to a texture once, when it is added, and keeps the textures in one queue.
 * Drawing walks that queue from the top of the stack down and renders no text.
 */
#include "runtime/debug_console.hpp"

#include <deque>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/font.hpp"
#include "graphics/raster.hpp"

namespace debug_console {

namespace {

std::deque<graphics::texture>& lines() {
    static std::deque<graphics::texture> rendered;
    return rendered;
}

}  // namespace

const std::deque<graphics::texture>& messages() {
    return lines();
}

void add_message(const std::string& text) {
    if (!preferences::debug()) return;
    std::string shown = text;
    if (int(shown.size()) > max_message_length) {
        // Never inside a UTF-8 sequence, which would not render.
        size_t cut = 90;
        // A byte of the form 10xxxxxx continues a character. With a three-byte character at bytes
        // 89 to 91, cut steps from 90 back to 89 and the character is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80)
            --cut;
        shown = shown.substr(0, cut) + "...";
    }
    try {
        lines().push_back(font::render_text(shown, graphics::color_white(), 14));
    } catch (const font::error&) {
        diagnostics::out() << "FAILED TO ADD MESSAGE DUE TO FONT RENDERING FAILURE\n";
        return;
    }
    if (int(lines().size()) > max_messages) lines().pop_front();
}

void draw() {
    int y = 80;
    for (const graphics::texture& line : messages()) {
        const SDL_Rect band = {0, Sint16(y - 2), Uint16(line.width() + 10),
                               Uint16(line.height() + 5)};
        graphics::draw_rect(band, graphics::color_black(), 128);
        graphics::blit_texture(line, 5, y);
        y += line.height() + 5;
    }
}

}  // namespace debug_console
