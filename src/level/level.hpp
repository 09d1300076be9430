// The model of one playable level: its settings, placed tiles and tile maps, pixel solidity,
// characters and players, groups, portals, sub-levels, water and level variables; the current
// level; and the level as formulas see it.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_fwd.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/color_utils.hpp"
#include "gui/gui_algorithm.hpp"
#include "level/level_entity.hpp"
#include "level/level_movement_script.hpp"
#include "level/level_solid_grid.hpp"
#include "level/level_speech_dialog.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"
#include "tiles/tile_quads.hpp"

class background;
class water;

class level;
typedef boost::intrusive_ptr<level> level_ptr;
typedef boost::intrusive_ptr<const level> const_level_ptr;

// A transient dialog that never finishes can be added every cycle: the level's stack of speech
// dialogs holds at most this many.
const int max_speech_dialogs = 64;
// Scripts begun and never ended stack up the same way: at most this many run at once.
const int max_movement_scripts = 64;

class level : public game_logic::formula_callable {
public:
    struct portal {
        rect area;
        std::string level_dest;
        // The label of the object the player arrives at.
        std::string dest_label;
        // "left" or "right" for the edge portals.
        std::string dest_str;
        point dest;
        bool dest_starting_pos = false;
        // Taken on contact, without the player asking.
        bool automatic = false;
        std::string transition;
        bool saved_game = false;
    };

    // A solid area of the level file that is not a tile.
    struct solid_rect {
        rect r;
        int friction = 100;
        int traction = 100;
        int damage = 0;
    };

    // Another level placed into this one at an offset.
    struct sub_level_data {
        level_ptr lvl;
        int xbase = 0, ybase = 0;
        int xoffset = 0, yoffset = 0;
        bool active = false;
        std::vector<level_entity_ptr> objects;
    };

    // The current level; a fatal error when there is none.
    static level& current();
    // False until a level is made current (a utility runs without one).
    static bool has_current();

    // An empty level named id.
    explicit level(const std::string& id = "");
    // Selects the constructor that reads the level file (level_construction.cpp).
    struct from_file {};
    // Builds the level from the document of level_cfg (a level file name, a package level id,
    // "save.cfg" or "autosave.cfg"); the game objects wait for finish_loading.
    level(const std::string& level_cfg, from_file);
    ~level();
    level& operator=(const level&) = delete;
    // A level constructed on a preload thread takes its HUD and reads its variables here, on the
    // main thread: the HUD is shared with the level being played and starts anew when a level
    // takes it, and a variable naming a serialized object is resolved by whichever level next
    // finishes loading. load_level calls it; nothing happens for a level built on the main thread.
    void read_deferred();

    // The level as a new "level" element of its file format (level_writing.cpp). Sorts the placed
    // tiles in place; every character is registered with the serialization scope it opens.
    ksn::node_ptr write();

    // Makes this level the current one and fits the screen to the size it asks for.
    void set_as_current_level();
    // The second loading phase, on the main thread, once per constructed level
    // (level_sub_levels.cpp): cuts segments, creates the characters, starts the controls and
    // reads the neighbouring levels ahead.
    void finish_loading();

    // Sub-levels (level_sub_levels.cpp); a name that is not among them is fatal. Places the
    // sub-level's base point at (x, y); with add_objects, copies of its characters join the
    // level (earlier copies of an active sub-level leave it first).
    void add_sub_level(const std::string& name, int x, int y, bool add_objects);
    // Copies that are being processed this cycle stay in the level.
    void remove_sub_level(const std::string& name);
    // Moves characters, boundaries, active sub-levels and the camera by whole pixels; the
    // level's own tiles and solidity stay.
    void shift_level_position(int xshift, int yshift);

    // Formula view.
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;
    void set_value(const std::string& key, const variant& value) override;

