// The level editor of one level file: its level, tools, camera, undo history and side dialogs.
// One editor is kept per level file name for the whole run, so leaving and entering again
// resumes where the designer left off.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "gui/dialog.hpp"
#include "level/level.hpp"
#include "objects/entity.hpp"
#include "runtime/stats.hpp"

class tile_map;
class editor_menu_dialog;
class editor_mode_dialog;
class editor_side_dialog;
namespace editor_dialogs {
class group_property_editor_dialog;
class segment_editor_dialog;
class character_editor_dialog;
class editor_layers_dialog;
class property_editor_dialog;
class tileset_editor_dialog;
}  // namespace editor_dialogs
class editor_variable_info;

class editor {
public:
    // ORDER MATTERS: the values are the tool palette's positions.
    enum EDIT_TOOL {
        TOOL_DRAW_RECT,
        TOOL_RECT_SELECT,
        TOOL_WAND,
        TOOL_PENCIL,
        TOOL_EYEDROPPER,
        TOOL_ADD_OBJECT,
        TOOL_SELECT_OBJECT,
        TOOL_SEGMENTS,
        NUM_TOOLS
    };

    struct tileset {
        explicit tileset(ksn::const_node_ptr node);
        std::string category;
        std::string type;
        int zorder = 0;
        int x_speed = 100, y_speed = 100;
        std::shared_ptr<tile_map> preview;
        bool sloped = false;
    };

    struct enemy_type {
        enemy_type(const std::string& type, const std::string& category, bool is_human);
        ksn::node_ptr node;
        std::string category;
        entity_ptr preview;
        const frame* frame_ = nullptr;
    };

    // One undo/redo step; flag 1 marks a step recorded by an object drag.
    struct executable_command {
        std::function<void()> redo_fn, undo_fn;
        int flag = 0;
    };

    // Cells (pixel / 32), sorted by x then y.
    typedef std::vector<point> tile_selection;

    // Tile rectangles larger than this many cells are refused, so that a drag at a far zoom or a
    // script cannot make the level hold more than it can draw.
    static const long long max_tile_rect_cells = 1 << 20;

    // The play loop's way in: edits the level until the designer leaves, switching to the levels
    // the designer opens. x of -1 keeps the editor's own camera.
    static void edit(const char* level_cfg, int xpos, int ypos);
    static std::string last_edited_level();
    static void set_last_edited_level(const std::string& level_cfg);
    // The editor of that file name, made on first use (tests and the dialogs).
    static editor* get_editor(const char* level_cfg);
    static const std::map<std::string, editor*>& all_editors();

    static const std::vector<tileset>& all_tilesets();
    static std::vector<enemy_type>& all_enemy_types();
    static void load_tilesets(ksn::const_node_ptr node);
    static void load_enemy_types();

    explicit editor(const char* level_cfg);
    ~editor();
    editor(const editor&) = delete;
    editor& operator=(const editor&) = delete;

    // The edit loop; returns when the designer leaves.
    void edit_level();

    EDIT_TOOL get_tool() const;
    void change_tool(EDIT_TOOL tool);

    level& get_level() { return *lvl_; }
    const std::string& filename() const { return filename_; }
    int zoom() const { return zoom_; }
    int xpos() const { return xpos_; }
    int ypos() const { return ypos_; }
    void set_camera(int x, int y) {
        xpos_ = x;
        ypos_ = y;
    }
    bool face_right() const { return face_right_; }
    int cur_object() const { return cur_object_; }
    const tile_selection& selection() const { return tile_selection_; }
    bool selection_holds(int cx, int cy) const;
    int level_changed() const { return level_changed_; }
    // Whether the level may differ from its file: any step, undo or redo since the last save
    // that was written counts, whatever the count of changes says.
    bool unsaved() const { return unsaved_; }
    bool done() const { return done_; }
    void set_done() { done_ = true; }
    size_t undo_size() const { return undo_.size(); }
    size_t redo_size() const { return redo_.size(); }

