// Compiled tiles: while levels are compiled every definition records one copy of its node per
// palette variant and the levels record the zorders they place definitions at; the cells of the
// copies are then packed into 1024x1024 sheets, one zorder's copies to a sheet where they fit,
// and the copies written 64 to a file. Compiled levels name their tiles by three-character ids,
// whose files are loaded on first use.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/surface_palette.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_quads.hpp"
#include "tiles/tile_tables_lock.hpp"

namespace {

const char compiled_id_alphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.!";
const int sheet_side = 1024;
const int sheet_row_cells = 64;
const int sheet_cells = sheet_row_cells * sheet_row_cells;
const int definitions_per_file = 64;
const int largest_compiled_index = 64 * 64 * 64 - 1;

struct compiled_cell_key {
    std::string image;
    // -1 is the plain image.
    int palette;
    int cell;

    bool operator<(const compiled_cell_key& o) const {
        return std::tie(image, palette, cell) < std::tie(o.image, o.palette, o.cell);
    }
};

// All guarded by the tile tables lock. The compile tables belong to the thread that compiles
// levels; the loaded table is also filled by level loader threads reading compiled levels.
struct compiled_tables {
    // The copy of every definition variant; the position is the compiled index.
    std::vector<ksn::node_ptr> definitions;
    // The node each copy was made from.
    std::vector<ksn::const_node_ptr> sources;
    // The cells of each copy, in the order of its "tiles".
    std::vector<std::vector<compiled_cell_key>> copy_cells;
    // The number of each distinct cell met, from 1 on.
    std::map<compiled_cell_key, int> cells;
    // The zorder recorded for a copy, by compiled index.
    std::map<int, int> zorders;
    std::map<std::pair<ksn::const_node_ptr, int>, level_object_ptr> zorder_copies;
    // Loaded compiled definitions by compiled index; null until their file is loaded.
    std::vector<const_level_object_ptr> loaded;
};

compiled_tables& tables() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static compiled_tables& t = *new compiled_tables;
    return t;
}

struct digit_table {
    int digit[256] = {};
    digit_table() {
        for (int i = 0; i < 64; ++i)
            digit[static_cast<unsigned char>(compiled_id_alphabet[i])] = i;
    }
};

const digit_table& digits() {
    static const digit_table t;
    return t;
}

// The variants of a definition: the plain image, then each recognized palette.
std::vector<int> palette_variants(const level_object& obj) {
    std::vector<int> v(1, -1);
    obj.list_palettes(v);
    return v;
}

std::string palette_names(const level_object& obj) {
    std::vector<int> ids;
    obj.list_palettes(ids);
    std::string names;
    for (int id : ids)
        names += (names.empty() ? "" : ",") + graphics::get_palette_name(id);
    return names;
}

std::string sheet_image_name(int sheet) {
    return "tiles-compiled-" + std::to_string(sheet) + ".png";
}

// The image in the layout textures upload (bytes R, G, B, A), through the palette when one is
// given, copied raw as textures copy it. Loaded once per image and palette while sheets are made.
class cell_source {
public:
    const graphics::surface& get(const std::string& image, int palette) {
        graphics::surface& s = images_[std::make_pair(image, palette)];
        if (!s.null()) return s;
        graphics::surface loaded = graphics::surface_cache::get_no_cache(image);
        if (palette >= 0) loaded = graphics::map_palette(loaded, palette);
        s = graphics::convert_to_gl_format(loaded);
        return s;
    }

private:
    std::map<std::pair<std::string, int>, graphics::surface> images_;
};

// Copies the 16x16 cell of the image (cell numbering of the tile definitions) to sheet cell h.
// A cell outside the image leaves the sheet cell transparent.
void copy_cell(const graphics::surface& from, int cell, const graphics::surface& sheet, int h) {
    if (from.null()) return;
    const int n = std::max(from->w, from->h) / 16;
    if (n <= 0 || cell < 0) return;
    const int sx = (cell % n) * 16, sy = (cell / n) * 16;
    const int dx = (h % sheet_row_cells) * 16, dy = (h / sheet_row_cells) * 16;
    for (int row = 0; row < 16; ++row) {
        if (sy + row >= from->h) break;
        const int width = std::min(16, from->w - sx);
        if (width <= 0) break;
        const Uint8* in =
            static_cast<const Uint8*>(from->pixels) + (sy + row) * from->pitch + sx * 4;
        Uint8* out = static_cast<Uint8*>(sheet->pixels) + (dy + row) * sheet->pitch + dx * 4;
        std::copy(in, in + width * 4, out);
    }
}

