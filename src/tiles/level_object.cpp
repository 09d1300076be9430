/*
 * Turns a tile definition node into a 32x32 kind of tile: sheet cells, a 1024-entry solidity grid,
 * surface values and palettes. The constructor reads these in one pass; set_palette later swaps
 * the texture when a new mask reaches the definition. Shared tables hold the scope's palettes, the
 * definitions that follow palette changes and the lookup by id. One thread may take the tile
 * tables lock again while holding it, as when it builds a definition inside a palette scope, so
 * that lock has to be recursive. A definition must be registered before build_tile reads a placed
 * tile naming it.
 */
#include "tiles/level_object.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

#include <boost/weak_ptr.hpp>

#include "foundation/asserts.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/surface_palette.hpp"
#include "tiles/tile_tables_lock.hpp"

// Scattered without pattern; the first sixteen entries of each are fixed by the tile sets.
const int column_variation_table[256] = {
    31, 29, 62, 59, 14, 2,  64, 50, 17, 74, 72, 47, 69, 92, 89, 79, 16, 15, 35, 98, 88, 87, 28, 69,
    4,  84, 58, 26, 72, 95, 71, 64, 45, 93, 46, 87, 65, 14, 27, 74, 54, 73, 43, 38, 15, 7,  20, 13,
    41, 90, 41, 93, 25, 42, 76, 98, 41, 34, 71, 78, 19, 16, 89, 55, 10, 44, 53, 16, 19, 80, 62, 63,
    88, 0,  87, 81, 33, 55, 6,  38, 63, 49, 0,  33, 43, 74, 54, 21, 79, 51, 76, 23, 56, 93, 28, 23,
    42, 96, 47, 37, 17, 73, 7,  62, 97, 90, 90, 67, 6,  2,  82, 94, 20, 84, 4,  86, 96, 23, 82, 93,
    21, 24, 16, 6,  68, 39, 44, 98, 38, 31, 69, 80, 38, 96, 24, 52, 40, 84, 82, 53, 3,  88, 26, 60,
    11, 58, 10, 18, 24, 49, 89, 89, 60, 49, 86, 91, 79, 26, 72, 21, 36, 18, 10, 94, 75, 91, 1,  27,
    55, 27, 59, 67, 1,  51, 21, 62, 36, 24, 46, 95, 43, 4,  32, 96, 90, 98, 48, 75, 98, 89, 83, 98,
    60, 42, 5,  42, 59, 54, 86, 13, 18, 67, 97, 6,  81, 9,  67, 86, 1,  59, 79, 69, 13, 19, 66, 95,
    6,  37, 73, 68, 22, 55, 66, 10, 80, 34, 3,  91, 59, 89, 20, 89, 31, 9,  59, 16, 39, 50, 72, 3,
    88, 17, 52, 87, 28, 53, 20, 42, 35, 12, 16, 40, 13, 22, 7,  25,
};

const int row_variation_table[256] = {
    91, 80, 42, 50, 40, 7,  82, 67, 81, 3,  54, 31, 74, 49, 30, 98, 98, 93, 13, 14, 60, 81, 90, 69,
    36, 64, 78, 47, 72, 43, 45, 33, 53, 72, 29, 13, 19, 44, 8,  7,  49, 57, 95, 94, 51, 98, 40, 84,
    81, 30, 98, 34, 15, 39, 93, 80, 39, 91, 95, 15, 97, 25, 48, 52, 88, 96, 99, 91, 34, 21, 29, 25,
    37, 72, 50, 83, 74, 26, 1,  98, 62, 73, 91, 12, 64, 86, 40, 88, 48, 35, 97, 51, 31, 69, 74, 80,
    42, 16, 93, 78, 22, 26, 64, 38, 82, 4,  89, 89, 36, 81, 86, 5,  4,  43, 59, 69, 56, 3,  19, 25,
    98, 14, 84, 88, 36, 11, 96, 90, 12, 55, 90, 55, 5,  68, 28, 10, 97, 98, 97, 16, 45, 17, 70, 64,
    65, 6,  8,  77, 68, 66, 6,  1,  21, 73, 63, 82, 9,  84, 37, 18, 17, 77, 16, 75, 70, 34, 1,  1,
    16, 51, 37, 66, 29, 61, 30, 11, 17, 18, 63, 35, 3,  49, 48, 66, 73, 20, 41, 48, 79, 33, 49, 90,
    87, 39, 20, 78, 65, 31, 80, 16, 8,  35, 3,  83, 98, 5,  71, 12, 17, 78, 96, 43, 64, 18, 49, 96,
    24, 34, 64, 41, 8,  48, 94, 26, 81, 48, 67, 79, 20, 34, 75, 89, 52, 82, 23, 29, 34, 70, 83, 69,
    85, 53, 25, 90, 16, 43, 66, 68, 25, 45, 29, 43, 3,  56, 1,  93,
};

