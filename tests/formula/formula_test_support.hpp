// Parsing and running formula texts in tests: the value of a text, the report of one that fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

// The value of the text against the callable (an empty one by default).
inline variant run(const std::string& text, const game_logic::formula_callable* vars = nullptr,
                   game_logic::function_symbol_table* symbols = nullptr) {
    const game_logic::formula f(ksn::value(text), symbols);
    return vars ? f.execute(*vars) : f.execute();
}

// What the parse of a failing text wrote on standard error; a text that parses fails the test.
inline std::string parse_error_output(const std::string& text,
                                      game_logic::function_symbol_table* symbols = nullptr) {
    testing::internal::CaptureStderr();
    try {
        game_logic::formula f(ksn::value(text), symbols);
    } catch (const game_logic::formula_error&) {
        return testing::internal::GetCapturedStderr();
    }
    testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "parsed: " << text;
    return std::string();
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
