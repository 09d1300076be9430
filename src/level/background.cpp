/*
 * Loads backgrounds from config files into a cache shared between threads, writes them back as
 * nodes and draws them with OpenGL. A draw clears the screen to the sky and ground colours, cuts
 * the opaque rects out of the area and turns the layers into quads for the pieces left. Quads
 * gather in one static batch, which is sent to the GL once the next layer needs another texture or
 * state. Even the const draw methods change the layers, since textures and band ends are filled in
 * at first use.
 */
#include "level/background.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/preprocessor.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "graphics/surface_palette.hpp"

namespace {

typedef std::map<std::pair<std::string, int>, const_background_ptr> background_cache;

// Taken by every look-up, on the main thread and on level preload threads.
threading::mutex& cache_mutex() {
    static threading::mutex* m = new threading::mutex;
    return *m;
}

// Use only with cache_mutex() held. The map is allocated once and never deleted, so no destructor
// runs on it at exit.
background_cache& cache() {
    static background_cache* c = new background_cache;
    return *c;
}

// Main thread only, while a background draws: empty between draws.
graphics::blit_queue& batch() {
    static graphics::blit_queue* q = new graphics::blit_queue;
    return *q;
}

std::vector<rect>& draw_areas() {
    static std::vector<rect>* areas = new std::vector<rect>;
    return *areas;
}

// The default stands in for an empty value only: "80%" reads as 80, while "abc" gives 0.
int leading_int(const ksn::value& v, int default_value) {
    if (v.str().empty()) return default_value;
    return int(std::strtol(v.str().c_str(), nullptr, 10));
}

// The number must reach the end of the text: "0.5" gives 0.5, but "0.5x", " 0.5" and an empty text
// give 1, the neutral colour factor.
float whole_float(const ksn::value& v) {
    const std::string& s = v.str();
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return 1.0f;
    char* end = nullptr;
    const float f = std::strtof(s.c_str(), &end);
    return *end == '\0' ? f : 1.0f;
}

// Falls back to 0 where leading_int takes what it can: "12px" gives 0 here, which for y2 means the
// image's full height.
int whole_int(const ksn::value& v) {
    const std::string& s = v.str();
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return 0;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' ? int(n) : 0;
}

bool yes(const ksn::value& v) {
    return v.str() == "yes" || v.str() == "true";
}

SDL_Color read_color(const ksn::value& v, int palette) {
    const SDL_Color c = graphics::parse_hex_sdl_color(v.str());
    return palette == -1 ? c : graphics::map_palette(c, palette);
}

std::string hex(const SDL_Color& c) {
    char buf[8];
    std::snprintf(buf, sizeof(buf), "%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string decimal_text(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

void set(ksn::node& n, const std::string& key, const std::string& text) {
    n.set_attr(key, ksn::value(text));
}

// The GL offers the min and max equations.
bool blend_minmax_offered() {
    // glBlendEquation itself comes with ARB_imaging or GL 1.4, so the extension's flag alone does
    // not prove that the function can be called.
    return GLEW_EXT_blend_minmax && (GLEW_ARB_imaging || GLEW_VERSION_1_4);
}

void clear_to(const SDL_Color& c) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The scissor box is in window coordinates, origin at the bottom left.
void fill_box(int x, int y, int w, int h, const SDL_Color& c) {
    // glClear ignores the viewport but obeys the scissor box, so this fills just the rectangle.
    // Left on, the test would cut later drawing to the same box.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    clear_to(c);
    glDisable(GL_SCISSOR_TEST);
}

// Joins the quad to the batch's strip by repeating the last vertex and its own first one.
void append_quad(int x1, int y1, int x2, int y2, float ul, float ur, float vt, float vb) {
    graphics::blit_queue& q = batch();
    const int mask = preferences::draw_position_mask;
    const GLshort sx1 = GLshort(x1 & mask), sx2 = GLshort(x2 & mask);
    const GLshort sy1 = GLshort(y1 & mask), sy2 = GLshort(y2 & mask);
    if (!q.empty()) {
        // The arrays are flat, two numbers to a vertex, so the last vertex sits at n - 2 and n -
        // 1. The repeated vertices form triangles without area, which draw nothing between the
        // quads.
        const size_t n = q.vertices().size();
        q.add(q.vertices()[n - 2], q.vertices()[n - 1], q.texcoords()[n - 2], q.texcoords()[n - 1]);
    }
    q.add(sx1, sy1, ul, vt);
    q.add(sx1, sy1, ul, vt);
    q.add(sx2, sy1, ur, vt);
    q.add(sx1, sy2, ul, vb);
    q.add(sx2, sy2, ur, vb);
}

// Adds to the draw areas the parts of r that none of the rects from index first on covers.
void subtract_opaque_areas(const rect& area, const std::vector<rect>& rects, size_t first) {
    rect r = area;
    for (size_t i = first; i < rects.size(); ++i) {
        rect pieces[4];
        const int n = rect_difference(r, rects[i], pieces);
        // -1 leaves r as it is, and 0 means nothing of it is left. A single piece replaces r and
        // the loop goes on; several pieces each need their own walk, from i + 1 because rects[i]
        // has already been taken out.
        if (n == -1) continue;
        if (n == 0) return;
        if (n == 1) {
            r = pieces[0];
            continue;
        }
        for (int p = 0; p < n; ++p)
            subtract_opaque_areas(pieces[p], rects, i + 1);
        return;
    }
    draw_areas().push_back(r);
}

bool same_color(const background::layer& a, const background::layer& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.color[i] != b.color[i]) return false;
    }
    return a.mode == b.mode;
}

// Draws and empties the batch in the layer's texture, colour, mode and blending.
void draw_batch(const background::layer& bg) {
    graphics::blit_queue& q = batch();
    // Blending is taken to be on at entry. It is on again at exit, with a white colour and
    // GL_FUNC_ADD, so that one layer's settings do not leak into later drawing. Where min and max
    // are not offered, the equation in force is used.
    if (!bg.blend) glDisable(GL_BLEND);
    const bool equation = bg.mode != GL_FUNC_ADD && blend_minmax_offered();
    if (equation) glBlendEquation(bg.mode);
    glColor4f(bg.color[0], bg.color[1], bg.color[2], bg.color[3]);
    q.set_texture(bg.texture.get_id());
    q.do_blit();
    q.clear();
    glColor4ub(255, 255, 255, 255);
    if (equation) glBlendEquation(GL_FUNC_ADD);
    if (!bg.blend) glEnable(GL_BLEND);
}

// Only a whole path part equal to ".." counts as climbing: "caves/../x" is refused, "caves..old"
// is not. get() calls this before the look-up, so a refused id adds no cache entry.
void check_id(const std::string& id) {
    bool climbs = false;
    for (const std::string& part : util::split(id, '/')) {
        if (part == "..") climbs = true;
    }
    if (id.empty() || id[0] == '/' || climbs) {
        throw background::error{"NAMES THE BACKGROUND '" + id +
                                "', WHICH IS REFUSED: IT MUST NAME A FILE UNDER data/backgrounds/"};
    }
}

}  // namespace