// One sheet being filled: cells reserved for the zorders placed on it, and the next free cell.
struct sheet {
    graphics::surface pixels;
    int reserved = 0;
    int next = 0;
};

}  // namespace

std::string compiled_tiles_path(const std::string& name) {
    return "data/compiled/tiles/" + name;
}

void level_object::encode_compiled_id(int value, char out[4]) {
    out[0] = out[1] = out[2] = '0';
    out[3] = 0;
    for (int pos = 2; pos >= 0 && value > 0; --pos) {
        out[pos] = compiled_id_alphabet[value % 64];
        value /= 64;
    }
}

int level_object::decode_compiled_id(const char* id) {
    const digit_table& d = digits();
    return d.digit[static_cast<unsigned char>(id[0])] * 4096 +
           d.digit[static_cast<unsigned char>(id[1])] * 64 +
           d.digit[static_cast<unsigned char>(id[2])];
}

void level_object::compile(ksn::const_node_ptr node) {
    compiled_tables& t = tables();
    // The copies keep the source's colour unless the pixels give one; the live definition draws
    // its texture.
    solid_color_.reset();
    tile_index_ = static_cast<int>(t.definitions.size());

    // The pixels of the plain sheet decide for every variant.
    const bool readable = texture_.valid() && texture_.width() >= 16 && texture_.height() >= 16;
    const bool opaque_cells = readable && all_cells_opaque();
    if (opaque_cells) opaque_ = true;
    graphics::color flat;
    const bool flat_cells = readable && uniform_color(flat);
    const bool fitted = readable && fit_draw_area();

    for (int p : palette_variants(*this)) {
        ksn::node_ptr copy = ksn::deep_copy(node);
        copy->erase_attr("palettes");
        if (opaque_cells) copy->set_attr("opaque", ksn::value("yes"));
        if (flat_cells) {
            const graphics::color c = p >= 0 ? graphics::map_palette(flat, p) : flat;
            copy->set_attr("solid_color", ksn::value(graphics::color_transform(c).to_string()));
        }
        if (fitted) {
            copy->set_attr("draw_area", ksn::value(draw_area_.to_string()));
        } else if (readable) {
            // The cells fill the whole area the compiled copy is drawn with.
            copy->erase_attr("draw_area");
        }
        std::vector<compiled_cell_key> keys;
        std::string text;
        for (int cell : tiles_) {
            const compiled_cell_key key{image_, p, cell};
            auto it = t.cells.find(key);
            if (it == t.cells.end())
                it = t.cells.emplace(key, static_cast<int>(t.cells.size()) + 1).first;
            text += (text.empty() ? "+" : "|+") + std::to_string(it->second);
            keys.push_back(key);
        }
        copy->set_attr("image", ksn::value("tiles-compiled.png"));
        copy->set_attr("tiles", ksn::value(text));
        t.definitions.push_back(copy);
        t.sources.push_back(node);
        t.copy_cells.push_back(keys);
    }
}

bool level_object::all_cells_opaque() const {
    return std::all_of(tiles_.begin(), tiles_.end(),
                       [this](int cell) { return cell_fully_opaque(texture_, cell); });
}

// Every cell one and the same flat opaque colour: compiled copies are then drawn as that colour,
// whichever of their cells a position picks.
bool level_object::uniform_color(graphics::color& c) const {
    for (size_t i = 0; i < tiles_.size(); ++i) {
        graphics::color cell_color;
        if (!cell_uniform_color(texture_, tiles_[i], cell_color)) return false;
        if (i > 0 && cell_color != c) return false;
        c = cell_color;
    }
    return true;
}

bool level_object::fit_draw_area() {
    rect area(0, 0, 0, 0);
    for (int cell : tiles_)
        area = rect_union(area, cell_opaque_bounds(texture_, cell));
    draw_area_ = area;
    return area != rect(0, 0, 16, 16);
}

