/*
 * Numbers names as slots for formulas to be compiled against, and finds such numberings by id. One
 * kind of definition numbers a plain list from 0; the other stacks more names on a base, whose
 * slots keep their numbers. A look-up by id tries the calling thread's scoped entries, then the
 * registry that all threads share under a mutex. Both hold plain pointers, so a definition must
 * outlive its registration and whoever still uses the pointer found.
 */
#include "formula/formula_callable_definition.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "foundation/asserts.hpp"

namespace game_logic {

namespace {

// A slot is a position in entries_, which does not grow after construction, so slot numbers and
// entry pointers hold for the definition's lifetime.
class simple_definition : public formula_callable_definition {
public:
    template <typename It>
    simple_definition(It begin, It end) {
        for (It it = begin; it != end; ++it)
            entries_.push_back(entry(*it));
    }

    int get_slot(const std::string& key) const override {
        // The first match wins: for the names a, b, a the key a gives 0, and slot 2 is reached
        // only by number.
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
    // Accepts the -1 of a failed get_slot, for which the entry getters then return null.
    bool in_range(int slot) const {
        return slot >= 0 && static_cast<size_t>(slot) < entries_.size();
    }

    std::vector<entry> entries_;
};

// The clauses of a where expression on top of the definition of the callable it is evaluated
// against, or on top of an enclosing where's: the callable's own names come first, then the
// inner clauses, which hide outer ones of the same name.
class extended_definition : public formula_callable_definition {
public:
    // The base's slot count is read once, here, so the base must not gain slots later. Over a base
    // of 3 slots, the names x and y get slots 3 and 4; a further extension with x starts at 5.
    extended_definition(const formula_callable_definition* base,
                        const std::vector<std::string>& names)
        : base_(base),
          root_(root_of(base)),
          first_(base ? base->num_slots() : 0),
          own_(names.begin(), names.end()) {}

    // Asks the root first, then the own names, then the enclosing extensions. In the example above
    // x gives 5, hiding slot 3, and y is found through the base as 4; a clause named like one of
    // the root's keys still gives the root's slot. The last step is skipped when the base is the
    // root, which has already been asked.
    int get_slot(const std::string& key) const override {
        const int root_slot = root_ ? root_->get_slot(key) : -1;
        if (root_slot != -1) return root_slot;
        const int own = own_.get_slot(key);
        if (own != -1) return first_ + own;
        return base_ && base_ != root_ ? base_->get_slot(key) : -1;
    }

    const entry* get_entry(int slot) const override {
        if (slot < first_) return base_ ? base_->get_entry(slot) : nullptr;
        return own_.get_entry(slot - first_);
    }

    int num_slots() const override { return first_ + own_.num_slots(); }

private:
    // One step suffices at any depth, since each extension has stored its own root. A null def
    // gives a null root.
    static const formula_callable_definition* root_of(const formula_callable_definition* def) {
        const extended_definition* extended = dynamic_cast<const extended_definition*>(def);
        return extended ? extended->root_ : def;
    }

    const formula_callable_definition* base_;
    const formula_callable_definition* root_;
    int first_;
    simple_definition own_;
};

typedef std::map<std::string, const formula_callable_definition*> definition_map;

// Formulas compiled on level loader threads look definitions up while the main thread builds
// object types; every access takes the lock.
std::mutex registry_mutex;
// Made at first use, so a registration during static initialisation finds a ready map. The caller
// must already hold registry_mutex.
definition_map& registry() {
    static definition_map definitions;
    return definitions;
}

// The calling thread's scoped registrations, innermost last.
thread_local std::vector<std::pair<std::string, const formula_callable_definition*>> scoped;

}  // namespace

formula_callable_definition_ptr create_formula_callable_definition(const std::string* begin,
                                                                   const std::string* end) {
    return formula_callable_definition_ptr(new simple_definition(begin, end));
}

formula_callable_definition_ptr create_formula_callable_definition(
    std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
    return formula_callable_definition_ptr(new simple_definition(begin, end));
}

formula_callable_definition_ptr create_extended_definition(const formula_callable_definition* base,
                                                           const std::vector<std::string>& names) {
    return formula_callable_definition_ptr(new extended_definition(base, names));
}

void register_formula_callable_definition(const std::string& id,
                                          const formula_callable_definition* def) {
    const std::lock_guard<std::mutex> lock(registry_mutex);
    // A second registration of an id replaces the first.
    registry()[id] = def;
}

const formula_callable_definition* get_formula_callable_definition(const std::string& id) {
    // Needs no lock, as the list belongs to this thread. A scoped null ends the search too, hiding
    // the registry's entry.
    for (auto i = scoped.rbegin(); i != scoped.rend(); ++i) {
        if (i->first == id) return i->second;
    }
    const std::lock_guard<std::mutex> lock(registry_mutex);
    // Uses find because operator[] would add a null entry for an unknown id.
    const definition_map::const_iterator found = registry().find(id);
    return found == registry().end() ? nullptr : found->second;
}

scoped_formula_callable_definition::scoped_formula_callable_definition(
    const std::string& id, const formula_callable_definition* def)
    : id_(id) {
    scoped.emplace_back(id, def);
}

scoped_formula_callable_definition::~scoped_formula_callable_definition() {
    // Scopes must end on the thread that began them, innermost first, because the destructor
    // simply drops the last entry.
    FATAL_CHECK(!scoped.empty() && scoped.back().first == id_,
                "scoped definitions end in the order they began: " << id_);
    scoped.pop_back();
}

}  // namespace game_logic
