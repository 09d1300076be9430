// Object references in stored values. While a level is written, referenced objects are recorded
// under address ids; while it is read, references stay object_loading values until the read closes.
#pragma once

#include <cstdint>
#include <string>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_node.hpp"

// Opens a scope record for its lifetime; scopes nest and the innermost one is used.
class ksn_formula_callable_serialization_scope {
public:
    ksn_formula_callable_serialization_scope();
    ~ksn_formula_callable_serialization_scope();
    ksn_formula_callable_serialization_scope(const ksn_formula_callable_serialization_scope&) =
        delete;
    ksn_formula_callable_serialization_scope& operator=(
        const ksn_formula_callable_serialization_scope&) = delete;

    static bool is_active();

    // The id by which every write refers to the object: "0x" and lowercase hexadecimal digits.
    static std::string address_id(const void* obj);

    // Records an object that a stored value refers to; returns its address id.
    static std::string require_serialized_object(
        const game_logic::ksn_serializable_formula_callable* obj);
    // Records an object written in place and gives its node the "_addr" attribute.
    static void register_serialized_object(const game_logic::ksn_serializable_formula_callable* obj,
                                           ksn::node_ptr node);

    // A "serialized_objects" element holding every required object not written in place.
    ksn::node_ptr write_objects() const;
};

// Brackets one read: closing it turns every object_loading value into the object registered
// under its id, or null.
class ksn_formula_callable_read_scope {
public:
    ksn_formula_callable_read_scope();
    ~ksn_formula_callable_read_scope();
    ksn_formula_callable_read_scope(const ksn_formula_callable_read_scope&) = delete;
    ksn_formula_callable_read_scope& operator=(const ksn_formula_callable_read_scope&) = delete;

    static void register_loaded_object(int64_t id, game_logic::formula_callable_ptr obj);
    static game_logic::formula_callable_ptr get_loaded_object(int64_t id);
};
