/*
 * Builds the object palette from the editor's shared list of object types. init() lays it out from
 * the current category, the editor's current object and its facing, so a change to one of them
 * shows once init() has run again. A click on a picture goes through set_character and a row of
 * the popup through set_category, and both end in init(). The buttons carry positions in the
 * shared list, so they hold only until that list is reloaded.
 */
#include "editor/character_editor_dialog.hpp"

#include <set>

#include "editor/editor.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/image_widget.hpp"
#include "gui/label.hpp"
#include "objects/editor_entity_info.hpp"

namespace editor_dialogs {

namespace {

gui::widget_ptr frame_picture(const editor::enemy_type& t, int size) {
    std::shared_ptr<gui::image_widget> picture(new gui::image_widget(t.frame_->img()));
    picture->set_area(t.frame_->area());
    picture->set_dim(size, size);
    return picture;
}

}  // namespace

// The palette opens on the category of the first type; with no types the category is empty and
// init() adds no pictures.
character_editor_dialog::character_editor_dialog(editor& e)
    : editor_side_dialog(e, graphics::screen_width() - 220, 160, 220, 440),
      category_(editor::all_enemy_types().empty() ? std::string()
                                                  : editor::all_enemy_types().front().category),
      first_index_(-1) {
    init();
}

character_editor_dialog::~character_editor_dialog() = default;

void character_editor_dialog::init() {
    // Everything is laid out anew below, so the old widgets go first; a second init() would
    // otherwise add another set over them.
    clear();
    context_menu_.reset();
    set_padding(20);
    const gui::widget_ptr category_button =
        caption_button(category_, [this]() { show_category_menu(); });
    add_widget(category_button, 10, 10);

    gui::grid_ptr grid(new gui::grid(3));
    grid->set_max_height(height() - 50);
    first_index_ = -1;
    const std::vector<editor::enemy_type>& types = editor::all_enemy_types();
    for (size_t i = 0; i < types.size(); ++i) {
        const editor::enemy_type& t = types[i];
        if (t.category != category_) continue;
        // Earliest position in the full list that belongs to the category, or -1 when nothing
        // matches, which set_category tests. With types of categories a, b, b and category b it is
        // 1.
        if (first_index_ == -1) first_index_ = int(i);
        // set_character expects a position in the full list, not a place in the grid.
        const int index = int(i);
        gui::widget_ptr button(
            new gui::button(frame_picture(t, 36), [this, index]() { set_character(index); }));
        button->set_dim(40, 40);
        std::string tooltip = t.node->attr("type").str();
        const const_editor_entity_info_ptr info = t.preview->editor_info();
        if (info && !info->help().empty()) tooltip += "\n" + info->help();
        button->set_tooltip(tooltip);
        grid->add_col(palette_cell(button, index == editor_.cur_object()));
    }
    grid->finish_row();
    add_widget(grid);

    const gui::widget_ptr facing = caption_button(editor_.face_right() ? "right" : "left",
                                                  [this]() { editor_.toggle_facing(); });
    facing->set_tooltip("f  Change Facing");
    add_widget(facing, category_button->x() + category_button->width() + 10, 10);
}

void character_editor_dialog::set_character(int index) {
    const std::vector<editor::enemy_type>& types = editor::all_enemy_types();
    // The palette follows the object to its category. An index out of range leaves the category
    // alone, and editor::set_object wraps it round.
    if (index >= 0 && index < int(types.size())) category_ = types[size_t(index)].category;
    editor_.set_object(index);
    init();
}

void character_editor_dialog::set_category(const std::string& category) {
    category_ = category;
    init();
    // init() has just found the first index; set_character runs it once more, now with that object
    // current, so that its cell is framed.
    if (first_index_ != -1) set_character(first_index_);
}

void character_editor_dialog::show_category_menu() {
    gui::grid_ptr grid = category_popup([this]() { close_context_menu(); });
    grid->set_max_height(height());
    std::set<std::string> listed;
    for (const editor::enemy_type& t : editor::all_enemy_types()) {
        // insert() yields false for a category already listed, so a category gets one row,
        // pictured by its earliest type.
        if (!listed.insert(t.category).second) continue;
        grid->add_col(frame_picture(t, 28));
        grid->add_col(white_label(t.category));
        const std::string category = t.category;
        grid->register_row_selection_callback([this, category]() { set_category(category); });
    }
    open_side_dialog_popup(*this, grid, -20, &context_menu_);
}

void character_editor_dialog::close_context_menu() {
    close_side_dialog_popup(*this, &context_menu_);
}

}  // namespace editor_dialogs
