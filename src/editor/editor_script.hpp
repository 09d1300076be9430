// The Scripts menu: named formulas of "data/editor/scripts.cfg" that edit the level in bulk. A
// script reads the selected cells and returns commands, which the editor carries out afterwards
// as one step to undo.
#pragma once

#include <string>
#include <vector>

class editor;

namespace editor_script {

// The ids in file order, read once; an id the file repeats is listed each time.
std::vector<std::string> all_script_names();
// Runs the script of that id on the editor; an unknown id does nothing. A script that did not
// parse is reported again instead.
void execute(const std::string& id, editor& e);

}  // namespace editor_script
