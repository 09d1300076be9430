// Parsing and running formula texts for the tests of the expression tree, the operators, the
// functions and the constants.
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

namespace expr_test {

using game_logic::formula_callable;
using game_logic::function_symbol_table;
using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

inline game_logic::formula_ptr parse(const std::string& text,
                                     function_symbol_table* symbols = nullptr,
                                     const game_logic::formula_callable_definition* def = nullptr) {
    return game_logic::formula_ptr(new game_logic::formula(ksn::value(text), symbols, def));
}

// The value of the text against vars (a fresh empty map when null).
inline variant eval(const std::string& text, const formula_callable* vars = nullptr,
                    function_symbol_table* symbols = nullptr) {
    const game_logic::formula_ptr f = parse(text, symbols);
    return vars ? f->execute(*vars) : f->execute();
}

// The stored form, which shows kinds apart: 3 and 3.000, 'a' and a.
inline std::string shown(const variant& v) {
    std::string out;
    v.serialize_to_string(out);
    return out;
}

inline map_formula_callable_ptr vars() {
    return map_formula_callable_ptr(new map_formula_callable());
}

// What evaluating the text wrote on standard error before the formula error it must end in.
inline std::string formula_error_output(const std::string& text, const formula_callable* vars,
                                        function_symbol_table* symbols = nullptr) {
    testing::internal::CaptureStderr();
    try {
        const game_logic::formula_ptr f = parse(text, symbols);
        f->execute(*vars);
    } catch (const game_logic::formula_error&) {
        return testing::internal::GetCapturedStderr();
    }
    testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "no formula error: " << text;
    return std::string();
}

// A case of a table: a formula text and the stored form of its value.
struct text_case {
    const char* text;
    const char* value;
};

}  // namespace expr_test