level_object_ptr level_object::record_zorder(int zorder) const {
    tiles::tile_tables_lock lock;
    // Built before levels were compiled: there are no copies to record.
    if (tile_index_ < 0) return level_object_ptr();
    compiled_tables& t = tables();
    const int variants = static_cast<int>(palette_variants(*this).size());
    auto seen = std::find(zorders_.begin(), zorders_.end(), zorder);
    if (seen != zorders_.end()) {
        if (seen == zorders_.begin()) return level_object_ptr();
        return t.zorder_copies[std::make_pair(t.sources[tile_index_], zorder)];
    }
    zorders_.push_back(zorder);
    if (zorders_.size() == 1) {
        for (int i = 0; i < variants; ++i)
            t.zorders[tile_index_ + i] = zorder;
        return level_object_ptr();
    }

    // Copies of their own for this zorder, recognizing the same palettes whatever scope is open.
    ksn::const_node_ptr source = t.sources[tile_index_];
    if (palettes_recognized_ && source->attr("palettes").str().empty()) {
        ksn::node_ptr named = ksn::deep_copy(source);
        named->set_attr("palettes", ksn::value(palette_names(*this)));
        source = named;
    }
    level_object_ptr extra(new level_object(source));
    extra->zorders_.push_back(zorder);
    t.zorder_copies[std::make_pair(t.sources[tile_index_], zorder)] = extra;
    for (int i = 0; i < variants; ++i)
        t.zorders[extra->tile_index_ + i] = zorder;
    return extra;
}

void level_object::write_compiled_index(char out[4]) const {
    FATAL_CHECK(tile_index_ >= 0, "TILE DEFINITION WAS NOT COMPILED: " << id_ << " " << image_);
    if (current_palettes_ == 0) {
        encode_compiled_id(tile_index_, out);
        return;
    }
    int p = 0;
    while (!(current_palettes_ & (1u << p)))
        ++p;
    std::vector<int> ids;
    list_palettes(ids);
    const auto k = std::find(ids.begin(), ids.end(), p);
    FATAL_CHECK(k != ids.end(), "PALETTE NOT FOUND: " << p);
    encode_compiled_id(tile_index_ + 1 + static_cast<int>(k - ids.begin()), out);
}

void level_object::load_compiled(int file) {
    tiles::tile_tables_lock lock;
    const ksn::node_ptr root =
        ksn::parse_ksn_from_file(compiled_tiles_path(std::to_string(file) + ".cfg"));
    compiled_tables& t = tables();
    int k = 0;
    for (auto c = root->begin_children(); c != root->end_children(); ++c, ++k) {
        if (k == definitions_per_file) {
            diagnostics::out() << "COMPILED TILE FILE " << file << " HOLDS MORE THAN "
                               << definitions_per_file << " TILES; THE REST ARE IGNORED\n";
            break;
        }
        const size_t i = size_t(file) * definitions_per_file + k;
        if (i >= t.loaded.size()) t.loaded.resize(i + definitions_per_file);
        t.loaded[i].reset(new level_object(*c));
    }
}

const_level_object_ptr level_object::get_compiled(const char* id) {
    tiles::tile_tables_lock lock;
    compiled_tables& t = tables();
    const size_t index = static_cast<size_t>(decode_compiled_id(id));
    if (index < t.loaded.size() && t.loaded[index]) return t.loaded[index];
    load_compiled(static_cast<int>(index / definitions_per_file));
    FATAL_CHECK(index < t.loaded.size() && t.loaded[index],
                "COULD NOT LOAD COMPILED TILE: " << std::string(id, 3) << " -> " << index);
    return t.loaded[index];
}