const_background_ptr background::get(const std::string& id, int palette) {
    check_id(id);
    // Held through the file read and the parse, so two threads asking for the same background load
    // it once; requests for other backgrounds wait too.
    threading::lock lock(cache_mutex());
    // The look-up adds a null entry at once. If loading throws, the null stays and the next
    // request tries the file again.
    const_background_ptr& entry = cache()[std::make_pair(id, palette)];
    if (!entry) {
        const std::string path = "data/backgrounds/" + id + ".cfg";
        const std::string text = sys::read_file(path);
        if (text.empty())
            throw error{"NAMES THE BACKGROUND FILE " + path + ", WHICH CANNOT BE READ"};
        ksn::node_ptr doc;
        try {
            doc = ksn::parse_ksn(preprocess(text, path), true, nullptr);
        } catch (const ksn::parse_error& e) {
            throw error{"NAMES THE BACKGROUND FILE " + path +
                        ", WHICH DOES NOT PARSE: " + e.message};
        }
        background_ptr bg(new background(doc, palette));
        bg->id_ = id;
        entry = bg;
    }
    return entry;
}

std::vector<std::string> background::get_available_backgrounds() {
    std::vector<std::string> files, ids;
    sys::get_files_in_dir("data/backgrounds/", &files);
    for (const std::string& f : files) {
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".cfg") == 0) {
            ids.push_back(f.substr(0, f.size() - 4));
        }
    }
    return ids;
}

