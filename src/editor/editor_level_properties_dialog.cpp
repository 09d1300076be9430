/*
 * Shows the level's values in a full-screen dialog and writes each change straight into the level.
 * Every handler follows the same path: ask for a value, set it on the level, then call init, which
 * throws all widgets away and builds them from the level again. No widget therefore has to be kept
 * in step by hand, and no pointer to one may be kept across init. The popup with the backgrounds
 * is the one widget remembered between calls.
 */
#include "editor/editor_level_properties_dialog.hpp"

#include <algorithm>
#include <memory>

#include "editor/choose_level_dialog.hpp"
#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/checkbox.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"
#include "gui/text_entry_widget.hpp"
#include "level/background.hpp"
#include "level/level.hpp"

namespace editor_dialogs {

namespace {

gui::widget_ptr text_button(const std::string& text, const std::function<void()>& action) {
    return gui::widget_ptr(new gui::button(white_label(text), action));
}

// Whole tiles: a segment as long as the level, rounded up to the next multiple of 32.
int whole_tiles(int length) {
    // 70 becomes 96, while 64 and 0 are already multiples and stay as they are.
    while (length % 32 != 0)
        ++length;
    return length;
}

// Ticking makes one segment as wide as the level and widens the level to match, keeping its corner
// and height: a level 1000 wide gets segments and boundaries of 1024. Unticking only sets the
// segment width to 0, and the boundaries keep the rounded width. The closing init decides anew
// which of the two checkboxes is shown.
void toggle_horizontally_segmented_level(editor_level_properties_dialog* d, level* lvl,
                                         bool ticked) {
    if (ticked) {
        const rect& b = lvl->boundaries();
        const int w = whole_tiles(b.w());
        lvl->set_segments(w, lvl->segment_height());
        lvl->set_boundaries(rect(b.x(), b.y(), w, b.h()));
    } else {
        lvl->set_segments(0, lvl->segment_height());
    }
    d->init();
}

// The same for the height: 600 becomes 608 for both the segments and the boundaries, and unticking
// leaves the level at 608.
void toggle_vertically_segmented_level(editor_level_properties_dialog* d, level* lvl,
                                       bool ticked) {
    if (ticked) {
        const rect& b = lvl->boundaries();
        const int h = whole_tiles(b.h());
        lvl->set_segments(lvl->segment_width(), h);
        lvl->set_boundaries(rect(b.x(), b.y(), b.w(), h));
    } else {
        lvl->set_segments(lvl->segment_width(), 0);
    }
    d->init();
}

}  // namespace

editor_level_properties_dialog::editor_level_properties_dialog(editor& e)
    : gui::dialog(0, 0, graphics::screen_width(), graphics::screen_height()), editor_(e) {
    set_background_alpha(255);
    init();
}

editor_level_properties_dialog::~editor_level_properties_dialog() {}

void editor_level_properties_dialog::init() {
    clear();
    level* lvl = &editor_.get_level();
    add_widget(white_label("Level Properties", 48), 10, 10);

    gui::grid_ptr title(new gui::grid(2));
    title->add_col(white_label(lvl->title(), 36));
    title->add_col(text_button("Change Title", [this]() { change_title(); }));
    add_widget(title);

    gui::grid_ptr background(new gui::grid(2));
    background->add_col(white_label("Background"));
    const std::string& id = lvl->background_id();
    // A level without a background has an empty id, which would leave the button with no text to
    // click.
    background->add_col(
        text_button(id.empty() ? "(no background)" : id, [this]() { change_background(); }));
    add_widget(background);

    gui::grid_ptr neighbours(new gui::grid(3));
    neighbours->set_hpad(10);
    neighbours->add_col(white_label("Next Level"));
    neighbours->add_col(white_label(lvl->next_level()));
    neighbours->add_col(text_button("Set", [this]() { change_next_level(); }));
    neighbours->add_col(white_label("Previous Level"));
    neighbours->add_col(white_label(lvl->previous_level()));
    neighbours->add_col(text_button("Set", [this]() { change_previous_level(); }));
    add_widget(neighbours);

    gui::widget_ptr horizontal(new gui::checkbox(
        "Horizontally Segmented Level", lvl->segment_width() != 0,
        [this, lvl](bool ticked) { toggle_horizontally_segmented_level(this, lvl, ticked); }));
    add_widget(horizontal);
    gui::widget_ptr vertical(new gui::checkbox(
        "Vertically Segmented Level", lvl->segment_height() != 0,
        [this, lvl](bool ticked) { toggle_vertically_segmented_level(this, lvl, ticked); }));
    add_widget(vertical);
    // Segments run in one direction at most.
    if (lvl->segment_height() != 0) remove_widget(horizontal);
    if (lvl->segment_width() != 0) remove_widget(vertical);
}

void editor_level_properties_dialog::change_title() {
    gui::dialog d(0, 0, graphics::screen_width(), graphics::screen_height());
    d.add_widget(white_label("Change Title", 48));
    d.add_widget(white_label("Name:"));
    std::shared_ptr<gui::text_entry_widget> entry(new gui::text_entry_widget);
    d.add_widget(entry);
    d.show_modal();
    // Cancelling leaves the level's title alone, and since nothing changed the widgets need no
    // rebuilding.
    if (d.cancelled()) return;
    editor_.get_level().set_title(entry->text());
    init();
}

void editor_level_properties_dialog::change_background() {
    std::vector<std::string> ids = background::get_available_backgrounds();
    if (ids.empty()) return;
    // Sorted before the grid is filled and before the callback copies the list, so that row n of
    // the popup and ids[n] are the same background.
    std::sort(ids.begin(), ids.end());
    gui::grid_ptr grid = make_popup_grid(1);
    grid->register_selection_callback(
        [this, ids](int row) { execute_change_background(ids, row); });
    for (const std::string& id : ids)
        grid->add_col(white_label(id));
    show_popup_at_mouse(*this, &context_menu_, grid);
}

void editor_level_properties_dialog::execute_change_background(const std::vector<std::string>& ids,
                                                               int index) {
    // The popup is closed before the index is looked at, so a selection outside the list only
    // dismisses it. The pointer is reset too, so that a second call doesn't try to remove the same
    // popup again.
    if (context_menu_) {
        remove_widget(context_menu_);
        context_menu_.reset();
    }
    if (index < 0 || index >= int(ids.size())) return;
    editor_.get_level().set_background_by_id(ids[size_t(index)]);
    init();
}

void editor_level_properties_dialog::change_next_level() {
    const std::string name = show_choose_level_dialog("Next Level");
    // An empty name means no level was chosen, and the present neighbour is kept; there is no way
    // here to clear it.
    if (!name.empty()) editor_.get_level().set_next_level(name);
    init();
}

void editor_level_properties_dialog::change_previous_level() {
    const std::string name = show_choose_level_dialog("Previous Level");
    if (!name.empty()) editor_.get_level().set_previous_level(name);
    init();
}

}  // namespace editor_dialogs

// Blocks until the dialog is closed. The dialog lives on the stack, so its callbacks may hold this
// pointers only for as long as the modal loop runs.
void editor::edit_level_properties() {
    editor_dialogs::editor_level_properties_dialog d(*this);
    d.show_modal();
}
