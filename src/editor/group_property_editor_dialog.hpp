// The side dialog of a selection of several objects: one button that makes them a group of the
// level, as one undoable step.
#pragma once

#include <vector>

#include "gui/dialog.hpp"
#include "level/level_entity.hpp"
#include "objects/entity.hpp"

class editor;

namespace editor_dialogs {

class group_property_editor_dialog : public gui::dialog {
public:
    explicit group_property_editor_dialog(editor& e);
    ~group_property_editor_dialog() override;

    // The objects the dialog offers to group; rebuilds it.
    void set_group(const std::vector<entity_ptr>& objects);
    void init();
    // Groups the editor's selection, which the handlers keep equal to the list given here.
    void group_objects();

private:
    editor& editor_;
    std::vector<entity_ptr> group_;
};

// The objects of a level's list (its editor selection) as the dialog takes them.
std::vector<entity_ptr> entities_of(const std::vector<level_entity_ptr>& objects);

}  // namespace editor_dialogs
