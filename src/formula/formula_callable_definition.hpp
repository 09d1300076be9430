// Static descriptions of the keys of a kind of callable, numbered as slots so that formulas
// compiled against one read values by slot; and the registry of named definitions.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace game_logic {

class formula_callable_definition;
typedef boost::shared_ptr<formula_callable_definition> formula_callable_definition_ptr;
typedef boost::shared_ptr<const formula_callable_definition> const_formula_callable_definition_ptr;

class formula_callable_definition {
public:
    struct entry {
        explicit entry(const std::string& id) : id(id), type_definition(nullptr) {}
        std::string id;
        // The definition of the callable that the key's value holds, or null.
        const formula_callable_definition* type_definition;
        // Owns type_definition when the entry made it.
        formula_callable_definition_ptr type_definition_holder;
    };

    virtual ~formula_callable_definition() {}
    // -1 when the key is not a slot.
    virtual int get_slot(const std::string& key) const = 0;
    // Null for a slot out of range.
    virtual const entry* get_entry(int slot) const = 0;
    // Null when the definition cannot be changed.
    virtual entry* get_mutable_entry(int /*slot*/) { return nullptr; }
    virtual int num_slots() const = 0;
};

// One slot per name, in the given order.
formula_callable_definition_ptr create_formula_callable_definition(const std::string* begin,
                                                                   const std::string* end);
formula_callable_definition_ptr create_formula_callable_definition(
    std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end);

// The slots of base (may be null) followed by one slot per name, in the given order. A name that
// the first definition under the extensions knows keeps its slot there; the new names hide those
// of the extensions under them. base must outlive the result.
formula_callable_definition_ptr create_extended_definition(const formula_callable_definition* base,
                                                           const std::vector<std::string>& names);

// The process-wide registry refers to definitions without owning them. Any thread may register
// and look up; a look-up changes nothing.
void register_formula_callable_definition(const std::string& id,
                                          const formula_callable_definition* def);
// Null for an id not registered. A scoped registration of the calling thread comes first.
const formula_callable_definition* get_formula_callable_definition(const std::string& id);

// Registers def under id for the calling thread alone while the scope lives, hiding any other
// registration of the id there; the one before comes back when the scope ends. So a definition
// is named only while its owner compiles with it, never after the owner is gone, and formulas
// compiled on other threads meanwhile never see it.
class scoped_formula_callable_definition {
public:
    scoped_formula_callable_definition(const std::string& id,
                                       const formula_callable_definition* def);
    ~scoped_formula_callable_definition();
    scoped_formula_callable_definition(const scoped_formula_callable_definition&) = delete;
    scoped_formula_callable_definition& operator=(const scoped_formula_callable_definition&) =
        delete;

private:
    std::string id_;
};

}  // namespace game_logic
