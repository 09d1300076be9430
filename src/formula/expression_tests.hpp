// The registered unit tests and benchmarks of the expression tree. The checks they are made of are
// exposed so that a failing one can be shown to fail its test.
#pragma once

#include <functional>
#include <string>

#include "formula/variant.hpp"

namespace game_logic {
class formula_callable;
class function_symbol_table;
}  // namespace game_logic

namespace expression_tests {

// Every check writes the failed-check report and throws test::failure_exception when its values
// differ. A formula that does not parse writes "parse error" and fails its check as well.

// Runs f; a formula error inside it writes "parse error" and throws test::failure_exception.
void fail_on_parse_error(const std::function<void()>& f);

// The report and the exception when actual differs from expected (by value).
void require_equal(const char* file, int line, const std::string& actual_text,
                   const std::string& expected_text, const variant& actual,
                   const variant& expected);

// The result of a formula executed against callable (a fresh empty map callable when null), parsed
// with symbols as its function symbol table.
variant run(const std::string& text, const game_logic::formula_callable* callable = nullptr,
            game_logic::function_symbol_table* symbols = nullptr);

// Two formulas read no variables and give equal values.
void check_same_results(const char* file, int line, const std::string& text,
                        const std::string& expected_text);
// A formula's result equals expected.
void check_result(const char* file, int line, const std::string& text, const variant& expected,
                  const game_logic::formula_callable* callable = nullptr,
                  game_logic::function_symbol_table* symbols = nullptr);
// The user-facing text of a formula's result equals expected.
void check_text(const char* file, int line, const std::string& text, const std::string& expected);

}  // namespace expression_tests