namespace {

// All guarded by the tile tables lock.
struct definition_tables {
    // The palettes of the innermost open palette scope.
    unsigned scope_mask = 0;
    // A definition enters itself in its constructor and its destructor takes it out again; the set
    // owns nothing.
    std::set<level_object*> palette_users;
    // Registering an id again replaces the earlier entry. An entry outlives its definition and
    // then locks to null.
    std::map<std::string, boost::weak_ptr<const level_object>> by_id;
};

definition_tables& tables() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static definition_tables& t = *new definition_tables;
    return t;
}

// Leading blanks and a sign allowed, reading stops at the first non-digit; absent or empty gives
// the default.
int read_int(const ksn::value& v, int default_value) {
    if (v.str().empty()) return default_value;
    return static_cast<int>(std::strtol(v.str().c_str(), nullptr, 10));
}

// Just these two spellings count as true; "1" or "Yes" is false.
bool read_bool(const ksn::value& v) {
    return v.str() == "yes" || v.str() == "true";
}

// Palette ids AND 31 as bits; names refused by the palette registry set nothing.
unsigned palette_mask(const std::string& names) {
    unsigned mask = 0;
    for (const std::string& name : util::split(names)) {
        const int id = graphics::get_palette_id(name);
        // Ids 32 apart share a bit: ids 2 and 33 give 4 | 2 = 6. Negative ids are dropped first
        // because -1 & 31 would set bit 31.
        if (id >= 0) mask |= 1u << (id & 31);
    }
    return mask;
}

// The solid pixels of a slope, without passthrough and with it (the slope line alone).
struct slope_shape {
    const char* name;
    bool (*solid)(int x, int y);
    bool (*line)(int x, int y);
};

// y grows downwards, so y >= f(x) fills below the line and y <= f(x) above it. The quarter slopes
// move one row every two columns through integer division: the upper one runs from row 0 to 15 and
// the lower one from 16 to 31, so an upper tile with a lower one to its right makes one even slope
// over 64 pixels. The reverse pair runs 31 to 16 and 15 to 0, with the lower tile on the left.
const slope_shape slope_shapes[] = {
    {"diagonal", [](int x, int y) { return y >= x; }, [](int x, int y) { return y == x; }},
    {"reverse_diagonal", [](int x, int y) { return y >= 31 - x; },
     [](int x, int y) { return y == 31 - x; }},
    {"upward_diagonal", [](int x, int y) { return y <= x; }, [](int x, int y) { return y == x; }},
    {"upward_reverse_diagonal", [](int x, int y) { return y <= 31 - x; },
     [](int x, int y) { return y == 31 - x; }},
    {"quarter_diagonal_lower", [](int x, int y) { return y >= 16 + x / 2; },
     [](int x, int y) { return y == 16 + x / 2; }},
    {"quarter_diagonal_upper", [](int x, int y) { return y >= x / 2; },
     [](int x, int y) { return y == x / 2; }},
    {"reverse_quarter_diagonal_lower", [](int x, int y) { return y >= 31 - x / 2; },
     [](int x, int y) { return y == 31 - x / 2; }},
    {"reverse_quarter_diagonal_upper", [](int x, int y) { return y >= 15 - x / 2; },
     [](int x, int y) { return y == 15 - x / 2; }},
};