    void set_object(int index);
    int get_tileset() const { return cur_tileset_; }
    void set_tileset(int index);
    void zoom_in();
    void zoom_out();
    void toggle_facing();
    int get_tile_zorder(const std::string& tile_id) const;

    // The undo history.
    void execute_command(const std::function<void()>& redo, const std::function<void()>& undo,
                         int flag = 0);
    void begin_command_group();
    void end_command_group();
    void undo_command();
    void redo_command();

    // Undoable steps of the editor's core.
    void add_object_to_level(entity_ptr e);
    void add_multi_player_to_level(entity_ptr e);
    void remove_object_from_level(entity_ptr e);
    void move_object_to(entity_ptr e, int x, int y);
    void set_variable_with_events(entity_ptr e, const std::string& name, const variant& value);
    void set_selection(const tile_selection& s) { tile_selection_ = s; }
    void duplicate_selected_objects();
    void group_selected_objects();
    // Places the object as the add-object tool does, recorded as one step: a player object into
    // a level with a player becomes the player (with additional, one more player), and undo takes
    // it out again and gives the level its previous player back.
    void place_object(entity_ptr e, bool additional_player);

    // Tiles and the tile selection; each records one step. A rectangle of more than
    // max_tile_rect_cells cells is refused with a message and changes nothing.
    void add_tile_rect(int zorder, const std::string& tile_id, int x1, int y1, int x2, int y2);
    void add_tile_rect(int x1, int y1, int x2, int y2);
    void remove_tile_rect(int x1, int y1, int x2, int y2);
    void select_magic_wand(int x, int y);
    void select_tile_rect(int x1, int y1, int x2, int y2);

    // Saving. True when the level's own file was written; every file that could not be is
    // reported on the debug console and standard error, and the level stays unsaved.
    bool save_level();
    // True when the editor may be left; asks whether to save a level that differs from its file.
    bool confirm_quit();
    void quit();
    // Save As: the level takes the new name as its id, is saved under it and is edited on under
    // it. A name the level folder cannot hold is refused with a message (false).
    bool change_level_filename(const std::string& name);

    void remove_ghost_objects();

    // Commands of the menus.
    void edit_current_object();
    void create_new_object();
    void download_stats();
    // The table of the records by kind, modal.
    void show_stats();
    const std::vector<stats::const_record_ptr>& stats_records() const { return stats_; }
    // Modal; its changes bypass the undo history (editor_level_properties_dialog.cpp).
    void edit_level_properties();
    // The Scripts menu (editor_script.cpp).
    void run_script(const std::string& id);
    static std::vector<std::string> script_names();

    // One frame of the editor, buffers swapped; the selection outlined shifted by (ox, oy).
    void draw() const;
    // The same without the swap, for reading the frame back.
    void draw_frame() const;
    void draw_selection(int ox, int oy) const;
    void draw_guide_lines(int mx, int my) const;

private:
    friend class editor_menu_dialog;
    friend class editor_mode_dialog;
    friend class editor_test_access;

    static std::vector<tileset>& tileset_list();
    void create_dialogs();
    void reset_dialog_positions();
    void handle_scrolling();
    void process_ghost_objects();
    void handle_ghost_objects(int mousex, int mousey);
    void load_stats();
    void handle_mouse_button_down(const SDL_MouseButtonEvent& event);
    void handle_mouse_button_up(const SDL_MouseButtonEvent& event);
    void handle_drawing_rect(int mousex, int mousey);
    void handle_key_press(const SDL_KeyboardEvent& event);
    // The frame's work of the tool while the mouse is where it is (virtual-screen pixels).
    void handle_held_mouse(int mousex, int mousey, int buttons);
    // The drags that move things; each release records one step.
    void handle_object_dragging(int mousex, int mousey);
    void drag_position_variable(int mousex, int mousey);
    void finish_position_variable_drag();
    void grab_boundary_edges(int x, int y);
    // The boundaries the grabbed edges give for the level point: snapped, and grown to whole
    // segments; unchanged with no edge grabbed.
    rect modify_boundaries_rect(rect r, int x, int y) const;
    void finish_boundary_resize(int x, int y);
    void move_tile_selection(int x, int y);
    void place_new_object(bool exact, bool additional_player);
    entity_ptr object_at_anchor(int x, int y, bool exact) const;
    void handle_pencil(int buttons, int mousex, int mousey);
    int editor_menu_height() const;
    bool check_tile_rect(int x1, int y1, int x2, int y2) const;
    void record_change();

