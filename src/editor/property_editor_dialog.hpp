// The side dialog of the object-selection tool: the selected object's picture, its difficulty
// range, its label and every editor variable its type declares, each with a control that
// changes it at once (outside the undo history).
#pragma once

#include <string>
#include <vector>

#include "editor/editor_dialogs.hpp"
#include "objects/entity.hpp"

namespace editor_dialogs {

class property_editor_dialog : public editor_side_dialog {
public:
    explicit property_editor_dialog(editor& e);
    ~property_editor_dialog() override;

    // Null empties the dialog.
    void set_entity(entity_ptr e);
    const entity_ptr& get_entity() const { return entity_; }
    void init() override;

    void change_min_difficulty(int delta);
    void change_max_difficulty(int delta);
    void change_label();
    void change_text_property(const std::string& name);
    void change_level_property(const std::string& name);
    void change_label_property(const std::string& name);
    void toggle_property(const std::string& name);
    void set_enum_property(const std::string& name, const std::vector<std::string>& labels,
                           int row);
    void change_property(const std::string& name, int amount);

    const gui::widget_ptr& context_menu() const { return context_menu_; }

private:
    entity_ptr entity_;
    gui::widget_ptr context_menu_;
};

}  // namespace editor_dialogs
