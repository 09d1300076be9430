#include "formula/formula_function.hpp"

namespace game_logic {

const functions_map& get_builtin_function_table() {
    static functions_map functions;
    return functions;
}

}  // namespace game_logic