bool level_object::write_compiled_sheets() {
    tiles::tile_tables_lock lock;
    compiled_tables& t = tables();

    // Every recorded copy takes as many sheet cells as it has variations.
    std::map<int, int> count;
    for (const auto& z : t.zorders)
        count[z.second] += static_cast<int>(t.copy_cells[z.first].size());

    // Zorders first fit, so that one zorder's tiles are drawn from one texture. A zorder too
    // large for one sheet gets sheets of its own (-1 here), filled copy by copy.
    std::vector<sheet> sheets;
    auto open_sheet = [&sheets]() {
        sheets.push_back(sheet());
        sheets.back().pixels = graphics::create_gl_surface(sheet_side, sheet_side);
        return static_cast<int>(sheets.size()) - 1;
    };
    std::map<int, int> home;
    for (const auto& c : count) {
        if (c.second > sheet_cells) {
            home[c.first] = -1;
            continue;
        }
        int s = 0;
        while (s < static_cast<int>(sheets.size()) && sheets[s].reserved + c.second > sheet_cells)
            ++s;
        if (s == static_cast<int>(sheets.size())) s = open_sheet();
        sheets[s].reserved += c.second;
        home[c.first] = s;
    }
    diagnostics::out() << "NUM_TILES: " << t.zorders.size() << " / " << sheet_cells << "\n";

    bool ok = true;
    cell_source images;
    std::map<int, int> own_sheet;
    for (const auto& z : t.zorders) {
        ksn::node_ptr copy = t.definitions[z.first];
        const std::string& tiles_str = copy->attr("tiles").str();
        FATAL_CHECK_EQ(tiles_str[0], '+');
        const std::vector<compiled_cell_key>& cells = t.copy_cells[z.first];
        const int n = static_cast<int>(cells.size());
        if (n > sheet_cells) {
            diagnostics::out() << "ERROR: TILE " << copy->attr("id").str() << " HAS " << n
                               << " VARIATIONS, MORE THAN A SHEET HOLDS\n";
            ok = false;
            continue;
        }
        int s = home[z.second];
        if (s < 0) {
            auto own = own_sheet.find(z.second);
            if (own == own_sheet.end() || sheets[own->second].next + n > sheet_cells)
                own = own_sheet.insert_or_assign(z.second, open_sheet()).first;
            s = own->second;
        }
        sheet& into = sheets[s];
        std::string text;
        for (const compiled_cell_key& key : cells) {
            const int m = t.cells[key];
            const int h = into.next++;
            copy_cell(images.get(key.image, key.palette), key.cell, into.pixels, h);
            diagnostics::out() << "MAPPING: " << (m % sheet_row_cells) * 16 << ", "
                               << (m / sheet_row_cells) * 16 << " -> " << (h % sheet_row_cells) * 16
                               << ", " << (h / sheet_row_cells) * 16 << " / " << s << "\n";
            text += (text.empty() ? "+" : "|+") + std::to_string(h);
        }
        copy->set_attr("tiles", ksn::value(text));
        copy->set_attr("image", ksn::value(sheet_image_name(s)));
    }

    for (size_t s = 0; s < sheets.size(); ++s) {
        graphics::set_alpha_for_transparent_colors(sheets[s].pixels);
        const std::string path = "images/" + sheet_image_name(static_cast<int>(s));
        if (graphics::save_png(path, sheets[s].pixels.get(), 5) != 0) {
            diagnostics::out() << "ERROR: COULD NOT WRITE TILE SHEET " << path << "\n";
            ok = false;
        }
    }
    return ok;
}

bool level_object::write_compiled() {
    tiles::tile_tables_lock lock;
    bool ok = write_compiled_sheets();
    compiled_tables& t = tables();
    std::error_code ec;
    std::filesystem::create_directories(compiled_tiles_path(""), ec);
    for (size_t n = 0; n <= t.definitions.size() / definitions_per_file; ++n) {
        ksn::node_ptr file(new ksn::node("tiles"));
        for (size_t i = n * definitions_per_file;
             i < std::min(t.definitions.size(), (n + 1) * definitions_per_file); ++i)
            file->add_child(ksn::deep_copy(t.definitions[i]));
        std::string text;
        ksn::write(file, text);
        const std::string path = compiled_tiles_path(std::to_string(n) + ".cfg");
        if (!sys::write_file(path, text)) {
            diagnostics::out() << "ERROR: COULD NOT WRITE COMPILED TILES " << path << "\n";
            ok = false;
        }
    }
    if (t.definitions.size() > size_t(largest_compiled_index) + 1) {
        diagnostics::out() << "ERROR: " << t.definitions.size()
                           << " COMPILED TILES, MORE THAN THREE-CHARACTER IDS NAME\n";
        ok = false;
    }
    return ok;
}
