/*
 * Shows the tilesets of one category as a grid of buttons and sets the editor's current tileset
 * from clicks, a category popup or two keys. The shown category is kept here, while the chosen
 * index belongs to the editor. Changes to either go through init, which rebuilds the grid from
 * both and notes the category's first tileset for select_category. While the popup is open,
 * unclaimed events go to it instead of the palette.
 */
#include "editor/tileset_editor_dialog.hpp"

#include <set>

#include "editor/editor.hpp"
#include "editor/preview_tileset_widget.hpp"
#include "foundation/asserts.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"

namespace editor_dialogs {

tileset_editor_dialog::tileset_editor_dialog(editor& e)
    : editor_side_dialog(e, graphics::screen_width() - 220, 160, 220, 440),
      category_(editor::all_tilesets().empty() ? std::string()
                                               : editor::all_tilesets().front().category),
      first_index_(-1) {
    init();
}

tileset_editor_dialog::~tileset_editor_dialog() = default;

void tileset_editor_dialog::init() {
    clear();
    // Every rebuild also drops the popup, so picking a category in it needs no separate close.
    context_menu_.reset();
    set_padding(20);
    const std::vector<editor::tileset>& sets = editor::all_tilesets();
    // With no tilesets no index can pass, so building the dialog needs at least one.
    FATAL_CHECK(editor_.get_tileset() >= 0 && editor_.get_tileset() < int(sets.size()),
                "editor_.get_tileset() >= 0 && editor_.get_tileset() < editor_.all_tilesets().size()");
    add_widget(caption_button(category_, [this]() { show_category_menu(); }), 10, 10);
    gui::grid_ptr grid(new gui::grid(3));
    first_index_ = -1;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].category != category_) continue;
        // An index into the full list, not a grid position: with categories a, b, b and b shown it
        // is 1. It stays -1 when nothing matches.
        if (first_index_ == -1) first_index_ = int(i);
        gui::widget_ptr preview(new gui::preview_tileset_widget(*sets[i].preview));
        preview->set_dim(40, 40);
        const int index = int(i);
        gui::widget_ptr button(new gui::button(preview, [this, index]() { select_tileset(index); }));
        button->set_dim(44, 44);
        grid->add_col(palette_cell(button, index == editor_.get_tileset()));
    }
    grid->finish_row();
    add_widget(grid);
}

void tileset_editor_dialog::select_tileset(int index) {
    if (index == editor_.get_tileset()) return;
    editor_.set_tileset(index);
    init();
}

void tileset_editor_dialog::select_category(const std::string& category) {
    category_ = category;
    // Must come before the selection, because it finds first_index_ for the new category. It is
    // also the only rebuild when that tileset is already the current one, as select_tileset then
    // returns early.
    init();
    if (first_index_ != -1) select_tileset(first_index_);
}

void tileset_editor_dialog::show_category_menu() {
    gui::grid_ptr grid = category_popup([this]() { close_context_menu(); });
    grid->set_claim_clicks(true);
    std::set<std::string> listed;
    for (const editor::tileset& t : editor::all_tilesets()) {
        // A category gets one row, at its first appearance and with that tileset's preview, even
        // if its tilesets are scattered through the list.
        if (!listed.insert(t.category).second) continue;
        gui::widget_ptr preview(new gui::preview_tileset_widget(*t.preview));
        preview->set_dim(48, 48);
        grid->add_col(preview);
        grid->add_col(white_label(t.category));
        const std::string category = t.category;
        grid->register_row_selection_callback([this, category]() { select_category(category); });
    }
    open_side_dialog_popup(*this, grid, 0, &context_menu_);
}

void tileset_editor_dialog::close_context_menu() {
    close_side_dialog_popup(*this, &context_menu_);
}

bool tileset_editor_dialog::handle_event(const SDL_Event& event, bool claimed) {
    if (claimed) return gui::dialog::handle_event(event, true);
    if (context_menu_) {
        // The popup alone sees events while it is open; it may close itself meanwhile.
        const gui::widget_ptr popup = context_menu_;
        SDL_Event ev = event;
        normalize_event(&ev);
        const gui::container_dispatch scope(*this);
        return popup->process_event(ev, false);
    }
    if (event.type == SDL_KEYDOWN &&
        (event.key.keysym.sym == SDLK_COMMA || event.key.keysym.sym == SDLK_PERIOD)) {
        const int step = event.key.keysym.sym == SDLK_COMMA ? -1 : 1;
        const std::vector<editor::tileset>& sets = editor::all_tilesets();
        // Steps over tilesets of other categories: with a, b, a and index 0, a period tries 1,
        // then stops at 2. The bound ends the search when no tileset matches. The new index is
        // used at once to read the list, so it must be in range after set_tileset.
        for (size_t n = 0; n < sets.size(); ++n) {
            editor_.set_tileset(editor_.get_tileset() + step);
            if (sets[size_t(editor_.get_tileset())].category == category_) break;
        }
        init();
        // Passed on as claimed, since the key has already been used here.
        return gui::dialog::handle_event(event, true);
    }
    return gui::dialog::handle_event(event, false);
}

}  // namespace editor_dialogs
