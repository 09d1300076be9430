// Tile definitions: one kind of 32x32 level tile cut from 16x16 cells of a tile sheet drawn at
// double size, with per-pixel solidity, surface values and palettes; and placed tiles.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/texture.hpp"
#include "tiles/tile_tables_lock.hpp"

class level_object;
struct tile_vertex;
namespace graphics {
class blit_queue;
}
typedef boost::shared_ptr<level_object> level_object_ptr;
typedef boost::shared_ptr<const level_object> const_level_object_ptr;

// A definition at a level position. Pixel (dx, dy) of the tile reads definition pixel (dx, dy)
// when face_right is set and (31 - dx, dy) when it is clear; drawing mirrors the other way round.
struct level_tile {
    int x = 0;
    int y = 0;
    // The layer of the tile map that produced the tile, whatever layer it is drawn on.
    int base_zorder = 0;
    int zorder = 0;
    const_level_object_ptr object;
    bool face_right = false;
    bool draw_disabled = false;
};

// The two fixed tables of 256 values that scatter variations over positions.
extern const int column_variation_table[256];
extern const int row_variation_table[256];

class level_object {
public:
    // Every definition built while a scope lives recognizes the scope's palettes unless it names
    // its own. Scopes nest; each holds the tile tables lock for its whole life, so a scope and
    // the definitions built in it belong to one thread at a time.
    class palette_scope {
    public:
        explicit palette_scope(const std::string& palettes);
        ~palette_scope();
        palette_scope(const palette_scope&) = delete;
        palette_scope& operator=(const palette_scope&) = delete;

    private:
        tiles::tile_tables_lock lock_;
        unsigned saved_;
    };

    static int tile_width() { return 32; }
    static int tile_height() { return 32; }

    // Reads a placed "tile" node; the definition is the one registered under its "tile" text, or
    // null.
    static level_tile build_tile(ksn::const_node_ptr node);
    // Makes the definition the one placed "tile" nodes naming its id refer to. The table does
    // not keep the definition alive.
    static void register_by_id(const const_level_object_ptr& obj);
    // The registered definition of an id, or null.
    static const_level_object_ptr get_by_id(const std::string& id);

    // Applies a palette mask to every definition that recognizes any palette.
    static void set_current_palette(unsigned mask);

    // The tile's quad into room for four corners; 4, or 0 when nothing is drawn (defined with
    // the tile quads). tile.object must be set.
    static int queue_draw(tile_vertex* out, const level_tile& tile);
    // The tile's quad appended to the queue, which takes the tile's sheet texture.
    static void queue_draw_from_tilesheet(graphics::blit_queue& queue, const level_tile& tile);

    // Compiled tiles (defined with them). Three characters of a 64-digit alphabet, most
    // significant first; values beyond 262143 lose their high digits, below 1 give "000".
    static void encode_compiled_id(int value, char out[4]);
    // Characters outside the alphabet count as 0.
    static int decode_compiled_id(const char* id);
    // The definition of a compiled id, loading its compiled tile file on first use; an id that
    // file does not provide stops the program.
    static const_level_object_ptr get_compiled(const char* id);
    static void load_compiled(int file);
    // Writes the compiled sheets, then the compiled tile files; false when any of them could not
    // be written (each failure is reported). Called once, after every level was recorded.
    static bool write_compiled();
    static bool write_compiled_sheets();

    // The compiled id of this definition shown with its current palette.
    void write_compiled_index(char out[4]) const;
    // Records that a placed tile uses the definition at a zorder, while levels are compiled.
    // Null when the definition's own copies serve the zorder, else the definition made for it.
    level_object_ptr record_zorder(int zorder) const;

    explicit level_object(ksn::const_node_ptr node);
    ~level_object();
    level_object(const level_object&) = delete;
    level_object& operator=(const level_object&) = delete;

    // False outside 0..31 on either axis and for a definition without solidity.
    bool is_solid(int x, int y) const;
    // The sheet cell drawn for a placed tile at level pixel (x, y).
    int cell_for(int x, int y) const;

    void set_palette(unsigned mask);
    // Appends the recognized palette ids, lowest first.
    void list_palettes(std::vector<int>& out) const;

    const std::string& id() const { return id_; }
    const std::string& image() const { return image_; }
    // The sheet through the current palette.
    const graphics::texture& texture() const { return texture_; }
    const std::vector<int>& tiles() const { return tiles_; }
    const std::vector<bool>& solid() const { return solid_; }
    bool all_solid() const { return all_solid_; }
    bool passthrough() const { return passthrough_; }
    bool flip() const { return flip_; }
    int damage() const { return damage_; }
    int friction() const { return friction_; }
    int traction() const { return traction_; }
    bool opaque() const { return opaque_; }
    const rect& draw_area() const { return draw_area_; }
    const graphics::const_color_ptr& solid_color() const { return solid_color_; }
    int tile_index() const { return tile_index_; }
    const std::vector<int>& zorders() const { return zorders_; }
    unsigned palettes_recognized() const { return palettes_recognized_; }
    unsigned current_palettes() const { return current_palettes_; }

private:
    void read_tiles(const std::string& text);
    void read_solidity(ksn::const_node_ptr node);
    void add_solid_map(const std::string& image);
    void set_solid(int x, int y) { solid_[y * 32 + x] = true; }
    void make_solid_room() { solid_.resize(1024); }
    // The compile steps of the constructor.
    void compile(ksn::const_node_ptr node);
    bool all_cells_opaque() const;
    bool uniform_color(graphics::color& c) const;
    bool fit_draw_area();

    std::string id_;
    std::string image_;
    graphics::texture texture_;
    // Sheet cells of the variations; never empty.
    std::vector<int> tiles_;
    // Empty, or 1024 entries: pixel (x, y) at y*32 + x, y downwards.
    std::vector<bool> solid_;
    bool all_solid_;
    bool passthrough_;
    // Tile building inverts the orientation of tiles placed with this definition.
    bool flip_;
    int damage_;
    int friction_;
    int traction_;
    bool opaque_;
    // The drawn part of each 16x16 cell, in cell pixels.
    rect draw_area_;
    graphics::const_color_ptr solid_color_;
    // The first compiled index of the definition's copies while levels are compiled; -1
    // otherwise.
    int tile_index_;
    // Compile bookkeeping of the zorders the definition was placed at, in first-use order.
    mutable std::vector<int> zorders_;
    // Bit p stands for palette id p.
    unsigned palettes_recognized_;
    // The recognized part of the last mask applied; 0 is the plain image.
    unsigned current_palettes_;
};

// "data/compiled/tiles/" followed by the name.
std::string compiled_tiles_path(const std::string& name);