    const std::string& id() const { return id_; }
    // Save As in the editor: the level is written, and its neighbours pointed, under the new id.
    void set_id(const std::string& id) { id_ = id; }
    int cycle() const { return cycle_; }
    const rect& boundaries() const { return boundaries_; }
    void set_boundaries(const rect& r) { boundaries_ = r; }
    bool in_editor() const { return editor_; }
    void set_editor(bool editor = true) { editor_ = editor; }
    int zoom_level() const { return zoom_level_; }
    const std::shared_ptr<point>& lock_screen() const { return lock_screen_; }
    const std::vector<level_entity_ptr>& focus_override() const { return focus_override_; }
    void set_resolution(int x_resolution, int y_resolution) {
        x_resolution_ = x_resolution;
        y_resolution_ = y_resolution;
    }
    int x_resolution() const { return x_resolution_; }
    int y_resolution() const { return y_resolution_; }
    unsigned palettes_used() const { return palettes_used_; }
    const std::set<int>& layers() const { return layers_; }
    std::map<std::string, sub_level_data>& sub_levels() { return sub_levels_; }

    const std::string& previous_level() const { return left_portal_.level_dest; }
    const std::string& next_level() const { return right_portal_.level_dest; }
    // The difficulty of the player last made local or added; 0 without one.
    int current_difficulty() const;

    // Water.
    bool is_underwater(const rect& r, rect* area_rect = nullptr, variant* obj = nullptr) const;
    water& get_or_create_water();
    const std::shared_ptr<water>& get_water() const { return water_; }

    // Solidity, in level pixels. The outputs may be null and are written only on a hit.
    static void set_solid_pixel(level_solid_grid& grid, int x, int y, int friction, int traction,
                                int damage, bool set);
    static bool test_solid_pixel(const level_solid_grid& grid, int x, int y, int* friction,
                                 int* traction, int* damage) {
        const level_solid_grid::cell* c = grid.find(solid_cell_of(x), solid_cell_of(y));
        if (!c) return false;
        if (!c->all_solid && !c->bits.test(solid_pixel_in_cell(x) + 32 * solid_pixel_in_cell(y))) {
            return false;
        }
        if (friction) *friction = c->friction;
        if (traction) *traction = c->traction;
        if (damage) *damage = c->damage;
        return true;
    }
    void add_solid(int x, int y, int friction, int traction, int damage);
    void add_standable(int x, int y, int friction, int traction, int damage);
    // x2 and y2 exclusive.
    void add_solid_rect(int x1, int y1, int x2, int y2, int friction, int traction, int damage);
    void set_solid_area(const rect& r, bool solid);
    bool solid(int x, int y, int* friction = nullptr, int* traction = nullptr,
               int* damage = nullptr) const {
        return test_solid_pixel(solid_, x, y, friction, traction, damage);
    }
    // Solid, or standable without being solid.
    bool standable(int x, int y, int* friction = nullptr, int* traction = nullptr,
                   int* damage = nullptr) const;
    bool solid_in_rect(const rect& r, int* friction = nullptr, int* traction = nullptr,
                       int* damage = nullptr) const;
    bool standable_in_rect(const rect& r, int* friction = nullptr, int* traction = nullptr,
                           int* damage = nullptr) const;
    // Whether any solid cell, even an empty one, exists under the rectangle: a cheap pre-test.
    bool may_be_solid_in_rect(const rect& r) const;
    // Points relative to the entity, mirrored when it faces left.
    bool solid_at_points(const level_entity& e, const std::vector<point>& points,
                         int* friction = nullptr, int* traction = nullptr,
                         int* damage = nullptr) const;
    void add_tile_solid(const level_tile& t);
    // The level's own solidity with every active sub-level merged in.
    void rebuild_merged_solidity();
    // Cell coordinates of the solid cells connected to the pixel's cell by their edges.
    std::vector<point> get_solid_contiguous_region(int x, int y) const;
    const level_tile* tile_at(int x, int y) const;
    int widest_tile() const { return widest_tile_; }
    int highest_tile() const { return highest_tile_; }
    const level_solid_grid& solid_grid() const { return solid_; }
    const level_solid_grid& standable_grid() const { return standable_; }
    std::vector<level_tile>& tiles() { return tiles_; }

