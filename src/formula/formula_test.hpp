// The registered test "formula" and the formula benchmarks, with the two mock game objects they run
// against. The checks are exposed so that a failing one can be shown to fail the test.
#pragma once

#include <string>
#include <vector>

#include "formula/formula_callable.hpp"

namespace formula_test {

// A character: "strength" 15, "agility" 12 and 10 for any other key.
class mock_char : public game_logic::formula_callable {
public:
    mock_char();
    ~mock_char();
    variant get_value(const std::string& key) const override;
};

// A party: "char" its character; "members" three map callables whose strengths are set to 12, 16
// and 14 on every lookup; 0 for any other key.
class mock_party : public game_logic::formula_callable {
public:
    mock_party();
    ~mock_party();
    variant get_value(const std::string& key) const override;

private:
    mock_char c_;
    mutable game_logic::map_formula_callable i_[3];
};

enum subject { CHARACTER, PARTY, NO_CALLABLE };
enum reading { AS_INT, AS_BOOL, AS_STRING };

// One formula and the value it must give. number holds the expected int or truth value, text the
// expected string.
struct check {
    int line;
    const char* formula;
    subject against;
    reading as;
    int number;
    const char* text;
    // Made with formula::create_string_formula rather than parsed.
    bool string_formula;
};

// Runs the checks in order against one character and one party; the first that fails writes its
// report and throws test::failure_exception. A formula that does not parse writes "parse error" and
// fails too.
void run_checks(const std::vector<check>& checks);

}  // namespace formula_test