bool contains(const std::vector<std::string>& v, const char* s) {
    for (const std::string& item : v) {
        if (item == s) return true;
    }
    return false;
}

}  // namespace

// lock_ is a member, so it is taken before this body runs and released after the destructor's
// body; both changes of scope_mask happen under it.
level_object::palette_scope::palette_scope(const std::string& palettes) {
    definition_tables& t = tables();
    saved_ = t.scope_mask;
    // An empty text clears the mask and does not keep the outer one, so a nested scope can switch
    // palettes off.
    t.scope_mask = palettes.empty() ? 0 : palette_mask(palettes);
}

level_object::palette_scope::~palette_scope() {
    tables().scope_mask = saved_;
}

// texture_ is fetched through image_, so image_ must stay declared ahead of it. In the body,
// read_tiles needs the texture's size, and read_solidity needs all_solid_ and passthrough_.
level_object::level_object(ksn::const_node_ptr node)
    : id_(node->attr("id").str()),
      image_(node->attr("image").str()),
      texture_(image_.empty() ? graphics::texture() : graphics::texture::get(image_)),
      all_solid_(node->attr("solid").str() == "yes"),
      passthrough_(read_bool(node->attr("passthrough"))),
      flip_(read_bool(node->attr("flip"))),
      damage_(read_int(node->attr("damage"), 0)),
      friction_(read_int(node->attr("friction"), 100)),
      traction_(read_int(node->attr("traction"), 100)),
      opaque_(read_bool(node->attr("opaque"))),
      draw_area_(0, 0, 16, 16),
      tile_index_(-1),
      palettes_recognized_(0),
      current_palettes_(0) {
    tiles::tile_tables_lock lock;
    // The scope's mask is the default; a palettes attribute replaces it and is not added to it.
    // The mask is final before the insertion below, because the destructor decides by it whether
    // there is an entry to remove.
    palettes_recognized_ = tables().scope_mask;
    if (node->has_attr("palettes"))
        palettes_recognized_ = palette_mask(node->attr("palettes").str());
    if (palettes_recognized_) tables().palette_users.insert(this);

    if (node->has_attr("solid_color")) {
        const graphics::color c(node->attr("solid_color").str());
        // Compared with what 16-bit textures show.
        solid_color_.reset(preferences::use_16bpp_textures()
                               ? new graphics::color(graphics::map_color_to_16bpp(c.rgba()))
                               : new graphics::color(c));
    }
    if (node->has_attr("draw_area")) draw_area_ = rect(node->attr("draw_area").str());
    read_tiles(node->attr("tiles").str());
    read_solidity(node);
    if (level_compilation_mode) compile(node);
}

level_object::~level_object() {
    if (!palettes_recognized_) return;
    tiles::tile_tables_lock lock;
    tables().palette_users.erase(this);
}