    // Characters.
    void add_character(const level_entity_ptr& c);
    void load_character(ksn::const_node_ptr node);
    void add_player(const level_entity_ptr& p);
    void add_multi_player(const level_entity_ptr& p);
    void set_multiplayer_slot(int slot);
    // Leaves groups, players, the active list and the solid cache alone.
    void remove_character(const level_entity_ptr& c);
    // Takes an additional player out of the players, the later ones a slot down, as the editor
    // does when it removes one; the level's own player stays.
    void remove_multi_player(const level_entity_ptr& p);
    void erase_char(const level_entity_ptr& c);
    int add_group();
    int num_groups() const { return int(groups_.size()); }
    void set_character_group(const level_entity_ptr& c, int group_num);
    // Takes the object out of its group, as the editor's undo of a grouping does.
    void leave_group(const level_entity_ptr& c);
    // Active characters in the group.
    int group_size(int group) const;
    level_entity_ptr get_entity_by_label(const std::string& label) const;
    // Sorted.
    void get_labels(std::vector<std::string>& out) const;
    const std::vector<level_entity_ptr>& get_chars() const { return chars_; }
    const std::vector<level_entity_ptr>& get_active_chars() const { return active_chars_; }
    // The active list of this cycle, in processing order.
    void set_active_chars(const std::vector<level_entity_ptr>& chars) { active_chars_ = chars; }
    const std::vector<level_entity_ptr>& players() const { return players_; }
    const level_entity_ptr& player() const { return player_; }
    const level_entity_ptr& last_touched_player() const { return last_touched_player_; }
    void set_last_touched_player(const level_entity_ptr& p) { last_touched_player_ = p; }
    const std::vector<level_entity_ptr>& get_solid_chars() const;
    std::vector<level_entity_ptr> get_characters_at_point(int x, int y) const;
    level_entity_ptr get_next_character_at_point(int x, int y) const;
    std::vector<level_entity_ptr> get_characters_in_rect(const rect& r) const;
    void editor_select_object(const level_entity_ptr& c);
    void editor_clear_selection() { editor_selection_.clear(); }
    const std::map<std::string, variant>& vars() const { return vars_; }
    const level_entity_ptr& editor_highlight() const { return editor_highlight_; }
    void set_editor_highlight(const level_entity_ptr& c) { editor_highlight_ = c; }
    // The editor runs its ghost objects as the level's only characters for a moment.
    void swap_chars(std::vector<level_entity_ptr>& chars) {
        chars_.swap(chars);
        solid_chars_.clear();
    }
    const std::vector<level_entity_ptr>& editor_selection() const { return editor_selection_; }
    level_entity_ptr get_boardable_vehicle_at(int x, int y) const;
    bool can_interact(const rect& r) const;
    // Moves an object placed in the editor, shifting its x and y editor variables with it; false
    // (and the object back where it was) when it cannot be freed from solid ground there.
    bool relocate_object(const level_entity_ptr& e, int x, int y);
    // Adds the pushes of water and of current generators to e's velocity.
    void get_current(const level_entity& e, int* velocity_x, int* velocity_y) const;
    void transfer_player_position(const level& other);

