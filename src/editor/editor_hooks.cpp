/*
 * Keeps the one editor_hooks record and plugs the editor into the runtime hooks, which are
 * installed first, then copied, given edit_level and set back, so that their other fields stay as
 * installed.
 */
#include "editor/editor_hooks.hpp"

#include "editor/editor.hpp"
#include "runtime/runtime_hooks.hpp"

namespace {

editor_hooks installed;

std::string edit_level(const std::string& level_id, int x, int y) {
    editor::edit(level_id.c_str(), x, y);
    return editor::last_edited_level();
}

}  // namespace

void set_editor_hooks(const editor_hooks& hooks) {
    installed = hooks;
}

const editor_hooks& get_editor_hooks() {
    return installed;
}

void install_editor_hooks() {
    install_runtime_hooks();

    runtime_hooks runtime = get_runtime_hooks();
    runtime.edit_level = &edit_level;
    set_runtime_hooks(runtime);
}
