// The palette of the object-placing tool: the placeable object types of one category as picture
// buttons, the one a click places framed in white, a popup of every category, and the facing of
// placed objects.
#pragma once

#include <string>

#include "editor/editor_dialogs.hpp"

namespace editor_dialogs {

class character_editor_dialog : public editor_side_dialog {
public:
    explicit character_editor_dialog(editor& e);
    ~character_editor_dialog() override;

    void init() override;
    void set_character(int index);
    // Selects the category's first object type, when it has one.
    void set_category(const std::string& category);
    void show_category_menu();
    void close_context_menu();

    const std::string& category() const { return category_; }
    int first_index() const { return first_index_; }
    const gui::widget_ptr& context_menu() const { return context_menu_; }

private:
    std::string category_;
    gui::widget_ptr context_menu_;
    int first_index_;
};

}  // namespace editor_dialogs