    // What the level file gave (level_construction.cpp).
    const std::string& title() const { return title_; }
    void set_title(const std::string& title) { title_ = title; }
    const std::string& music() const { return music_; }
    const std::string& replay_data() const { return replay_data_; }
    bool dark() const { return dark_; }
    const graphics::color_transform& dark_color() const { return dark_color_; }
    int segment_width() const { return segment_width_; }
    int segment_height() const { return segment_height_; }
    int xscale() const { return xscale_; }
    int yscale() const { return yscale_; }
    const point& auto_move_camera() const { return auto_move_camera_; }
    int air_resistance() const { return air_resistance_; }
    int water_resistance() const { return water_resistance_; }
    const game_logic::const_formula_ptr& camera_rotation_formula() const {
        return camera_rotation_;
    }
    const std::vector<std::string>& preloads() const { return preloads_; }
    const std::vector<rect>& opaque_rects() const { return opaque_rects_; }
    const std::vector<solid_rect>& solid_rects() const { return solid_rects_; }
    const std::vector<portal>& portals() const { return portals_; }
    const portal& left_portal() const { return left_portal_; }
    const portal& right_portal() const { return right_portal_; }
    const std::vector<ksn::const_node_ptr>& pending_character_nodes() const { return ksn_chars_; }
    int num_compiled_tiles() const { return num_compiled_tiles_; }
    const std::vector<ksn::const_node_ptr>& compiled_tile_nodes() const {
        return ksn_compiled_tiles_;
    }
    int background_palette() const { return background_palette_; }
    const point& background_offset() const { return background_offset_; }
    const std::string& background_id() const { return background_id_; }
    const ksn::const_node_ptr& background_node() const { return background_node_; }
    const std::string& gui_algorithm_name() const { return gui_algo_str_; }
    // Null when the level's HUD was refused.
    const gui_algorithm_ptr& gui() const { return gui_algorithm_; }
    const std::string& sub_levels_str() const { return sub_levels_str_; }
    // While a dialog sequence runs; formulas read and write it as "in_dialog".
    bool in_dialog() const { return in_dialog_; }
    void set_in_dialog(bool value) { in_dialog_ = value; }
    // Set when a formula ends the game: the play loop then shows its closing text.
    bool end_game() const { return end_game_; }
    void set_end_game() { end_game_ = true; }
    const std::map<int, tile_map>& tile_maps() const { return tile_maps_; }

    // The level cycle (level_cycle.cpp).
    // One cycle: the HUD, preloading, the controls and their exchange, then the characters.
    void process();
    void do_processing();
    // Before each drawn frame.
    void fire_draw_event();
    // The portal the player takes now, or null; points into the level.
    const portal* get_active_portal();
    // Handed out by the next get_active_portal.
    void force_enter_portal(const portal& p);
    // The arrival point for an edge portal's dest_str ("left" or "right").
    point get_dest_from_str(const std::string& key) const;
    void set_next_level(const std::string& id);
    void set_previous_level(const std::string& id);
    int time_freeze() const { return time_freeze_; }
    // A stack: the top is the last pushed. At most max_speech_dialogs are held: one more is
    // refused (false), reported once until there is room again.
    bool add_speech_dialog(const level_speech_dialog_ptr& d);
    void remove_speech_dialog();
    // Takes that dialog off the stack wherever it stands; nothing when it is not held.
    void remove_speech_dialog(const level_speech_dialog_ptr& d);
    bool holds_speech_dialog(const level_speech_dialog_ptr& d) const;
    // Null when there is none.
    level_speech_dialog_ptr current_speech_dialog() const;
    // An id without a script does nothing; past max_movement_scripts running, the script is not
    // begun, reported once until one ends.
    void begin_movement_script(const std::string& id, game_logic::formula_callable& context);
    void end_movement_script();
    const std::map<std::string, const_level_movement_script_ptr>& movement_scripts() const {
        return movement_scripts_;
    }
    int num_active_movement_scripts() const { return int(active_movement_scripts_.size()); }
    // The networked game's resynchronisation, which needs nothing of the level yet.
    void resync_from_cycle(int cycle);
    void snapshot_for_resync();

