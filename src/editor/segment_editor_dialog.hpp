// The side dialog of the segment tool: the start difficulty of the selected segment, kept in the
// level's variables and changed in steps of 1 and 10. Not undoable, and no unsaved change.
#pragma once

#include <string>

#include "formula/variant.hpp"
#include "gui/dialog.hpp"

class editor;

namespace editor_dialogs {

class segment_editor_dialog : public gui::dialog {
public:
    explicit segment_editor_dialog(editor& e);
    ~segment_editor_dialog() override;

    // A negative segment empties the dialog.
    void set_segment(int segment);
    void init();
    // Stores the value as the segment's integer difficulty, whatever was there, and rebuilds.
    void set_segment_start_difficulty(int value);

private:
    editor& editor_;
    int segment_;
};

// The level variable that holds the segment's start difficulty.
std::string segment_difficulty_variable(int segment);

// A start difficulty as the dialog counts from it: an absent value (null) is 0 and a decimal its
// whole units, truncated toward zero. False, with 0, for a value of another kind, which a level
// file edited by hand may hold.
bool segment_difficulty_number(const variant& value, int* difficulty);
// The same as the designer reads it: the number, or the kind of value that holds none.
std::string segment_difficulty_text(const variant& value);

}  // namespace editor_dialogs
