#include "formula/formula_callable_utils.hpp"

#include "foundation/asserts.hpp"

namespace game_logic {

namespace {

// Names are short: comparing them in line beats a call of memcmp.
bool same_name(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    for (size_t i = 0; i != n; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

}  // namespace

int slot_formula_callable::name_slot(const std::string& key) const {
    if (names_) {
        for (size_t i = 0; i != names_->size(); ++i) {
            if (same_name((*names_)[i], key)) return static_cast<int>(i);
        }
    }
    return -1;
}

variant slot_formula_callable::get_value(const std::string& key) const {
    const int slot = name_slot(key);
    if (slot >= 0) {
        FATAL_CHECK_INDEX(slot, values_);
        return values_[slot];
    }
    FATAL_CHECK(fallback_, "GET VALUE " << key << " FROM SLOT CALLABLE");
    return fallback_->query_value(key);
}

// Only a value of its own: the fallback may do anything.
bool slot_formula_callable::pure_int_by_name(const std::string& key, int* result) const {
    const int slot = name_slot(key);
    return slot >= 0 && int_by_slot(slot, result);
}

variant slot_formula_callable::get_value_by_slot(int slot) const {
    FATAL_CHECK_INDEX(slot, values_);
    return values_[slot];
}

}  // namespace game_logic