    // Tile layers: edits of the tile maps and rebuilds of the placed tiles
    // (level_tile_layers.cpp). Rectangle corners in pixels, in any order.
    bool add_tile_rect_vector(int zorder, int x1, int y1, int x2, int y2,
                              const std::vector<std::string>& tiles);
    void add_tile_rect(int zorder, int x1, int y1, int x2, int y2, const std::string& tile);
    void clear_tile_rect(int x1, int y1, int x2, int y2);
    void set_tile_layer_speed(int zorder, int x_speed, int y_speed);
    void get_tile_rect(int zorder, int x1, int y1, int x2, int y2,
                       std::vector<std::string>* out) const;
    void get_all_tile_rect(int x1, int y1, int x2, int y2,
                           std::map<int, std::vector<std::string>>* out) const;
    void hide_tile_layer(int layer, bool hidden);
    void get_tile_layers(std::set<int>* all, std::set<int>* hidden) const;
    // Fills the placed tiles from out onward with one "compiled_tiles" run, advancing out.
    void read_compiled_tiles(ksn::const_node_ptr node, std::vector<level_tile>::iterator& out);
    // While levels are compiled: tells each placed tile's definition the tile's zorder, and gives
    // the tile the definition made for that zorder when there is one.
    void record_zorders();
    // Solidity again from the tiles and solid rectangles, tiles in order, drawing prepared.
    void complete_rebuild_tiles();
    void rebuild_tiles();
    void freeze_rebuild_tiles(bool freeze);
    // Rebuilds the tiles whose position lies in r, right and bottom edges excluded.
    void rebuild_tiles_rect(const rect& r);
    void rebuild_tiles_around(int x1, int y1, int x2, int y2);
    void flip_tile_variation(int cx, int cy, int delta);
    // The editor's rebuild of chosen layers (empty: all) on the one worker thread.
    void start_rebuild_tiles_in_background(const std::vector<int>& layers);
    // Merges a finished background rebuild; does nothing while it runs.
    void complete_rebuild_tiles_in_background();
    void pause_rebuild_tiles_in_background();
    void resume_rebuild_tiles_in_background();

    // Drawing (views are the level pixel at the screen's top-left and the screen's size).
    // After every change of the placed tiles: the per-layer vertex data and flat rectangles.
    void prepare_tiles_for_drawing();
    void draw_layer(int layer, int x, int y, int w, int h) const;
    void draw_solid_color_rects(int layer, int x, int y, int w, int h) const;
    void add_tile(const level_tile& t);
    void remove_tiles_at(int x, int y);
    int tile_variations(int x, int y) const;
    // Rotation in thousandths of a degree.
    void draw_background(int x, int y, int rotation) const;
    void draw(int x, int y, int w, int h) const;
    void draw_debug_solid(int x, int y, int w, int h) const;
    void draw_darkness(int x, int y, int w, int h) const;
    void draw_status() const;
    // Thousandths of a degree.
    int camera_rotation() const;
    const std::shared_ptr<background>& get_background() const { return background_; }
    void set_background(const std::shared_ptr<background>& bg) { background_ = bg; }
    // The background of data/backgrounds/ID.cfg, kept at the level's offset; an id that cannot
    // be read is reported and leaves the level without one.
    void set_background_by_id(const std::string& id);
    void set_dark(bool dark, const graphics::color_transform& color) {
        dark_ = dark;
        dark_color_ = color;
    }
    void set_highlight_layer(int layer) { highlight_layer_ = layer; }
    int highlight_layer() const { return highlight_layer_; }
    std::vector<rect>& opaque_rects() { return opaque_rects_; }
    void set_show_foreground(bool show) { show_foreground_ = show; }
    void set_show_background(bool show) { show_background_ = show; }
    bool show_foreground() const { return show_foreground_; }
    bool show_background() const { return show_background_; }
    void set_segments(int width, int height) {
        segment_width_ = width;
        segment_height_ = height;
    }
    void set_camera_rotation(const game_logic::const_formula_ptr& f) { camera_rotation_ = f; }