// Each item between bars is one variation. A plain item is read in a base equal to the number of
// 16-pixel cells along the sheet's longer side, at most 32, so its digits are row and column: on a
// 256-pixel sheet "1a" is 1 * 16 + 10 = 26, on a 512-pixel one 1 * 32 + 10 = 42. An item starting
// with + is a decimal cell number, so "+26" is cell 26 on either sheet.
void level_object::read_tiles(const std::string& text) {
    int base = -1;
    for (const std::string& item : util::split(text, '|')) {
        if (item[0] == '+') {
            tiles_.push_back(static_cast<int>(std::strtol(item.c_str() + 1, nullptr, 10)));
            continue;
        }
        // Worked out at the first plain item, so a list of + items alone never runs the size
        // check.
        if (base < 0) {
            const int width = std::max(texture_.width(), texture_.height());
            FATAL_CHECK(width % 16 == 0,
                        "width%16 == 0: the sheet " << image_ << " is " << width << " pixels");
            // The result can be 0 or 1, which must not reach strtol: with 0 it picks a base from
            // the prefix, and 1 is not a valid base.
            base = std::min(width / 16, 32);
        }
        // A sheet of one cell, or none that could be read, has no other cell to name.
        tiles_.push_back(base < 2 ? 0 : static_cast<int>(std::strtol(item.c_str(), nullptr, base)));
    }
    // cell_for takes a remainder by the size of this list, so it may not stay empty.
    if (tiles_.empty()) tiles_.push_back(0);
}

// The order matters: the map comes first, a full or flat shape then overwrites it, and slopes,
// heights and rectangles add pixels without clearing any. When none of them applies, solid_ stays
// empty and is_solid answers false everywhere.
void level_object::read_solidity(ksn::const_node_ptr node) {
    if (node->has_attr("solid_map")) add_solid_map(node->attr("solid_map").str());

    const std::vector<std::string> shapes = util::split(node->attr("solid").str());
    if (all_solid_ || contains(shapes, "flat")) {
        if (passthrough_) {
            make_solid_room();
            for (int x = 0; x < 32; ++x) {
                for (int y = 0; y < 32; ++y)
                    solid_[y * 32 + x] = (y == 0);
            }
            // Only the top row is solid now, so the definition must no longer report itself as
            // fully solid.
            all_solid_ = false;
        } else {
            solid_.assign(1024, true);
        }
    }

    for (const slope_shape& shape : slope_shapes) {
        if (!contains(shapes, shape.name)) continue;
        make_solid_room();
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (passthrough_ ? shape.line(x, y) : shape.solid(x, y)) set_solid(x, y);
            }
        }
    }

    if (node->has_attr("solid_heights")) {
        // The heights are spread evenly over the 32 columns and count from the bottom. With the
        // two heights 8 and 16, columns 0 to 15 use entry 0 and are solid from row 24 down;
        // columns 16 to 31 use entry 1 and are solid from row 16 down.
        const std::vector<std::string> heights = util::split(node->attr("solid_heights").str());
        make_solid_room();
        const int n = static_cast<int>(heights.size());
        for (int x = 0; x < 32 && n > 0; ++x) {
            // The cut to 32 keeps the first row from going below 0. A zero or negative height adds
            // nothing to its column.
            const int h = std::min(
                32, static_cast<int>(std::strtol(heights[(n * x) / 32].c_str(), nullptr, 10)));
            for (int y = 32 - h; y < 32; ++y)
                set_solid(x, y);
        }
    }

    for (auto it = node->begin_child("rect"); it != node->end_child("rect"); ++it) {
        const ksn::node& r = *it->second;
        if (solid_.empty()) make_solid_room();
        const int rx = read_int(r.attr("x"), 0), ry = read_int(r.attr("y"), 0);
        const int rw = read_int(r.attr("w"), 0), rh = read_int(r.attr("h"), 0);
        // A negative size is an empty rectangle.
        for (int y = std::max(ry, 0); y < 32 && y - ry < rh; ++y) {
            // Parts outside the tile are cut off: x = -4 with w = 10 covers columns 0 to 5.
            // Comparing x - rx with the width avoids the sum rx + rw, which a very large width
            // could overflow.
            for (int x = std::max(rx, 0); x < 32 && x - rx < rw; ++x)
                set_solid(x, y);
        }
    }
}

