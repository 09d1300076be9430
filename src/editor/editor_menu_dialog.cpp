/*
 * Builds a row of menu buttons whose popups drive the editor, and runs the prompts for opening,
 * creating and renaming levels. A button calls its show method, which collects the items from the
 * editor's present state and passes them to show_menu. Picking a row leads to execute_menu_item,
 * which runs that item's action and then drops the popup kept in context_menu_. Moving to another
 * level takes two steps: the current editor is marked done, and the new name is stored as the last
 * edited level.
 */
#include "editor/editor_menu_dialog.hpp"

#include <SDL.h>

#include "editor/choose_level_dialog.hpp"
#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_hooks.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/input.hpp"
#include "gui/label.hpp"
#include "gui/text_entry_widget.hpp"
#include "level/load_level.hpp"
#include "runtime/debug_console.hpp"

namespace {

using editor_dialogs::white_label;

// A full-screen prompt for a name; empty when it was left with Escape.
std::string ask_name(const std::string& title, const std::string& prompt, std::string message) {
    gui::dialog d(0, 0, graphics::screen_width(), graphics::screen_height());
    d.add_widget(white_label(title, 48));
    if (!message.empty()) d.add_widget(white_label(message));
    d.add_widget(white_label(prompt));
    std::shared_ptr<gui::text_entry_widget> entry(new gui::text_entry_widget);
    d.add_widget(entry);
    d.show_modal();
    // Escape and an entry left blank both come back as an empty string, and the callers take
    // either as giving up.
    return d.cancelled() ? std::string() : entry->text();
}

}  // namespace

// The dialog keeps a reference to the editor, and the menu actions use it later, so the editor
// must outlive the dialog.
editor_menu_dialog::editor_menu_dialog(editor& e, int w, int h)
    : gui::dialog(0, 0, w, h), editor_(e) {
    set_background_alpha(255);
    init();
}

// Clearing first lets this run again without piling up a second row of buttons.
void editor_menu_dialog::init() {
    clear();
    // The column count matches the number of entries in the table below, which keeps the bar on
    // one row; change them together.
    gui::grid_ptr grid(new gui::grid(6));
    const std::pair<const char*, void (editor_menu_dialog::*)()> menus[] = {
        {"File", &editor_menu_dialog::show_file_menu},
        {"Edit", &editor_menu_dialog::show_edit_menu},
        {"View", &editor_menu_dialog::show_view_menu},
        {"Window", &editor_menu_dialog::show_window_menu},
        {"Statistics", &editor_menu_dialog::show_statistics_menu},
        {"Scripts", &editor_menu_dialog::show_scripts_menu},
    };
    for (const auto& m : menus) {
        // The lambda needs its own copy of the member pointer, since both the loop variable and
        // the table are gone by the time a button is pressed.
        void (editor_menu_dialog::*show)() = m.second;
        grid->add_col(gui::widget_ptr(new gui::button(white_label(m.first), [this, show]() {
            (this->*show)();
        })));
    }
    add_widget(grid);
}

// Each item fills one row of two cells, description and hotkey, so the row number reported by the
// grid is also the item's index. The hotkey is only shown here; nothing in the menu binds the key.
void editor_menu_dialog::show_menu(const std::vector<menu_item>& items) {
    gui::grid_ptr grid = make_popup_grid(2);
    // The items are captured by value because callers pass a temporary list that dies long before
    // a row is picked.
    grid->register_selection_callback([this, items](int row) { execute_menu_item(items, row); });
    for (const menu_item& item : items) {
        grid->add_col(white_label(item.description));
        grid->add_col(white_label(item.hotkey));
    }
    show_popup_at_mouse(*this, &context_menu_, grid);
}

void editor_menu_dialog::execute_menu_item(const std::vector<menu_item>& items, int index) {
    // An index outside the list, such as -1, runs no action, but the popup is still taken down
    // below.
    if (index >= 0 && index < int(items.size())) items[size_t(index)].action();
    // The action may have shown another popup already.
    remove_widget(context_menu_);
    context_menu_.reset();
}

// These lambdas capture the editor pointer or the dialog, not copies of state, so an action works
// on whatever the editor holds when it is picked.
std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::file_menu() {
    editor* e = &editor_;
    return {
        {"New...", "", [this]() { new_level(); }},
        {"Open...", "ctrl+o", [this]() { open_level(); }},
        {"Save", "ctrl+s", [e]() { e->save_level(); }},
        {"Save As...", "", [this]() { save_level_as(); }},
        {"Exit", "<esc>", [e]() { e->quit(); }},
    };
}

std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::edit_menu() {
    editor* e = &editor_;
    std::vector<menu_item> items = {
        {"Level Properties", "", [e]() { e->edit_level_properties(); }},
        {"Undo", "u", [e]() { e->undo_command(); }},
        {"Redo", "r", [e]() { e->redo_command(); }},
        {"Edit Object...", "", [e]() { e->edit_current_object(); }},
        {"New Object...", "", [e]() { e->create_new_object(); }},
    };
    // Duplicating needs a selection, so the entry is left out when there is none. It goes last,
    // which keeps the positions of the other entries fixed.
    if (!editor_.get_level().editor_selection().empty())
        items.push_back({"Duplicate Object(s)", "ctrl+d", [e]() { e->duplicate_selected_objects(); }});
    return items;
}

