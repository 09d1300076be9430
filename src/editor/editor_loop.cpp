// The edit loop, the editor's window size, the tools' side dialogs and the ghost objects.
#include <SDL.h>

#include <cstdlib>
#include <initializer_list>

#include "editor/editor.hpp"
#include "gui/input.hpp"
#include "editor/character_editor_dialog.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_drags.hpp"
#include "editor/editor_layers_dialog.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor/group_property_editor_dialog.hpp"
#include "editor/segment_editor_dialog.hpp"
#include "editor/property_editor_dialog.hpp"
#include "editor/tileset_editor_dialog.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "level/load_level.hpp"
#include "objects/collision_utils.hpp"
#include "objects/object_events.hpp"
#include "runtime/debug_console.hpp"
#include "runtime/keyboard_state.hpp"

namespace {

// The editor's window size, kept between sessions: 0 until the first one, then whatever size the
// user last gave the window, so that the editor opens again at that size.
int editor_x_resolution = 0, editor_y_resolution = 0;
// Counts the managers alive. edit holds one around all its levels and edit_level makes another
// inside it, so only the step from 0 to 1 enlarges the window and only the step back to 0 shrinks
// it.
int editor_resolution_nesting = 0;

// The window is 260 pixels wider and 40 higher than the game's while editing, room for the tool
// palette and the menu bar; the outermost scope gives the game its size back.
class editor_resolution_manager {
public:
    // The size is read before anything changes it, for the destructor to give back. An inner
    // manager records the enlarged size, but never applies it because the count is not yet 0 when
    // it ends.
    editor_resolution_manager()
        : width_(preferences::actual_screen_width()),
          height_(preferences::actual_screen_height()) {
        // A game window of 800 by 600 gives an editor window of 1060 by 640. Later sessions skip
        // this and keep the stored size.
        if (editor_x_resolution == 0) {
            editor_x_resolution = width_ + 260;
            editor_y_resolution = height_ + 40;
        }
        if (editor_resolution_nesting++ != 0) return;
        int flags = SDL_OPENGL | SDL_RESIZABLE;
        if (preferences::fullscreen()) flags |= SDL_FULLSCREEN;
        if (graphics::set_video_mode(editor_x_resolution, editor_y_resolution, 0, flags)) {
            preferences::set_actual_screen_width(editor_x_resolution);
            preferences::set_actual_screen_height(editor_y_resolution);
        } else {
            // When the mode is refused, the preferences keep the game's size and the editor
            // remembers that size too, so later sessions ask for one that was in use instead of
            // the refused one.
            editor_x_resolution = width_;
            editor_y_resolution = height_;
        }
    }
    ~editor_resolution_manager() {
        if (--editor_resolution_nesting != 0) return;
        preferences::set_actual_screen_width(width_);
        preferences::set_actual_screen_height(height_);
        // The editor's window can always be resized, the game's only if the preferences say so;
        // the flags are therefore worked out again instead of being reused.
        int flags = SDL_OPENGL;
        if (preferences::resizable()) flags |= SDL_RESIZABLE;
        if (preferences::fullscreen()) flags |= SDL_FULLSCREEN;
        graphics::set_video_mode(width_, height_, 0, flags);
    }
    editor_resolution_manager(const editor_resolution_manager&) = delete;
    editor_resolution_manager& operator=(const editor_resolution_manager&) = delete;

private:
    int width_, height_;
};

// The most records load_stats keeps for drawing.
const int max_stats_records = 1000000;

}  // namespace

// Edits level_cfg and then every level the user switches to. The camera position applies to the
// first level only, and an xpos of -1 leaves that level's camera where it is.
void editor::edit(const char* level_cfg, int xpos, int ypos) {
    // Switching levels runs the next loop here, not one call deeper, so that no number of
    // switches can run the stack out; the window keeps the editor's size from one level to the
    // next, where giving the game its size back between them left a resize for the next loop.
    editor_resolution_manager window;
    std::string name = level_cfg;
    bool first = true;
    while (true) {
        preferences::editor_screen_size_scope screen_scope;
        editor* e = get_editor(name.c_str());
        if (first && xpos != -1) e->set_camera(xpos, ypos);
        first = false;
        e->edit_level();
        clear_level_ksn_cache();
        // edit_level stores its own file name on entry, so a different name here means that
        // another level was opened meanwhile. Starting with "a" and opening "b" leaves "b" as the
        // last edited level, and the next pass runs it; when the names agree the user has quit.
        if (last_edited_level() == name) break;
        name = last_edited_level();
    }
}

