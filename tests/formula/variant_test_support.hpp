// Short builders of values and a counting callable, shared by the tests of the formula values.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/variant.hpp"

inline variant dec(int thousandths) {
    return variant(decimal::from_raw_value(thousandths));
}
inline variant str(const std::string& s) {
    return variant(s);
}

inline variant list(std::initializer_list<variant> items) {
    std::vector<variant> v(items);
    return variant(&v);
}

inline variant map_of(std::initializer_list<std::pair<variant, variant>> entries) {
    std::map<variant, variant> m;
    for (const auto& entry : entries)
        m[entry.first] = entry.second;
    return variant(&m);
}

// The stored form, which shows kinds apart: 3 and 3.000, 'a' and a.
inline std::string shown(const variant& v) {
    std::string out;
    v.serialize_to_string(out);
    return out;
}

// The address as the C conversion %p writes it, as the debug text and the address ids show it.
inline std::string address_text(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// A callable with fixed keys that reports its own destruction.
class probe_callable : public game_logic::formula_callable {
public:
    explicit probe_callable(bool* destroyed = nullptr, bool has_self = true)
        : formula_callable(has_self), destroyed_(destroyed) {}
    ~probe_callable() override {
        if (destroyed_) *destroyed_ = true;
    }

    game_logic::map_formula_callable values;

    void get_inputs(std::vector<game_logic::formula_input>* inputs) const override {
        values.get_inputs(inputs);
    }
    variant get_value(const std::string& key) const override { return values.query_value(key); }

private:
    bool* destroyed_;
};
