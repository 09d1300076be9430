/*
 * Holds one process-wide hooks record, which the setter replaces whole by copy.
 */
#include "foundation/foundation_hooks.hpp"

namespace {

foundation_hooks installed;

}  // namespace

void set_foundation_hooks(const foundation_hooks& hooks) {
    installed = hooks;
}

const foundation_hooks& get_foundation_hooks() {
    return installed;
}