// Makes the dialogs that the loop and the key handler use without a test, so it has to run before
// them. The dialogs of the single tools are made later, by change_tool or edit_level.
void editor::create_dialogs() {
    const int palette_x = graphics::screen_width() - 220;
    editor_menu_dialog_.reset(
        new editor_menu_dialog(*this, preferences::actual_screen_width() - 220, 40));
    editor_mode_dialog_.reset(new editor_mode_dialog(*this, palette_x, 0, 220, 160));
    group_property_dialog_.reset(new editor_dialogs::group_property_editor_dialog(*this));
    property_dialog_.reset(new editor_dialogs::property_editor_dialog(*this));
}

// Lines the dialogs up with the window's right edge again, keeping each one's width. It runs after
// a resize and after each change of tool, since a dialog just made has not been placed yet.
void editor::reset_dialog_positions() {
    const int w = graphics::screen_width(), h = preferences::actual_screen_height();
    if (editor_mode_dialog_)
        editor_mode_dialog_->set_loc(w - editor_mode_dialog_->width(), editor_mode_dialog_->y());
    for (gui::dialog* d : std::initializer_list<gui::dialog*>{
             character_dialog_.get(), group_property_dialog_.get(), property_dialog_.get(),
             tileset_dialog_.get()}) {
        // Dialogs are made on first use, so some of these may still be null.
        if (!d) continue;
        d->set_loc(w - d->width(), d->y());
        // The height reaches down to the window's bottom but never falls below 10: with y 160, a
        // window 640 high gives 480, and one 100 high gives 10 instead of -60.
        d->set_dim(d->width(), std::max(10, h - d->y()));
    }
    if (layers_dialog_ && editor_mode_dialog_) {
        // Placed from the tool palette's x, so the palette has to be moved first. With the palette
        // at 840, a column 40 wide goes to 800.
        layers_dialog_->set_loc(editor_mode_dialog_->x() - layers_dialog_->width(), 40);
        layers_dialog_->set_dim(layers_dialog_->width(), h - 40);
    }
    if (editor_menu_dialog_ && editor_mode_dialog_)
        editor_menu_dialog_->set_dim(
            preferences::actual_screen_width() - editor_mode_dialog_->width(),
            editor_menu_dialog_->height());
}

// Makes the tool current and points current_dialog_ at its dialog, which is built on first use and
// then kept. The dialogs own themselves through their members; current_dialog_ is only a plain
// pointer to one of them.
void editor::change_tool(EDIT_TOOL tool) {
    tool_ = tool;
    // Changing the tool drops the chosen segment, so the segment dialog below is given -1.
    selected_segment_ = -1;
    diagnostics::out() << "CHANGE TOOL: " << int(tool) << "\n";
    switch (tool) {
    case TOOL_ADD_OBJECT:
        if (!character_dialog_) character_dialog_.reset(new editor_dialogs::character_editor_dialog(*this));
        current_dialog_ = character_dialog_.get();
        // The palette opens on the category of the type a click will place.
        character_dialog_->set_character(cur_object_);
        break;
    case TOOL_SELECT_OBJECT:
        current_dialog_ = property_dialog_.get();
        break;
    case TOOL_SEGMENTS:
        if (!segment_dialog_) segment_dialog_.reset(new editor_dialogs::segment_editor_dialog(*this));
        current_dialog_ = segment_dialog_.get();
        segment_dialog_->set_segment(selected_segment_);
        break;
    // The tile tools share one dialog, and leaving the object tools for them clears the object
    // selection.
    case TOOL_DRAW_RECT:
    case TOOL_RECT_SELECT:
    case TOOL_WAND:
    case TOOL_PENCIL:
    case TOOL_EYEDROPPER:
        if (!tileset_dialog_) tileset_dialog_.reset(new editor_dialogs::tileset_editor_dialog(*this));
        current_dialog_ = tileset_dialog_.get();
        lvl_->editor_clear_selection();
        break;
    // A tool without a case keeps the dialog that was shown before.
    default:
        break;
    }
    if (editor_mode_dialog_) editor_mode_dialog_->init();
    reset_dialog_positions();
}

