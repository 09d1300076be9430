// The tool palette: one button per tool in the editor's top right corner.
#pragma once

#include <vector>

#include "editor/editor.hpp"
#include "gui/border_widget.hpp"
#include "gui/dialog.hpp"

class editor_mode_dialog : public gui::dialog {
public:
    editor_mode_dialog(editor& e, int x, int y, int w, int h);
    void init();
    // Frames the button of the effective tool.
    void show_tool(editor::EDIT_TOOL tool);
    const std::vector<gui::border_widget*>& tool_borders() const { return tool_borders_; }
    void select_tool(int tool);

private:
    bool handle_event(const SDL_Event& event, bool claimed) override;

    editor& editor_;
    std::vector<gui::border_widget*> tool_borders_;
};
