// The palette of the tile tools: the tilesets of one category as preview buttons, the one the
// tools paint with framed in white, a popup of every category, and "," and "." stepping through
// the category.
#pragma once

#include <string>

#include "editor/editor_dialogs.hpp"

namespace editor_dialogs {

class tileset_editor_dialog : public editor_side_dialog {
public:
    explicit tileset_editor_dialog(editor& e);
    ~tileset_editor_dialog() override;

    void init() override;
    void select_tileset(int index);
    // Selects the category's first tileset, when it has one.
    void select_category(const std::string& category);
    void show_category_menu();
    void close_context_menu();

    bool handle_event(const SDL_Event& event, bool claimed) override;

    const std::string& category() const { return category_; }
    int first_index() const { return first_index_; }
    const gui::widget_ptr& context_menu() const { return context_menu_; }

private:
    gui::widget_ptr context_menu_;
    std::string category_;
    int first_index_;
};

}  // namespace editor_dialogs