std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::view_menu() {
    editor* e = &editor_;
    level* lvl = &editor_.get_level();
    // The visibility flags are read once, so that label and action agree: a menu that opened with
    // "Hide Foreground" sets the foreground to hidden, even if the flag has changed in the
    // meantime.
    const bool fg = lvl->show_foreground(), bg = lvl->show_background();
    return {
        {"Zoom Out", "x", [e]() { e->zoom_out(); }},
        {"Zoom In", "z", [e]() { e->zoom_in(); }},
        {fg ? "Hide Foreground" : "Show Foreground", "f", [lvl, fg]() { lvl->set_show_foreground(!fg); }},
        {bg ? "Hide Background" : "Show Background", "b", [lvl, bg]() { lvl->set_show_background(!bg); }},
        {showing_stats() ? "Hide Stats" : "Show Stats", "", []() { toggle_show_stats(); }},
        {showing_grid() ? "Hide Grid" : "Show Grid", "", []() { toggle_show_grid(); }},
    };
}

// Lists the levels that have an editor, marking the last edited one with a star. The star is only
// in the label: the action captures the plain name, which is what switch_to_level compares.
std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::window_menu() {
    std::vector<menu_item> items;
    for (const auto& entry : editor::all_editors()) {
        const std::string name = entry.first;
        items.push_back({name == editor::last_edited_level() ? name + " *" : name, "",
                         [this, name]() { switch_to_level(name); }});
    }
    return items;
}

std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::statistics_menu() {
    editor* e = &editor_;
    return {
        {"Details...", "", [e]() { e->show_stats(); }},
        {"Refresh stats", "", [e]() { e->download_stats(); }},
    };
}

std::vector<editor_menu_dialog::menu_item> editor_menu_dialog::scripts_menu() {
    std::vector<menu_item> items;
    editor* e = &editor_;
    // The id is copied into each action, since the reference is valid only for its turn of the
    // loop.
    for (const std::string& id : editor::script_names())
        items.push_back({id, "", [e, id]() { e->run_script(id); }});
    return items;
}

void editor_menu_dialog::show_file_menu() {
    show_menu(file_menu());
}

void editor_menu_dialog::show_edit_menu() {
    show_menu(edit_menu());
}

void editor_menu_dialog::show_view_menu() {
    show_menu(view_menu());
}

void editor_menu_dialog::show_window_menu() {
    show_menu(window_menu());
}

void editor_menu_dialog::show_statistics_menu() {
    show_menu(statistics_menu());
}

void editor_menu_dialog::show_scripts_menu() {
    show_menu(scripts_menu());
}

// An empty name, as from a chooser left without a choice, and the level already being edited both
// leave everything as it is, including the popup.
void editor_menu_dialog::switch_to_level(const std::string& level) {
    if (level.empty() || level == editor::last_edited_level()) return;
    // The popup goes before the editor is marked done. execute_menu_item removes it again
    // afterwards, by then through an empty pointer.
    remove_widget(context_menu_);
    context_menu_.reset();
    editor_.set_done();
    editor::set_last_edited_level(level);
}

void editor_menu_dialog::open_level() {
    switch_to_level(show_choose_level_dialog("Open Level"));
}

// The checks run from the typed text to the disk, and the first problem found is the one reported.
// A name such as "a/b" is turned down for its slash before the general name rules or the file
// system are consulted.
std::string editor_menu_dialog::new_level_problem(const std::string& name) {
    if (name.find('/') != std::string::npos) return "a new level goes into the level folder";
    const std::string problem = level_name_problem(name);
    if (!problem.empty()) return problem;
    if (sys::file_exists(preferences::level_path() + name)) return "a level of that name exists";
    return std::string();
}

// Asks until the name is usable or the prompt is given up. A rejected name returns as the next
// prompt's message, for example "a/b": a new level goes into the level folder.
void editor_menu_dialog::new_level() {
    std::string message;
    while (true) {
        const std::string name = ask_name("New Level", "Filename:", message);
        if (name.empty()) return;
        message = new_level_problem(name);
        if (!message.empty()) {
            message = "\"" + name + "\": " + message;
            continue;
        }
        // The empty level must be on disk before the editor is told to move to it. If writing
        // fails, the failure is logged and shown in the console, and the current level stays open.
        if (!sys::write_file(preferences::level_path() + name, "[level]\n[/level]\n")) {
            const std::string failure = "Could not write the new level " + name;
            diagnostics::out() << failure << "\n";
            debug_console::add_message(failure);
            return;
        }
        editor_.set_done();
        editor::set_last_edited_level(name);
        return;
    }
}

// Repeats the prompt with the reason for as long as level_name_problem objects. The editor takes
// on the new name only once that check returns an empty string.
void editor_menu_dialog::save_level_as() {
    std::string message;
    while (true) {
        const std::string name = ask_name("Save As", "Name:", message);
        if (name.empty()) return;
        message = level_name_problem(name);
        if (message.empty()) {
            editor_.change_level_filename(name);
            return;
        }
        message = "\"" + name + "\": " + message;
    }
}
