/*
 * Replaces two entries in a copy of the current editor hooks and stores it back, so the other
 * entries stay unchanged.
 */
#include "tools/tools_hooks.hpp"

#include <string>

#include "editor/editor_hooks.hpp"
#include "tools/utility_object_editor.hpp"

void install_tools_hooks() {
    install_editor_hooks();

    editor_hooks editor = get_editor_hooks();
    editor.new_object_type = [] { run_object_editor(std::vector<std::string>()); };
    editor.edit_object_type = [](const std::string& type) { edit_object_type(type); };
    set_editor_hooks(editor);
}