background::background(ksn::const_node_ptr node, int palette) : palette_(palette) {
    top_ = read_color(node->attr("top"), palette);
    bottom_ = read_color(node->attr("bottom"), palette);
    width_ = leading_int(node->attr("width"), 0);
    height_ = leading_int(node->attr("height"), 0);
    for (auto it = node->begin_child("layer"); it != node->end_child("layer"); ++it) {
        const ksn::node& n = *it->second;
        layer bg;
        bg.image = n.attr("image").str();
        bg.image_formula = n.attr("image_formula").str();
        bg.xscale = leading_int(n.attr("xscale"), 100);
        bg.yscale = leading_int(n.attr("yscale"), 100);
        bg.xspeed = leading_int(n.attr("xspeed"), 0);
        bg.xpad = leading_int(n.attr("xpad"), 0);
        bg.xoffset = leading_int(n.attr("xoffset"), 0);
        bg.yoffset = leading_int(n.attr("yoffset"), 0);
        bg.scale = std::max(1, leading_int(n.attr("scale"), 1));
        static const char* const channels[4] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; ++i)
            bg.color[i] = whole_float(n.attr(channels[i]));
        if (n.has_attr("color_above")) {
            bg.has_color_above = true;
            bg.color_above = read_color(n.attr("color_above"), palette);
        }
        if (n.has_attr("color_below")) {
            bg.has_color_below = true;
            bg.color_below = read_color(n.attr("color_below"), palette);
        }
        const std::string& mode = n.attr("mode").str();
        bg.mode = mode == "GL_MAX" ? GL_MAX : mode == "GL_MIN" ? GL_MIN : GL_FUNC_ADD;
        bg.y1 = whole_int(n.attr("y1"));
        bg.y2 = whole_int(n.attr("y2"));
        bg.foreground = yes(n.attr("foreground"));
        // Blending is on by default: a missing or empty value keeps it, and text other than "yes"
        // or "true" turns it off.
        bg.blend = n.attr("blend").str().empty() || yes(n.attr("blend"));
        bg.tile_upwards = yes(n.attr("tile_upwards"));
        bg.tile_downwards = yes(n.attr("tile_downwards"));
        layers_.push_back(bg);
    }
}

background_ptr background::clone_with_offset(const point& offset) const {
    background_ptr copy(new background(*this));
    copy->offset_ = offset;
    return copy;
}

ksn::node_ptr background::write() const {
    ksn::node_ptr res(new ksn::node("background"));
    set(*res, "top", hex(top_));
    set(*res, "bottom", hex(bottom_));
    set(*res, "width", std::to_string(width_));
    set(*res, "height", std::to_string(height_));
    for (const layer& bg : layers_) {
        ksn::node_ptr n(new ksn::node("layer"));
        set(*n, "image", bg.image);
        // A y2 of 0 is replaced by the image's height at a layer's first draw, so the value
        // written depends on whether this object has been drawn.
        const std::pair<const char*, int> ints[] = {
            {"xscale", bg.xscale}, {"yscale", bg.yscale},   {"xspeed", bg.xspeed},
            {"xpad", bg.xpad},     {"xoffset", bg.xoffset}, {"yoffset", bg.yoffset},
            {"y1", bg.y1},         {"y2", bg.y2},           {"scale", bg.scale}};
        for (const auto& i : ints)
            set(*n, i.first, std::to_string(i.second));
        static const char* const channels[4] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; ++i)
            set(*n, channels[i], decimal_text(bg.color[i]));
        if (bg.has_color_above) set(*n, "color_above", hex(bg.color_above));
        if (bg.has_color_below) set(*n, "color_below", hex(bg.color_below));
        if (bg.foreground) set(*n, "foreground", "true");
        if (bg.tile_upwards) set(*n, "tile_upwards", "true");
        if (bg.tile_downwards) set(*n, "tile_downwards", "true");
        // Kept so that a background saved inside its level reads back the same.
        if (!bg.image_formula.empty()) set(*n, "image_formula", bg.image_formula);
        if (!bg.blend) set(*n, "blend", "false");
        if (bg.mode == GL_MAX) set(*n, "mode", "GL_MAX");
        if (bg.mode == GL_MIN) set(*n, "mode", "GL_MIN");
        res->add_child(n);
    }
    return res;
}

