#include "formula/formula_callable_definition.hpp"

#include <map>

namespace game_logic {

namespace {

class simple_definition : public formula_callable_definition {
public:
    template <typename It>
    simple_definition(It begin, It end) {
        for (It it = begin; it != end; ++it)
            entries_.push_back(entry(*it));
    }

    int get_slot(const std::string& key) const override {
        for (size_t i = 0; i != entries_.size(); ++i) {
            if (entries_[i].id == key) return static_cast<int>(i);
        }
        return -1;
    }

    const entry* get_entry(int slot) const override {
        return in_range(slot) ? &entries_[slot] : nullptr;
    }

    entry* get_mutable_entry(int slot) override {
        return in_range(slot) ? &entries_[slot] : nullptr;
    }

    int num_slots() const override { return static_cast<int>(entries_.size()); }

private:
    bool in_range(int slot) const {
        return slot >= 0 && static_cast<size_t>(slot) < entries_.size();
    }

    std::vector<entry> entries_;
};

// Main thread only.
std::map<std::string, const formula_callable_definition*>& registry() {
    static std::map<std::string, const formula_callable_definition*> definitions;
    return definitions;
}

}  // namespace

formula_callable_definition_ptr create_formula_callable_definition(const std::string* begin,
                                                                   const std::string* end) {
    return formula_callable_definition_ptr(new simple_definition(begin, end));
}

formula_callable_definition_ptr create_formula_callable_definition(
    std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
    return formula_callable_definition_ptr(new simple_definition(begin, end));
}

void register_formula_callable_definition(const std::string& id,
                                          const formula_callable_definition* def) {
    registry()[id] = def;
}

const formula_callable_definition* get_formula_callable_definition(const std::string& id) {
    return registry()[id];
}

}  // namespace game_logic
