/*
 * Carries references between objects through stored text by turning addresses into ids and back.
 * On writing, the innermost record collects required objects and those written in place, and
 * write_objects() emits the difference, so it has to run after the values are written and before
 * the scope closes. On reading, objects enter one shared map under their ids, and closing the read
 * scope resolves the waiting variants from it.
 */
#include "formula/ksn_formula_callable.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/asserts.hpp"

namespace {

typedef std::set<game_logic::const_ksn_serializable_formula_callable_ptr> object_set;

struct scope_record {
    object_set objects_to_write_;
    object_set objects_written_;
};

// Main thread only, like the values that use them.
std::vector<std::unique_ptr<scope_record>> scopes;
std::map<int64_t, game_logic::formula_callable_ptr> loaded_objects;

}  // namespace

ksn_formula_callable_serialization_scope::ksn_formula_callable_serialization_scope() {
    scopes.push_back(std::unique_ptr<scope_record>(new scope_record));
}

ksn_formula_callable_serialization_scope::~ksn_formula_callable_serialization_scope() {
    // Drops the newest record whichever scope is closing, so scopes must end in the reverse order
    // of their creation.
    scopes.pop_back();
}

bool ksn_formula_callable_serialization_scope::is_active() {
    return !scopes.empty();
}

std::string ksn_formula_callable_serialization_scope::address_id(const void* obj) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", obj);
    return buf;
}

std::string ksn_formula_callable_serialization_scope::require_serialized_object(
    const game_logic::ksn_serializable_formula_callable* obj) {
    FATAL_CHECK(!scopes.empty(),
                "require_serialized_object() called when there is no "
                "ksn_formula_callable_serialization_scope");
    scopes.back()->objects_to_write_.insert(obj);
    return address_id(obj);
}

void ksn_formula_callable_serialization_scope::register_serialized_object(
    const game_logic::ksn_serializable_formula_callable* obj, ksn::node_ptr node) {
    FATAL_CHECK(!scopes.empty(),
                "register_serialized_object() called when there is no "
                "ksn_formula_callable_serialization_scope");
    // The object may also stand in objects_to_write_; write_objects() skips it there, so the order
    // of the two calls does not matter.
    scopes.back()->objects_written_.insert(obj);
    node->set_attr("_addr", ksn::value(address_id(obj)));
}

// Writing one object may require further objects. The walk goes over the live set in identity
// order and starts again while a pass still wrote something, so that no reference to an object
// required meanwhile reads back as null.
ksn::node_ptr ksn_formula_callable_serialization_scope::write_objects() const {
    ksn::node_ptr res(new ksn::node("serialized_objects"));
    // Each record has its own allocation, so this reference holds even if a nested scope makes the
    // vector grow.
    const object_set& to_write = scopes.back()->objects_to_write_;
    object_set done = scopes.back()->objects_written_;
    // If A requires B and B sorts before A, the first pass writes A, the second B, and the third
    // writes nothing and ends the loop.
    for (bool wrote = true; wrote;) {
        wrote = false;
        // Set iterators stay valid while serialize_to_ksn requires more objects.
        for (auto it = to_write.begin(); it != to_write.end(); ++it) {
            if (!done.insert(*it).second) continue;
            ksn::node_ptr node = (*it)->serialize_to_ksn();
            node->set_attr("_addr", ksn::value(address_id(it->get())));
            res->add_child(node);
            wrote = true;
        }
    }
    return res;
}

ksn_formula_callable_read_scope::ksn_formula_callable_read_scope() {}

ksn_formula_callable_read_scope::~ksn_formula_callable_read_scope() {
    for (variant* v : variant_loading::take_all()) {
        *v = variant(get_loaded_object(v->as_callable_loading()).get());
    }
    loaded_objects.clear();
}

void ksn_formula_callable_read_scope::register_loaded_object(int64_t id,
                                                             game_logic::formula_callable_ptr obj) {
    loaded_objects[id] = obj;
}

game_logic::formula_callable_ptr ksn_formula_callable_read_scope::get_loaded_object(int64_t id) {
    // An unknown id gains a null entry here, and null is what the caller gets.
    return loaded_objects[id];
}
