#include "tools/tools_hooks.hpp"

#include "runtime/runtime_hooks.hpp"

void install_tools_hooks() {
    install_runtime_hooks();
}