void background::draw(int x, int y, const rect& area, const std::vector<rect>& opaque_areas,
                      int /*rotation*/, int cycle) const {
    // height_ is a level row as it stands; only the offset is doubled.
    const int horizon = height_ + 2 * offset_.y;
    const int sh = graphics::screen_height();
    const int aw = preferences::actual_screen_width();
    if (horizon < y) {
        clear_to(bottom_);
    } else if (horizon > y + sh) {
        clear_to(top_);
    } else {
        // The horizon's row counted from the bottom of the drawn screen.
        const int f = sh + y - horizon;
        // With a screen height of 600, y 100 and the horizon at 400, f is 300: ground fills the
        // lower 300 rows and sky the rest. glScissor rejects a negative height and would keep the
        // previous box, hence the max.
        fill_box(0, f, aw, std::max(0, preferences::actual_screen_height() - f), top_);
        fill_box(0, 0, aw, f, bottom_);
    }
    draw_layers(x, y, area, opaque_areas, cycle);
}

void background::draw_layers(int x, int y, const rect& area, const std::vector<rect>& opaque_areas,
                             int cycle) const {
    draw_areas().clear();
    subtract_opaque_areas(area, opaque_areas, 0);
    for (size_t i = 0; i < layers_.size(); ++i) {
        layer& bg = layers_[i];
        if (bg.foreground) continue;
        for (const rect& a : draw_areas())
            draw_layer(x, y, a, bg, cycle);
        if (batch().empty()) continue;
        if (i + 1 < layers_.size()) {
            // Before its first draw the next layer has no texture to compare, so the batch is
            // drawn now. A batch passed on is drawn with the later layer's settings, which are the
            // same.
            const layer& next = layers_[i + 1];
            // Layers of one texture and one way of drawing share the batch.
            if (next.texture.valid() && bg.texture.valid() &&
                next.texture.get_id() == bg.texture.get_id() && !next.foreground &&
                next.blend == bg.blend && same_color(bg, next)) {
                continue;
            }
        }
        draw_batch(bg);
    }
}

void background::draw_foreground(int x, int y, int /*rotation*/, int cycle) const {
    const rect screen(x, y, graphics::screen_width(), graphics::screen_height());
    for (layer& bg : layers_) {
        if (!bg.foreground) continue;
        draw_layer(x, y, screen, bg, cycle);
        if (batch().empty()) continue;
        // The blend switch stays as it is over the level.
        graphics::blit_queue& q = batch();
        glColor4f(bg.color[0], bg.color[1], bg.color[2], bg.color[3]);
        q.set_texture(bg.texture.get_id());
        q.do_blit();
        q.clear();
        glColor4ub(255, 255, 255, 255);
    }
}