// Runs once per frame while the keys are held. The step grows with zoom_ so that the view moves
// equally fast on the screen: 24 level pixels at zoom 1 and 48 at zoom 2, or 408 and 816 with
// keypad 0 held. Opposite arrows cancel out.
void editor::handle_scrolling() {
    static keyboard_state key;
    const int step = (24 + (key[SDLK_KP0] ? 384 : 0)) * zoom_;
    if (key[SDLK_LEFT]) xpos_ -= step;
    if (key[SDLK_RIGHT]) xpos_ += step;
    if (key[SDLK_UP]) ypos_ -= step;
    if (key[SDLK_DOWN]) ypos_ += step;
}

// Fills stats_ with the records stored for this level. The old ones go first, so a missing or
// empty file leaves none; a parse error is thrown on to edit_level, which reports it and carries
// on.
void editor::load_stats() {
    stats_.clear();
    const std::string text = stats::read_local_file(lvl_->id());
    if (text.empty()) return;
    // The file is a plain run of records, and wrapping them in one element gives the parser a
    // single root whose children they are.
    const ksn::const_node_ptr root = ksn::parse_ksn("[stats]\n" + text + "[/stats]\n");
    for (auto it = root->begin_children(); it != root->end_children(); ++it)
        if (stats::const_record_ptr r = stats::record::read(*it)) stats_.push_back(r);
    if (stats_.size() > size_t(max_stats_records)) {
        // Shuffles before cutting, so that the records kept are a random sample rather than the
        // first million in the file. Each record is swapped with one at or before its own place; i
        // + 1 lets it stay where it is.
        for (size_t i = 1; i < stats_.size(); ++i)
            std::swap(stats_[i], stats_[size_t(rand()) % (i + 1)]);
        stats_.resize(max_stats_records);
    }
    stats::prepare_draw(stats_);
}

