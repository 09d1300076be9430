// The callable interface through which formulas read and write the rest of the system, its counted
// base, and the general-purpose callables: named values with a fallback and two backup scopes.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"

// The base of every intrusively counted object. Counts are plain ints: main thread only.
class reference_counted_object {
public:
    reference_counted_object() : count_(0) {}
    // A copy is a new object and starts uncounted.
    reference_counted_object(const reference_counted_object&) : count_(0) {}
    reference_counted_object& operator=(const reference_counted_object&) { return *this; }
    virtual ~reference_counted_object() {}

    void add_ref() const { ++count_; }
    void dec_ref() const {
        if (--count_ == 0) delete this;
    }
    int refcount() const { return count_; }

private:
    mutable int count_;
};

inline void intrusive_ptr_add_ref(const reference_counted_object* obj) {
    obj->add_ref();
}
inline void intrusive_ptr_release(const reference_counted_object* obj) {
    obj->dec_ref();
}

namespace game_logic {

enum FORMULA_ACCESS_TYPE { FORMULA_READ_ONLY, FORMULA_WRITE_ONLY, FORMULA_READ_WRITE };

struct formula_input {
    std::string name;
    FORMULA_ACCESS_TYPE access;
    explicit formula_input(const std::string& name, FORMULA_ACCESS_TYPE access = FORMULA_READ_WRITE)
        : name(name), access(access) {}
};

class formula_callable : public reference_counted_object {
public:
    // has_self makes query_value answer "self" with the object itself.
    explicit formula_callable(bool has_self = true) : has_self_(has_self) {}

    variant query_value(const std::string& key) const {
        if (has_self_ && key == "self") return variant(this);
        return get_value(key);
    }

    virtual ~formula_callable() {}
    virtual void get_inputs(std::vector<formula_input>* inputs) const;
    virtual void set_value(const std::string& key, const variant& value);
    virtual void set_value_by_slot(int slot, const variant& value);
    // Orders objects for value comparison; the default compares identity.
    virtual int compare(const formula_callable* other) const;
    virtual void serialize_to_string(std::string& str) const;
    virtual variant get_value(const std::string& key) const = 0;
    // The value of a slot of the callable's definition.
    virtual variant get_value_by_slot(int slot) const;

    // The value of the slot when the callable keeps its values as they are, so that a slot read
    // can take one without a call; null otherwise, and for a slot beyond them.
    const variant* kept_slot_value(int slot) const {
        return static_cast<size_t>(slot) < slot_count_ ? slot_values_ + slot : nullptr;
    }

    // An int slot value read without any effect that anyone could see: false for a value of
    // another kind, and for a callable that cannot promise this (see pure_int_by_slot).
    bool int_by_slot(int slot, int* result) const {
        if (!slot_values_) return pure_int_by_slot(slot, result);
        const variant* value = kept_slot_value(slot);
        if (!value || !value->is_int()) return false;
        *result = value->as_int();
        return true;
    }
    // By default none: reading a slot may do anything.
    virtual bool pure_int_by_slot(int /*slot*/, int* /*result*/) const { return false; }
    // The same for a name: false unless the callable holds an int under it and can promise that
    // reading it has no effect.
    virtual bool pure_int_by_name(const std::string& /*key*/, int* /*result*/) const {
        return false;
    }

    // A number for the way the callable names its slots: while it lasts, each of its own names
    // stays at the slot name_slot finds it at, and pure_int_by_name of a name is int_by_slot of
    // that slot. 0 for a callable that names no slots; no two namings, of any callables at any
    // time, are the same (take_slot_naming), so that a reader may remember where a name was.
    uint64_t slot_naming() const { return slot_naming_; }
    // The slot of the name under slot_naming(), or -1 for a name that is not the callable's own.
    virtual int name_slot(const std::string& /*key*/) const { return -1; }
    // A naming never given before; never 0.
    static uint64_t take_slot_naming();

protected:
    // The values stay where they are until the next call; values may be null for none.
    void set_slot_values(const variant* values, size_t count) {
        slot_values_ = values;
        slot_count_ = count;
    }
    void set_slot_naming(uint64_t naming) { slot_naming_ = naming; }

private:
    bool has_self_;
    const variant* slot_values_ = nullptr;
    size_t slot_count_ = 0;
    uint64_t slot_naming_ = 0;
};

typedef boost::intrusive_ptr<formula_callable> formula_callable_ptr;
typedef boost::intrusive_ptr<const formula_callable> const_formula_callable_ptr;

// A callable that can be written as a KSN node and referred to from stored values by address id.
class ksn_serializable_formula_callable : public formula_callable {
public:
    explicit ksn_serializable_formula_callable(bool has_self = true) : formula_callable(has_self) {}
    virtual ksn::node_ptr serialize_to_ksn() const = 0;
};

typedef boost::intrusive_ptr<ksn_serializable_formula_callable>
    ksn_serializable_formula_callable_ptr;
typedef boost::intrusive_ptr<const ksn_serializable_formula_callable>
    const_ksn_serializable_formula_callable_ptr;

// Named values; keys it does not hold go to the fallback, which it does not own.
class map_formula_callable : public formula_callable {
public:
    typedef std::map<std::string, variant> value_map;

    explicit map_formula_callable(const formula_callable* fallback = nullptr);
    explicit map_formula_callable(const value_map& values);
    // One value per attribute, each read from its stored form; no fallback.
    explicit map_formula_callable(ksn::const_node_ptr node);
    // A copy of the values, without the fallback.
    map_formula_callable(const map_formula_callable& other);

    map_formula_callable& add(const std::string& key, const variant& value);
    // The stored value of the key for updating in place; created as null when absent.
    variant& add_direct_access(const std::string& key);

    // Each value's stored form as the attribute of its key.
    void write(ksn::node_ptr node) const;

    value_map::const_iterator begin() const { return values_.begin(); }
    value_map::const_iterator end() const { return values_.end(); }

    void get_inputs(std::vector<formula_input>* inputs) const override;
    void set_value(const std::string& key, const variant& value) override;
    variant get_value(const std::string& key) const override;
    bool pure_int_by_name(const std::string& key, int* result) const override;

private:
    value_map values_;
    const formula_callable* fallback_;
};

typedef boost::intrusive_ptr<map_formula_callable> map_formula_callable_ptr;
typedef boost::intrusive_ptr<const map_formula_callable> const_map_formula_callable_ptr;

// Looks a key up in main, then (when main answers null) in backup. Both must outlive the scope.
class formula_callable_with_backup : public formula_callable {
public:
    formula_callable_with_backup(const formula_callable& main, const formula_callable& backup)
        : formula_callable(false), main_(main), backup_(backup) {}

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;

private:
    const formula_callable& main_;
    const formula_callable& backup_;
};

// Looks a key up in a value (an object answers through its callable, any other value answers
// only "self"), then (when that is null) in backup.
class formula_variant_callable_with_backup : public formula_callable {
public:
    formula_variant_callable_with_backup(const variant& var, const formula_callable& backup)
        : formula_callable(false), var_(var), backup_(backup) {}

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;

private:
    variant var_;
    const formula_callable& backup_;
};

}  // namespace game_logic
