#include "editor/editor_hooks.hpp"

#include "runtime/runtime_hooks.hpp"

namespace {

editor_hooks installed;

}  // namespace

void set_editor_hooks(const editor_hooks& hooks) {
    installed = hooks;
}

const editor_hooks& get_editor_hooks() {
    return installed;
}

void install_editor_hooks() {
    install_runtime_hooks();
}
