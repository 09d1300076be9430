#include "formula/formula_callable_utils.hpp"

#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

variant slot_formula_callable::get_value(const std::string& key) const {
    if (names_) {
        for (size_t i = 0; i != names_->size(); ++i) {
            if (util::same_string((*names_)[i], key)) {
                FATAL_CHECK_INDEX(i, values_);
                return values_[i];
            }
        }
    }
    FATAL_CHECK(fallback_, "GET VALUE " << key << " FROM SLOT CALLABLE");
    return fallback_->query_value(key);
}

variant slot_formula_callable::get_value_by_slot(int slot) const {
    FATAL_CHECK_INDEX(slot, values_);
    return values_[slot];
}

}  // namespace game_logic
