// The narrow column beside the tool palette listing the level's tile layers: a click hides or
// shows a layer as one undoable step, the pointer over a row makes the level draw that layer
// highlighted.
#pragma once

#include <vector>

#include "editor/editor_dialogs.hpp"

namespace gui {
class gui_section_widget;
}

namespace editor_dialogs {

class editor_layers_dialog : public editor_side_dialog {
public:
    struct layer_row {
        gui::gui_section_widget* checkbox;  // the grid holds it
        int zorder;
        bool hidden;  // when the row was built
    };

    explicit editor_layers_dialog(editor& e);
    ~editor_layers_dialog() override;

    void init() override;
    void row_selected(int row);
    void row_mouseover(int row);

    const std::vector<layer_row>& rows() const { return rows_; }

private:
    std::vector<layer_row> rows_;
};

}  // namespace editor_dialogs
