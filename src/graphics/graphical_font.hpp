// Bitmap fonts: glyph images cut from one texture, registered by id from the fonts file, drawing
// UTF-8 text at an integer scale in one batch of quads in the current GL colour. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class graphical_font;
typedef std::shared_ptr<graphical_font> graphical_font_ptr;
typedef std::shared_ptr<const graphical_font> const_graphical_font_ptr;

class graphical_font {
public:
    // Every "font" child of the root, in order; a later font of an id replaces the earlier one.
    static void init(ksn::const_node_ptr root);
    // Null when no font has the id.
    static const_graphical_font_ptr get(const std::string& id);
    // For callers that cannot draw without the font: an id that is not registered stops the
    // program with "UNKNOWN FONT: " and the id.
    static const_graphical_font_ptr get_required(const std::string& id);

    explicit graphical_font(ksn::const_node_ptr node);

    const std::string& id() const { return id_; }

    // Draws the text with its top-left corner at (x, y) and returns the rectangle it covers.
    rect draw(int x, int y, const std::string& text, int scale = 2) const;
    // The rectangle the text would cover drawn at (0, 0).
    rect dimensions(const std::string& text, int scale = 2) const;

private:
    rect do_draw(int x, int y, const std::string& text, bool draw_text, int scale) const;

    std::string id_;
    graphics::texture texture_;
    // Code point to its source rectangle in texture pixels.
    std::unordered_map<std::uint32_t, rect> char_rect_map_;
    // Pixels added after every glyph's width.
    int kerning_;
};

// One code point at the cursor; the cursor is left on the last byte examined, so the caller steps
// one byte further. 0 for a stray continuation byte, an invalid lead byte or a text that ends
// inside a sequence; U+FFFD for a sequence broken by a byte that does not continue it.
std::uint32_t decode_utf8_code_point(const char*& cursor, const char* end);
