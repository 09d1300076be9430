// Parsing and running formula texts in tests: the value of a text, its stored form, and what a
// text that fails wrote on the diagnostics stream.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"
#include "variant_test_support.hpp"
#include "foundation/diagnostics.hpp"

inline game_logic::formula_ptr parse(const std::string& text,
                                     game_logic::function_symbol_table* symbols = nullptr,
                                     const game_logic::formula_callable_definition* def = nullptr) {
    return game_logic::formula_ptr(new game_logic::formula(ksn::value(text), symbols, def));
}

// The value of the text against the callable (a fresh empty map when null).
inline variant run(const std::string& text, const game_logic::formula_callable* vars = nullptr,
                   game_logic::function_symbol_table* symbols = nullptr) {
    const game_logic::formula f(ksn::value(text), symbols);
    return vars ? f.execute(*vars) : f.execute();
}

inline game_logic::map_formula_callable_ptr vars() {
    return game_logic::map_formula_callable_ptr(new game_logic::map_formula_callable());
}

// A case of a table: a formula text and the stored form of its value.
struct text_case {
    const char* text;
    const char* value;
};

// What parsing the text, and running it against vars unless that is null, wrote on the
// diagnostics stream before the formula error it must end in, whose message is one of the
// lines written.
inline std::string error_output(const std::string& text, const game_logic::formula_callable* vars,
                                game_logic::function_symbol_table* symbols) {
    diagnostics::capture printed;
    try {
        const game_logic::formula f(ksn::value(text), symbols);
        if (vars) f.execute(*vars);
    } catch (const game_logic::formula_error& e) {
        const std::string out = printed.take();
        EXPECT_FALSE(e.message.empty()) << text;
        EXPECT_NE(("\n" + out).find("\n" + e.message + "\n"), std::string::npos)
            << "message '" << e.message << "' of " << text << " in:\n"
            << out;
        return out;
    }
    ADD_FAILURE() << (vars ? "no formula error: " : "parsed: ") << text;
    return std::string();
}

// What the parse of a failing text wrote on the diagnostics stream; a text that parses fails the
// test.
inline std::string parse_error_output(const std::string& text,
                                      game_logic::function_symbol_table* symbols = nullptr) {
    return error_output(text, nullptr, symbols);
}

// What evaluating the text wrote on the diagnostics stream before the formula error it must end in.
inline std::string formula_error_output(const std::string& text,
                                        const game_logic::formula_callable* vars,
                                        game_logic::function_symbol_table* symbols = nullptr) {
    return error_output(text, vars, symbols);
}

// The grammar's own message: the report the formula adds after it is cut off.
inline std::string syntax_error(const std::string& text,
                                game_logic::function_symbol_table* symbols = nullptr) {
    const std::string out = parse_error_output(text, symbols);
    const std::string report = "ERROR WHILE PARSING AT UNKNOWN:-1::\n" + text + "\n";
    const size_t at = out.rfind(report);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? out : out.substr(0, at);
}
