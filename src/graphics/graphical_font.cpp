/*
 * Builds a table from code point to texture rectangle for each font and lays out text with it. The
 * registry is filled by init alone, so lookups before it find nothing. Measuring and drawing share
 * do_draw, which keeps their results equal; only drawing touches the texture, the global vertex
 * arrays and GL. The constructor and do_draw both step through text with decode_utf8_code_point
 * and stop at the first 0 it returns.
 */
#include "graphics/graphical_font.hpp"

#include <algorithm>
#include <map>

#include "foundation/asserts.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"

namespace {

typedef std::map<std::string, graphical_font_ptr> font_map;

font_map& fonts() {
    static font_map registry;
    return registry;
}

}  // namespace

void graphical_font::init(ksn::const_node_ptr root) {
    for (auto it = root->begin_child("font"); it != root->end_child("font"); ++it) {
        graphical_font_ptr font(new graphical_font(it->second));
        // Replacing an entry leaves the earlier font alive for callers that still hold its
        // pointer.
        fonts()[font->id()] = font;
    }
}

const_graphical_font_ptr graphical_font::get(const std::string& id) {
    const font_map::const_iterator it = fonts().find(id);
    return it == fonts().end() ? nullptr : it->second;
}

const_graphical_font_ptr graphical_font::get_required(const std::string& id) {
    const_graphical_font_ptr font = get(id);
    FATAL_CHECK(font, "UNKNOWN FONT: " << id);
    return font;
}

// Characters of a "chars" element lie side by side in the texture, pad pixels apart. With width 8
// and pad 2 from x 0, "AB" puts A at 0 and B at 10 and leaves current at 20. A character listed
// twice keeps its last rectangle.
graphical_font::graphical_font(ksn::const_node_ptr node)
    : id_(node->attr("id").str()),
      texture_(graphics::texture::get(node->attr("texture").str())),
      kerning_(ksn::get_int(*node, "kerning", 2)) {
    int pad = ksn::get_int(*node, "pad", 2);
    rect current;
    for (auto it = node->begin_children(); it != node->end_children(); ++it) {
        const ksn::node& chars = **it;
        if (chars.name() != "chars") continue;
        // A pad given here also holds for the "chars" elements after it.
        pad = ksn::get_int(chars, "pad", pad);
        // A non-empty width continues where the previous run stopped, with the same row and
        // height; otherwise the rect sets a new place.
        if (chars.has_attr("width") && !chars["width"].str().empty()) {
            current = rect(current.x(), current.y(), ksn::get_int(chars, "width", 0), current.h());
        } else {
            current = rect(chars["rect"].str());
        }
        const std::string text = chars["chars"].str();
        const char* end = text.data() + text.size();
        for (const char* c = text.data(); c < end; ++c) {
            const std::uint32_t code_point = decode_utf8_code_point(c, end);
            if (code_point == 0) break;
            char_rect_map_[code_point] = current;
            current = rect(current.x() + current.w() + pad, current.y(), current.w(), current.h());
        }
    }
}

rect graphical_font::draw(int x, int y, const std::string& text, int scale) const {
    return do_draw(x, y, text, true, scale);
}

rect graphical_font::dimensions(const std::string& text, int scale) const {
    return do_draw(0, 0, text, false, scale);
}