// Runs the ghosts for one frame as if they were the level's only objects. The swap puts them into
// the level and leaves the real objects in the local list, so the ghosts' code can't find or
// disturb those through the level's list; the second swap puts both back.
void editor::process_ghost_objects() {
    if (ghost_objects_.empty()) return;
    std::vector<level_entity_ptr> ghosts(ghost_objects_.begin(), ghost_objects_.end());
    lvl_->swap_chars(ghosts);
    // A copy, because objects made while the ghosts run are added to the level's list and would
    // upset the iteration. Such newcomers are first processed on the next frame.
    const std::vector<level_entity_ptr> running = lvl_->get_chars();
    for (const level_entity_ptr& g : running)
        entity::of(*g).process(*lvl_);
    for (const level_entity_ptr& g : running)
        g->handle_event(OBJECT_EVENT_DRAW);
    lvl_->swap_chars(ghosts);
    // Objects the ghosts made while they ran join them.
    ghost_objects_.clear();
    for (const level_entity_ptr& g : ghosts)
        ghost_objects_.push_back(entity_ptr(&entity::of(*g)));
    for (auto it = ghost_objects_.begin(); it != ghost_objects_.end();) {
        if ((*it)->destroyed()) {
            // A ghost is also an ordinary character of the level, added by handle_ghost_objects,
            // so a destroyed one has to leave both lists. erase returns the next element, which is
            // why only the other branch advances.
            lvl_->remove_character(*it);
            it = ghost_objects_.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives the object under the pointer a running clone as a preview. The clone lasts while the
// pointer is over some object and goes when it is over none.
void editor::handle_ghost_objects(int mousex, int mousey) {
    // The ghosts leave the level for the look-up, which would otherwise find a ghost in front of
    // the real object under the pointer. They are put back right after it.
    remove_ghost_objects();
    const level_entity_ptr hovered =
        lvl_->get_next_character_at_point(xpos_ + mousex * zoom_, ypos_ + mousey * zoom_);
    for (const entity_ptr& g : ghost_objects_)
        lvl_->add_character(g);
    lvl_->set_editor_highlight(hovered);
    if (!ghost_objects_.empty()) {
        if (!hovered) {
            remove_ghost_objects();
            ghost_objects_.clear();
        }
        // While ghosts exist no further clone is made, even if the pointer has moved straight on
        // to another object.
        return;
    }
    if (!hovered || hovered->is_human()) return;
    const entity_ptr clone = entity::of(*hovered).clone();
    // A clone that would start inside solid ground is not shown at all.
    if (!clone || entity_collides_with_level(*lvl_, *clone, MOVE_NONE)) return;
    ghost_objects_.push_back(clone);
    lvl_->add_character(clone);
    std::vector<level_entity_ptr> ghosts(ghost_objects_.begin(), ghost_objects_.end());
    // The start event runs with the ghosts swapped in, as in process_ghost_objects, so that it
    // doesn't reach the real objects through the level's list.
    lvl_->swap_chars(ghosts);
    clone->handle_event(OBJECT_EVENT_START_LEVEL);
    lvl_->swap_chars(ghosts);
}

// Called every frame with the pointer's present state, since dragging has to go on between events.
// A variable being dragged comes before everything else; then an object tool either drags or draws
// a rectangle with a button held, and previews ghosts without one.
void editor::handle_held_mouse(int mousex, int mousey, int buttons) {
    const EDIT_TOOL tool = get_tool();
    const bool object_tool = tool == TOOL_ADD_OBJECT || tool == TOOL_SELECT_OBJECT;
    if (editor_drags::variable_info_selected && property_dialog_) {
        drag_position_variable(mousex, mousey);
    } else if (object_tool && buttons) {
        if (lvl_->editor_highlight()) {
            // Over the tool palette and to its right the drag pauses, so objects aren't pulled
            // under the dialogs.
            if (mousex < editor_mode_dialog_->x()) handle_object_dragging(mousex, mousey);
        } else if (drawing_rect_) {
            handle_drawing_rect(mousex, mousey);
        }
    } else if (object_tool) {
        handle_ghost_objects(mousex, mousey);
    } else if (drawing_rect_) {
        handle_drawing_rect(mousex, mousey);
    }
    if (!object_tool) {
        // Among the remaining tools only the eyedropper highlights what it points at; for the
        // others the highlight is cleared, or the object last hovered with an object tool would
        // stay lit.
        lvl_->set_editor_highlight(
            tool == TOOL_EYEDROPPER ? lvl_->get_next_character_at_point(xpos_ + mousex * zoom_,
                                                                        ypos_ + mousey * zoom_)
                                    : level_entity_ptr());
        remove_ghost_objects();
        ghost_objects_.clear();
    }
    handle_pencil(buttons, mousex, mousey);
}

// Runs the editor on one level until done_ is set or Escape is confirmed. Each frame runs the
// ghosts, moves the view, handles the held mouse, empties the event queue and then draws, so that
// the drawing shows the results of that frame's input.
void editor::edit_level() {
    editor_resolution_manager resolution;
    // Flushed before load_stats reads the level's file, so that records still waiting are not
    // missed.
    stats::flush();
    try {
        // Statistics are an extra: if they can't be read, the level can still be edited.
        load_stats();
    } catch (const std::exception&) {
        debug_console::add_message("Error parsing stats");
        diagnostics::out() << "ERROR LOADING STATS\n";
    }
    lvl_->set_as_current_level();
    // Objects that overlap solid ground are moved to a place that fits, or reported if there is
    // none. The loop walks a copy, so it stays valid even if placing an object alters the level's
    // list.
    for (const level_entity_ptr& c : std::vector<level_entity_ptr>(lvl_->get_chars())) {
        entity& e = entity::of(*c);
        if (!entity_collides_with_level(*lvl_, e, MOVE_NONE)) continue;
        if (place_entity_in_level(*lvl_, e)) {
            debug_console::add_message("Adjusted position of " + e.debug_description() +
                                       " to fit in the level");
        } else {
            debug_console::add_message(e.debug_description() +
                                       " is in an illegal position and can't be auto-corrected");
        }
    }
    // Must come before the loop: edit compares this name afterwards to see whether another level
    // was opened.
    set_last_edited_level(filename_);
    tileset_dialog_.reset(new editor_dialogs::tileset_editor_dialog(*this));
    layers_dialog_.reset(new editor_dialogs::editor_layers_dialog(*this));
    // Resetting the tileset dialog destroys the old one, which current_dialog_ may still point to,
    // so the pointer is renewed at once.
    current_dialog_ = tileset_dialog_.get();
    glEnable(GL_BLEND);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Choosing the present tool again brings up its dialog and places the two just made.
    change_tool(tool_);
    done_ = false;
    // -1 means no earlier position, so a middle button already held in the first frame can't make
    // the view jump.
    int last_x = -1, last_y = -1;

    while (!done_) {
        const Uint32 t0 = SDL_GetTicks();
        editor_mode_dialog_->show_tool(get_tool());
        process_ghost_objects();
        handle_scrolling();
        int mousex = 0, mousey = 0;
        const int buttons = get_editor_mouse_state(&mousex, &mousey);
        if (!buttons) drawing_rect_ = false;
        if (last_x != -1 && last_y != -1 && (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE))) {
            // The level follows the pointer, so the view moves the opposite way: 10 pixels to the
            // right at zoom 2 take 20 off xpos_.
            xpos_ -= (mousex - last_x) * zoom_;
            ypos_ -= (mousey - last_y) * zoom_;
        }
        last_x = mousex;
        last_y = mousey;
        handle_held_mouse(mousex, mousey, buttons);

        SDL_Event event;
        // Testing done_ first leaves the remaining events in the queue once the session is ending,
        // instead of applying them to this level.
        while (!done_ && SDL_PollEvent(&event)) {
            // The first dialog to claim an event keeps it from the rest, in the order menu bar,
            // tool palette, the tool's dialog, layers. Only what nobody claims reaches the level.
            bool claimed = editor_menu_dialog_->process_event(event, false) ||
                           editor_mode_dialog_->process_event(event, false);
            if (!claimed && current_dialog_) claimed = current_dialog_->process_event(event, false);
            if (!claimed && layers_dialog_) claimed = layers_dialog_->process_event(event, false);
            if (claimed) continue;
            switch (event.type) {
            case SDL_KEYDOWN:
                // If quitting is declined, Escape goes on to handle_key_press like any other key.
                if (event.key.keysym.sym == SDLK_ESCAPE && confirm_quit()) return;
                handle_key_press(event.key);
                break;
            case SDL_MOUSEBUTTONDOWN:
                handle_mouse_button_down(event.button);
                break;
            case SDL_MOUSEBUTTONUP:
                handle_mouse_button_up(event.button);
                break;
            case SDL_QUIT:
                done_ = true;
                break;
            case SDL_VIDEORESIZE: {
                int flags = SDL_OPENGL | SDL_RESIZABLE;
                if (preferences::fullscreen()) flags |= SDL_FULLSCREEN;
                // SDL needs the video mode set again to take on the new size. It is stored twice,
                // for the next session and for the layout, and only on success, so a refused size
                // changes neither.
                if (graphics::set_video_mode(event.resize.w, event.resize.h, 0, flags)) {
                    editor_x_resolution = event.resize.w;
                    editor_y_resolution = event.resize.h;
                    preferences::set_actual_screen_width(event.resize.w);
                    preferences::set_actual_screen_height(event.resize.h);
                    reset_dialog_positions();
                }
                break;
            }
            default:
                break;
            }
        }
        if (done_) break;
        // Takes over tiles rebuilt in the background before they are drawn, on the thread that
        // draws.
        lvl_->complete_rebuild_tiles_in_background();
        draw();
        // Aims at 20 milliseconds a frame, about 50 frames a second: after 7 ms of work it waits
        // 13. After 25 the unsigned difference wraps, the cast turns it into -5, and the wait
        // becomes 1, which still gives other processes a turn.
        const int wait = int(t0 + 20 - SDL_GetTicks());
        SDL_Delay(wait > 0 ? Uint32(wait) : 1u);
    }
}

// Converts the pointer from the virtual screen to the real one: with a virtual width of 800 and a
// screen of 1060, x 400 becomes 530. Multiplying before dividing matters, as the integer quotient
// 1060 / 800 alone would be 1.
int get_editor_mouse_state(int* x, int* y) {
    const int buttons = input::get_mouse_state(x, y);
    *x = *x * graphics::screen_width() / preferences::virtual_screen_width();
    *y = *y * graphics::screen_height() / preferences::virtual_screen_height();
    return buttons;
}