    level_ptr lvl_;
    int zoom_ = 1;
    int xpos_ = 0, ypos_ = 0;
    int anchorx_ = 0, anchory_ = 0;
    int selected_entity_startx_ = 0, selected_entity_starty_ = 0;
    std::string filename_;
    EDIT_TOOL tool_ = TOOL_DRAW_RECT;
    bool done_ = false;
    bool face_right_ = true;
    int cur_tileset_ = 0;
    int cur_object_ = 0;
    tile_selection tile_selection_;
    std::shared_ptr<editor_menu_dialog> editor_menu_dialog_;
    std::shared_ptr<editor_mode_dialog> editor_mode_dialog_;
    // The side dialogs at the right edge; the current tool's is current_dialog_.
    std::unique_ptr<editor_dialogs::character_editor_dialog> character_dialog_;
    std::unique_ptr<editor_dialogs::editor_layers_dialog> layers_dialog_;
    std::unique_ptr<editor_dialogs::group_property_editor_dialog> group_property_dialog_;
    std::unique_ptr<editor_dialogs::property_editor_dialog> property_dialog_;
    std::unique_ptr<editor_dialogs::tileset_editor_dialog> tileset_dialog_;
    std::unique_ptr<editor_dialogs::segment_editor_dialog> segment_dialog_;
    gui::dialog* current_dialog_ = nullptr;
    bool drawing_rect_ = false;
    bool dragging_ = false;
    std::vector<executable_command> undo_, redo_;
    std::unique_ptr<executable_command> previous_draw_rect_;
    std::deque<int> undo_commands_groups_;
    std::vector<entity_ptr> ghost_objects_;
    std::vector<stats::const_record_ptr> stats_;
    int level_changed_ = 0;
    bool unsaved_ = false;
    int selected_segment_ = -1;
};

// The level of that id built from its file, to read or change apart from the one edited. A name
// that is no level of the folder, a missing file or one that does not read throws with the reason.
level_ptr load_level_to_read(const std::string& id);
// n rounded down to a multiple of 32, towards minus infinity.
int snap_to_grid(int n);
bool is_near_rect_top_edge(const rect& r, int x, int y, int zoom);
bool is_near_rect_bottom_edge(const rect& r, int x, int y, int zoom);
bool is_near_rect_left_edge(const rect& r, int x, int y, int zoom);
bool is_near_rect_right_edge(const rect& r, int x, int y, int zoom);
// The mouse in the editor's screen pixels; the button mask as SDL gives it.
int get_editor_mouse_state(int* x, int* y);
// The View menu's switches of the statistics overlay and the grid.
void toggle_show_stats();
void toggle_show_grid();
bool showing_stats();
bool showing_grid();
// The x- or y-position variable of the object's type whose value lies within 6 * zoom level
// pixels of the point; null when none does.
const editor_variable_info* find_position_variable_at(const const_entity_ptr& e, int x, int y,
                                                      int zoom);
// Orders objects by their stacking among objects of one zorder, lowest first.
bool zsub_order_less(const entity_ptr& a, const entity_ptr& b);
void execute_functions(const std::vector<std::function<void()>>& fns);
std::function<void()> bind_execute_functions(const std::vector<std::function<void()>>& fns);
