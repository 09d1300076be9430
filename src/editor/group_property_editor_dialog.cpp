/*
 * Offers a single button for grouping several selected objects. The constructor takes its list
 * from the level's editor selection and set_group() replaces it; both rebuild the widgets through
 * init(). The held list only decides whether the button appears, as group_objects() passes nothing
 * on and the editor groups its own selection.
 */
#include "editor/group_property_editor_dialog.hpp"

#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"

namespace editor_dialogs {

group_property_editor_dialog::group_property_editor_dialog(editor& e)
    : gui::dialog(graphics::screen_width() - 160, 160, 160, 440),
      editor_(e),
      group_(entities_of(e.get_level().editor_selection())) {
    init();
}

group_property_editor_dialog::~group_property_editor_dialog() {}

void group_property_editor_dialog::set_group(const std::vector<entity_ptr>& objects) {
    group_ = objects;
    init();
}

void group_property_editor_dialog::init() {
    clear();
    set_padding(20);
    if (group_.empty()) return;
    diagnostics::out() << "ADD BUTTON\n";
    add_widget(gui::widget_ptr(new gui::button(white_label("Group Objects"),
                                               [this]() { group_objects(); })),
               10, 10);
}

void group_property_editor_dialog::group_objects() {
    editor_.group_selected_objects();
}

std::vector<entity_ptr> entities_of(const std::vector<level_entity_ptr>& objects) {
    std::vector<entity_ptr> out;
    out.reserve(objects.size());
    // Each entry is dereferenced, so the list must hold no null.
    for (const level_entity_ptr& o : objects) out.push_back(&entity::of(*o));
    return out;
}

}  // namespace editor_dialogs