    // The drawing data of one tile layer.
    struct layer_blit_info {
        // -1: the quads use more than one texture.
        int texture_id = 0;
        std::vector<tile_vertex> blit_vertexes;
        // Entry k is the texture of vertices 4k to 4k + 3.
        std::vector<int> vertex_texture_ids;
        // The smallest x and y of the layer's tiles; -1 until the first tile.
        int xbase = -1, ybase = -1;
        // Cells of 32x32 pixels from the base, row by row: the first vertex of the cell's quad,
        // negated for a tile that is not opaque; INT_MAX: empty.
        std::vector<std::vector<int>> vertex_index;
        // The element lists of the view last drawn and its tile range.
        std::vector<unsigned int> opaque_indexes, translucent_indexes;
        rect tile_positions;
        // The largest y of all the layer's placed tiles: views below it draw nothing.
        int max_tile_y = INT_MIN;
    };
    // An area of flat-coloured tiles drawn as one rectangle.
    struct solid_color_rect {
        graphics::color color;
        rect area;
        int layer = 0;
    };
    const std::map<int, layer_blit_info>& blit_cache() const { return blit_cache_; }
    const std::vector<solid_color_rect>& solid_color_rects() const { return solid_color_rects_; }

private:
    // Shares the characters, sub-levels, background, water and HUD; the solidity grids start
    // empty. Only segment cutting copies a level.
    level(const level&) = default;
    // Segment cutting (level_sub_levels.cpp): the segments in cutting order, each holding the
    // tiles, solid rectangles and solidity of its own rectangle; the level keeps none.
    std::vector<sub_level_data> cut_segments();
    // Removes the copies a sub-level added, except those processed this cycle.
    void drop_sub_level_objects(sub_level_data& sub);
    // Builds the serialized objects and the characters of the pending nodes.
    void create_pending_characters();
    void drop_label(const level_entity_ptr& c);
    // Steps of the constructor that reads the level file (level_construction.cpp).
    void read_document(ksn::const_node_ptr node, const ksn::const_node_ptr& saved_player);
    void read_gui(const std::string& name);
    void read_vars(const ksn::node& vars);
    void read_tiles(const ksn::node& node);
    void read_sub_levels();
    // The compiled form of the placed tiles (level_writing.cpp): one "compiled_tiles" child per
    // zorder; returns the number of tile ids written.
    int write_compiled_runs(ksn::node& res) const;
    // Large areas of opaque tiles on layers that scroll with the level, for drawing to skip what
    // lies behind them.
    std::vector<rect> find_opaque_rects() const;
    void read_movement_script(const ksn::const_node_ptr& node);
    // A background rebuild of this level that is still running merges into no level.
    void forget_background_rebuild();
    // The background from the file's element or id (level_drawing.cpp); a refused id is reported
    // and the level has none.
    void build_background();
    // Whether a flat rectangle of the layer holds a tile at or below row y.
    bool flat_rects_reach(int layer, int y) const;
    std::vector<level_entity_ptr> read_entities(const variant& value) const;
    variant slot_value(int slot) const;