// One pass moves a pen and records the furthest right and bottom edges. At scale 2, two glyphs 8
// wide with kerning 2 start at x and x + 20 and give a width of 36, as the kerning after the last
// glyph is not counted.
rect graphical_font::do_draw(int x, int y, const std::string& text, bool draw_text,
                             int scale) const {
    if (text.empty()) return rect(x, y, 0, 0);

    std::vector<GLfloat>& vertices = graphics::global_vertex_array();
    std::vector<GLfloat>& texcoords = graphics::global_texcoords_array();
    if (draw_text) {
        texture_.set_as_current_texture();
        // The arrays are global, so vertices left from an earlier draw must go first.
        vertices.clear();
        texcoords.clear();
    }
    const GLfloat tw = GLfloat(std::max(1, texture_.width()));
    const GLfloat th = GLfloat(std::max(1, texture_.height()));
    const int mask = preferences::draw_position_mask;

    int pen_x = x, line_top = y, tallest = 0, right = x, bottom = y;
    const char* end = text.data() + text.size();
    for (const char* c = text.data(); c < end; ++c) {
        if (*c == '\n') {
            // The next line starts below the tallest glyph of this one.
            line_top += scale * tallest;
            pen_x = x;
            // Stays 0 over an empty line, which therefore adds no height.
            tallest = 0;
            continue;
        }
        const std::uint32_t code_point = decode_utf8_code_point(c, end);
        if (code_point == 0) break;
        const auto it = char_rect_map_.find(code_point);
        // A character the font lacks takes no room: the pen stays put.
        if (it == char_rect_map_.end()) continue;
        const rect& r = it->second;
        if (draw_text) {
            // Only the drawn vertices are masked; the returned rectangle uses the plain position.
            const GLfloat qx = GLfloat(pen_x & mask), qy = GLfloat(line_top & mask);
            const GLfloat x2 = qx + scale * r.w(), y2 = qy + scale * r.h();
            // The 0.1 pixel inset keeps sampling off neighbouring glyphs: x 10 and width 8 read
            // from 10.1 to 17.9.
            const GLfloat sl = graphics::texture::get_coord_x((r.x() + 0.1f) / tw);
            const GLfloat tt = graphics::texture::get_coord_y((r.y() + 0.1f) / th);
            const GLfloat sr = graphics::texture::get_coord_x((r.x() + r.w() - 0.1f) / tw);
            const GLfloat tb = graphics::texture::get_coord_y((r.y() + r.h() - 0.1f) / th);
            // The repeated first and last vertices join the quads into one strip.
            const GLfloat quad[] = {qx, qy, qx, qy, qx, y2, x2, qy, x2, y2, x2, y2};
            const GLfloat uv[] = {sl, tt, sl, tt, sl, tb, sr, tt, sr, tb, sr, tb};
            vertices.insert(vertices.end(), quad, quad + 12);
            texcoords.insert(texcoords.end(), uv, uv + 12);
        }
        right = std::max(right, pen_x + scale * r.w());
        bottom = std::max(bottom, line_top + scale * r.h());
        pen_x += scale * (r.w() + kerning_);
        tallest = std::max(tallest, r.h());
    }

    if (draw_text && !vertices.empty()) {
        texture_.set_as_current_texture();
        glVertexPointer(2, GL_FLOAT, 0, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertices.size() / 2));
    }
    return rect(x, y, right - x, bottom - y);
}

// The lead byte's range gives the number of following bytes, each adding its low six bits. E2 82
// AC starts with 2, becomes 130 and then 8364, which is U+20AC. A zero byte also yields 0, so it
// ends the text too.
std::uint32_t decode_utf8_code_point(const char*& cursor, const char* end) {
    const unsigned char lead = static_cast<unsigned char>(*cursor);
    if (lead < 0x80) return lead;
    int following;
    std::uint32_t code_point;
    if (lead < 0xC0 || lead >= 0xF8) return 0;
    if (lead < 0xE0) {
        following = 1;
        code_point = lead & 0x1F;
    } else if (lead < 0xF0) {
        following = 2;
        code_point = lead & 0x0F;
    } else {
        following = 3;
        code_point = lead & 0x07;
    }
    for (int n = 0; n != following; ++n) {
        // Checked before the step, so that the cursor never reaches end.
        if (cursor + 1 >= end) return 0;
        ++cursor;
        const unsigned char b = static_cast<unsigned char>(*cursor);
        if (b < 0x80 || b > 0xBF) return 0xFFFD;
        code_point = code_point << 6 | (b & 0x3F);
    }
    return code_point;
}