void level_object::add_solid_map(const std::string& image) {
    // Done before the image is looked at, so an image that cannot be loaded still leaves a
    // full-sized grid.
    make_solid_room();
    const graphics::surface loaded = graphics::surface_cache::get(image);
    if (loaded.null()) return;
    const graphics::surface s = graphics::convert_surface_to_gl_format(loaded);
    if (s.null()) return;
    if (SDL_MUSTLOCK(s.get())) SDL_LockSurface(s.get());
    // Consecutive 32-bit pixels, row after row with no gap: a 32-pixel wide image maps row for row.
    const std::uint32_t* pixels = static_cast<const std::uint32_t*>(s->pixels);
    // Pixels past the first 1024 are ignored; a smaller image leaves the remaining entries as they
    // were.
    const int count = std::min(s->w * s->h, 1024);
    for (int k = 0; k < count; ++k) {
        // Alpha sits in the top byte: 64 of 255 is still open, 65 is solid.
        if ((pixels[k] & graphics::gl_alpha_mask) >> 24 > 64) solid_[k] = true;
    }
    if (SDL_MUSTLOCK(s.get())) SDL_UnlockSurface(s.get());
}

bool level_object::is_solid(int x, int y) const {
    if (solid_.empty() || x < 0 || y < 0 || x >= 32 || y >= 32) return false;
    return solid_[y * 32 + x];
}

int level_object::cell_for(int x, int y) const {
    if (tiles_.size() == 1) return tiles_[0];
    // The mask keeps negative positions inside the tables: x = -32 gives -1 & 255 = 255. The
    // scatter repeats after 256 tiles, or 8192 pixels.
    const int cx = (x / 32) & 255;
    const int cy = (y / 32) & 255;
    // The choice depends on position alone, so a place shows the same cell at each draw. At x =
    // 64, y = 32, column 2 gives 62 and row 1 gives 80; with three variations 142 % 3 = 1 picks
    // the second.
    const int s = column_variation_table[cx] + row_variation_table[cy];
    return tiles_[s % tiles_.size()];
}

void level_object::set_palette(unsigned mask) {
    const unsigned m = mask & palettes_recognized_;
    // Masks that differ only in palettes this definition does not recognize end here, without a
    // texture lookup.
    if (m == current_palettes_) return;
    current_palettes_ = m;
    if (image_.empty()) return;
    // When several recognized palettes are set, the lowest id wins: mask 12 has bits 2 and 3 and
    // selects palette 2.
    int lowest = 0;
    while (m && !(m & (1u << lowest)))
        ++lowest;
    texture_ = m ? graphics::texture::get(image_, lowest) : graphics::texture::get(image_);
}

void level_object::set_current_palette(unsigned mask) {
    // Held for the whole walk, so no other thread can add or remove a definition meanwhile.
    // set_palette does not touch the set, which keeps the iteration valid.
    tiles::tile_tables_lock lock;
    for (level_object* obj : tables().palette_users)
        obj->set_palette(mask);
}

void level_object::list_palettes(std::vector<int>& out) const {
    for (int p = 0; p < 32; ++p) {
        if (palettes_recognized_ & (1u << p)) out.push_back(p);
    }
}

void level_object::register_by_id(const const_level_object_ptr& obj) {
    if (!obj || obj->id().empty()) return;
    tiles::tile_tables_lock lock;
    tables().by_id[obj->id()] = obj;
}

const_level_object_ptr level_object::get_by_id(const std::string& id) {
    tiles::tile_tables_lock lock;
    auto it = tables().by_id.find(id);
    return it == tables().by_id.end() ? const_level_object_ptr() : it->second.lock();
}

level_tile level_object::build_tile(ksn::const_node_ptr node) {
    level_tile t;
    t.x = read_int(node->attr("x"), 0);
    t.y = read_int(node->attr("y"), 0);
    t.zorder = read_int(node->attr("zorder"), 0);
    // The layer the node places the tile in.
    t.base_zorder = t.zorder;
    // Looked up once, here: registering another definition under the id later does not change
    // tiles already built.
    t.object = get_by_id(node->attr("tile").str());
    t.face_right = read_bool(node->attr("face_right"));
    return t;
}