void background::draw_layer(int x, int y, const rect& area, layer& bg, int cycle) const {
    // Fetching here keeps texture work on the main thread, since get() may run on a preload
    // thread. If the texture is invalid, the next draw asks for it again.
    if (!bg.texture.valid()) {
        bg.texture = palette_ == -1 ? graphics::texture::get(bg.image, bg.image_formula)
                                    : graphics::texture::get(bg.image, palette_);
        if (bg.y2 == 0) bg.y2 = bg.texture.height();
        if (!bg.texture.valid()) return;
    }
    const int h = bg.texture.height(), w = bg.texture.width();
    FATAL_CHECK_GT(h, 0);
    FATAL_CHECK_GT(w, 0);
    const int sh = graphics::screen_height();
    const int ay2 = area.y() + area.h();

    // Level row of the band's top. Without offsets and with y at 200, yscale 100 gives 0, fixed to
    // the level; 50 gives 100, so the band moves at half speed; 0 gives 200, the screen's top. The
    // result is cut to 16 bits, the width of the batch's vertices.
    int top = std::int16_t(y + 2 * (offset_.y + bg.yoffset) - (bg.yscale * y / 100));
    int bottom = std::int16_t(top + 2 * (bg.y2 - bg.y1));
    if (!bg.tile_downwards && (bottom <= y || bottom <= area.y())) return;
    if (!bg.tile_upwards && top > ay2) return;

    float vt = bg.texture.translate_coord_y(float(bg.y1) / h);
    float vb = bg.texture.translate_coord_y(float(bg.y2) / h);
    // Here and below, an edge and its texture coordinate move together, so the texture per row
    // stays constant and the next step can work from the current edges. With top 100, bottom 300
    // and the area starting at 150, vt moves a quarter of the way to vb.
    if (top < area.y()) {
        vt += float(area.y() - top) / float(bottom - top) * (vb - vt);
        top = area.y();
    }
    if (bg.tile_upwards && top > area.y()) {
        vt -= float(top - area.y()) / float(bottom - top) * (vb - vt);
        top = area.y();
    } else if (bg.has_color_above && top > area.y()) {
        // fill_box counts from the bottom of the screen: with a screen height of 600, y 100, top
        // 250 and the area starting at 100, the box begins at 450 and is 150 high.
        fill_box(area.x() - x, sh - (top - y), area.w(), top - area.y(), bg.color_above);
    }
    if (bg.tile_downwards && ay2 > bottom) {
        vb += float(ay2 - bottom) / float(bottom - top) * (vb - vt);
        bottom = ay2;
    } else if (bg.has_color_below && ay2 > bottom) {
        fill_box(area.x() - x, sh - (ay2 - y), area.w(), ay2 - bottom, bg.color_below);
    }
    if (ay2 < bottom) {
        vb -= float(bottom - ay2) / float(bottom - top) * (vb - vt);
        bottom = ay2;
    }
    if (top >= bottom || vt > vb) return;

    // Whole repeats are taken off both coordinates, which keeps them small and leaves the span
    // between them unchanged. A vt of 2.25 becomes 0.25, and one of -1.25 becomes 0.75.
    if (vt > 1) {
        const float whole = std::floor(vt);
        vt -= whole;
        vb -= whole;
    } else if (vt < 0) {
        const float span = vb - vt;
        vt = 1 - (-vt - std::floor(-vt));
        vb = vt + span;
    }

    // A negative gap would never let the segments reach the area's right edge.
    const int xpad = std::max(0, bg.xpad);
    // One repetition in level pixels at double size. u starts as a fraction of it, summed from the
    // drift over time (negative, so that a positive xspeed moves right), the camera's share and
    // the area's distance from the screen's left edge.
    const float period = 2.0f * float(w + xpad);
    const int shift = int((x + bg.xoffset) * bg.xscale / 100.0);
    float u = (-float(bg.xspeed) * float(cycle) / 1000.0f + float(shift)) / period +
              float(area.x() - x) / period;
    // Into [0, 1) at once: stepping by 1 never ends for a large drift in floats.
    u -= std::floor(u);
    // Turns a fraction of the period into one of the image: with w 100 and xpad 50, 0.8 becomes
    // 1.2, which lies in the gap after the image.
    if (xpad > 0) u = u * float(w + xpad) / float(w);

    int px = area.x();
    int remaining = area.w();
    while (remaining > 0) {
        // A start inside the gap gives a negative length: u 1.2 with w 100 gives about -40. No
        // quad is added, and the padding of 2 * 50 moves px on by the 60 pixels of gap that
        // remain. Later segments start at u 0.
        const int seg = std::min(int((1 - u) * float(w) * 2), remaining);
        if (seg > 0) {
            append_quad(px, top, px + seg, bottom, bg.texture.translate_coord_x(u),
                        bg.texture.translate_coord_x(u + float(seg) / (2.0f * float(w))), vt, vb);
        }
        remaining = remaining - (seg + 2 * xpad);
        px = px + seg + 2 * xpad;
        u = 0;
    }
}