    std::string id_;
    std::string music_;
    std::string replay_data_;
    int cycle_ = 0;
    // In thousandths of a cycle.
    int time_freeze_ = 0;
    bool in_dialog_ = false;
    bool end_game_ = false;
    // 0: the start-up screen size.
    int x_resolution_ = 0, y_resolution_ = 0;
    std::map<std::string, variant> vars_;
    level_solid_grid solid_, standable_, solid_base_, standable_base_;
    std::string title_;
    rect boundaries_;
    std::vector<solid_rect> solid_rects_;
    std::vector<level_tile> tiles_;
    // The placed tiles of the file's "tile" children, which the writer writes back while placed.
    std::vector<level_tile> file_tiles_;
    // A tile map of the file that a later one of its zorder replaced, with the tiles it placed;
    // written back while all of those are placed.
    struct replaced_tile_map {
        tile_map map;
        std::vector<level_tile> tiles;
    };
    std::vector<replaced_tile_map> replaced_tile_maps_;
    // Zorders of tile layers and characters, the drawing order.
    std::set<int> layers_;
    std::set<int> hidden_layers_;
    int highlight_layer_ = INT_MIN;
    std::vector<rect> opaque_rects_;
    std::vector<level_entity_ptr> chars_;
    std::vector<level_entity_ptr> active_chars_;
    // Characters with a solid or platform area; empty: not built.
    mutable std::vector<level_entity_ptr> solid_chars_;
    std::vector<level_entity_ptr> chars_immune_from_freeze_;
    // Characters with an empty label are never entered.
    std::map<std::string, level_entity_ptr> chars_by_label_;
    level_entity_ptr player_;
    level_entity_ptr last_touched_player_;
    // Index = player slot.
    std::vector<level_entity_ptr> players_;
    std::vector<ksn::const_node_ptr> ksn_chars_;
    std::vector<ksn::const_node_ptr> ksn_compiled_tiles_;
    int num_compiled_tiles_ = 0;
    std::vector<std::vector<level_entity_ptr>> groups_;
    portal left_portal_, right_portal_;
    std::vector<portal> portals_;
    bool entered_portal_active_ = false;
    portal entered_portal_;
    std::shared_ptr<background> background_;
    point background_offset_;
    // What the file names of the background, until the level drawing builds it from them.
    std::string background_id_;
    ksn::const_node_ptr background_node_;
    int widest_tile_ = 0, highest_tile_ = 0;
    std::map<int, tile_map> tile_maps_;
    int xscale_ = 100, yscale_ = 100;
    // (-1, -1): none.
    point stored_player_position_{-1, -1};
    bool editor_ = false;
    level_entity_ptr editor_highlight_;
    std::vector<level_entity_ptr> editor_selection_;
    bool show_foreground_ = true, show_background_ = true, dark_ = false;
    graphics::color_transform dark_color_{0, 0, 0, 0};
    point auto_move_camera_;
    int air_resistance_ = 0, water_resistance_ = 0;
    game_logic::const_formula_ptr camera_rotation_;
    std::vector<std::string> preloads_;
    std::shared_ptr<water> water_;
    // Null while the camera follows the player.
    std::shared_ptr<point> lock_screen_;
    int editor_tile_updates_frozen_ = 0;
    std::string gui_algo_str_ = "default";
    gui_algorithm_ptr gui_algorithm_;
    // Constructed on a preload thread: the HUD named by gui_algo_str_ is not taken yet, and the
    // file's "vars" are not read yet.
    bool gui_deferred_ = false;
    ksn::const_node_ptr deferred_vars_;
    int zoom_level_ = 1;
    std::vector<level_entity_ptr> focus_override_;
    unsigned palettes_used_ = 0;
    int background_palette_ = -1;
    int segment_width_ = 0, segment_height_ = 0;
    std::string sub_levels_str_;
    std::map<std::string, sub_level_data> sub_levels_;

    // The level cycle. Running scripts come after the characters, so that the handlers they
    // restore at the level's end go back to objects that still exist.
    std::map<std::string, const_level_movement_script_ptr> movement_scripts_;
    // Top at the back.
    std::vector<level_active_movement_script_ptr> active_movement_scripts_;
    bool movement_scripts_full_reported_ = false;
    std::deque<level_speech_dialog_ptr> speech_dialogs_;
    bool speech_dialogs_full_reported_ = false;

    // Drawing: the element lists are caches of the view last drawn.
    mutable std::map<int, layer_blit_info> blit_cache_;
    std::vector<solid_color_rect> solid_color_rects_;
    // Reused by every frame.
    mutable std::vector<rect> opaque_areas_;
    mutable std::vector<light_ptr> lights_;
};

// Counts the level frames drawn; editor pulses follow it.
extern int level_draw_counter;
// (x, y) is the view's corner; an object with a position scale is drawn shifted by it.
void draw_entity_in_level(const level_entity& e, int x, int y, bool editor);

// The slot keys of the level, in slot order, and the definition made from them.
const std::vector<std::string>& level_slot_names();
const game_logic::formula_callable_definition* level_callable_definition();

bool object_in_current_level(const level_entity* e);

// The largest multiple of 32 not above x.
int round_to_tile(int x);
bool tile_zorder_equals(const level_tile& t, int zorder);
// Whether t's top-left corner lies outside r.
bool tile_outside_rect(const rect& r, const level_tile& t);

// Processing and drawing order: zorder, sub-order, y, then x.
bool zorder_compare(const level_entity_ptr& a, const level_entity_ptr& b);

// The order of the placed tiles: zorder, then y, then x, ascending.
bool tile_layer_order(const level_tile& a, const level_tile& b);
// Sorts stably: stacked tiles keep the order they were placed in, so the same one is drawn on
// top on every run and machine.
void sort_tiles_in_layer_order(std::vector<level_tile>& tiles);
