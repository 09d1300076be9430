/*
 * Keeps one program-wide hook record, which each set_formula_hooks call replaces whole.
 */
#include "formula/formula_hooks.hpp"

namespace {

formula_hooks installed;

}  // namespace

void set_formula_hooks(const formula_hooks& hooks) {
    installed = hooks;
}

const formula_hooks& get_formula_hooks() {
    return installed;
}
