// The level's own properties: its title, background, the levels its edges lead to and the
// direction it is cut into segments. Each change goes into the level at once, outside the undo
// history and the count of changes; the next save writes it.
#pragma once

#include <string>
#include <vector>

#include "gui/dialog.hpp"

class editor;

namespace editor_dialogs {

class editor_level_properties_dialog : public gui::dialog {
public:
    // Full screen and opaque, built at once.
    explicit editor_level_properties_dialog(editor& e);
    ~editor_level_properties_dialog() override;

    // Every widget again from the level's values; each change below ends with it, from inside
    // the callback of a widget it removes (the toolkit keeps that widget alive until its event
    // handling returns).
    void init();

    void change_title();
    // The sorted background ids in a popup at the pointer.
    void change_background();
    void execute_change_background(const std::vector<std::string>& ids, int index);
    void change_next_level();
    void change_previous_level();

private:
    editor& editor_;
    gui::widget_ptr context_menu_;
};

}  // namespace editor_dialogs
