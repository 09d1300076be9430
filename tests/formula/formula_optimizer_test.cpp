#include "formula/formula_optimizer.hpp"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "formula_test_support.hpp"
#include "foundation/string_utils.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::expression_ptr;
using game_logic::formula;
using game_logic::function_expression;
using game_logic::map_formula_callable;

// The root node of the parsed text.
expression_ptr root_of(const std::string& text,
                       game_logic::function_symbol_table* symbols = nullptr) {
    return formula(ksn::value(text), symbols).expression();
}

struct fold_case {
    const char* text;
    const char* value;  // the folded value's debug text; null when the root must not fold
};

TEST(ConstantFolding, FoldsWhatReadsNothingFromTheCallable) {
    const fold_case cases[] = {
        {"1 + 2", "3"},
        {"[1, 2, 3]", "[1, 2, 3]"},
        {"{'a' -> 1}", "{'a'->1}"},
        {"'abc'", "'abc'"},
        {"0d6", "0"},
        {"1 where x = y", "1"},
        {"(2 + 3) * 4", "20"},
        {"[1, 2][1] + 1", "3"},
        {"x + 1", nullptr},
        {"'a{x}'", nullptr},
        {"3d6", nullptr},
        {"def(x) x + 1", nullptr},
        {"x where x = 1", nullptr},
        {"self", nullptr},
        {"[1, x]", nullptr},
    };
    for (const fold_case& c : cases) {
        const expression_ptr root = root_of(c.text);
        variant v;
        const bool folded = root->can_reduce_to_variant(v);
        EXPECT_EQ(folded, c.value != nullptr) << c.text;
        if (folded && c.value) {
            EXPECT_EQ(v.to_debug_string(), c.value) << c.text;
        }
        // A replacement carries the text of the range it stands for.
        EXPECT_EQ(root->str(), c.text);
    }
}

// A roll is never folded, so the parse refuses a long one at once instead of rolling it.
TEST(ConstantFolding, ParsingALongRollDrawsNoNumber) {
    const unsigned int seed = rng::get_seed();
    const formula roll(ksn::value("[2000000000d6]"));
    EXPECT_EQ(rng::get_seed(), seed);
    variant v;
    EXPECT_FALSE(root_of("[3d6]")->can_reduce_to_variant(v));
    EXPECT_GE(run("5d6").as_int(), 5);
}

TEST(ConstantFolding, ScreenConstantsFoldAtParseTime) {
    variant v;
    ASSERT_TRUE(root_of("SCREEN_WIDTH / 2")->can_reduce_to_variant(v));
    EXPECT_EQ(v.as_int(), run("SCREEN_WIDTH").as_int() / 2);
}

// After folding, each node takes its own cheaper form.
TEST(ConstantFolding, NodesTakeTheirOptimisedForms) {
    struct shape_case {
        const char* text;
        const char* root_name;
    };
    const shape_case cases[] = {
        {"x and y", "_and"}, {"x or y", "_or"}, {"x + 1", "_add"}, {"1 + x", "_add"},
        {"x - 1", "_sub"},   {"2 * x", "_mul"}, {"x / 2", "_div"}, {"x / 0", "_op"},
        {"x = 1", "_eq"},    {"x >= 1", "_ge"}, {"1 - x", "_op"},  {"x % 2", "_op"},
        {"x", "_id"},        {"x.y", "_dot"},
    };
    for (const shape_case& c : cases)
        EXPECT_STREQ(root_of(c.text)->name(), c.root_name) << c.text;
}

TEST(ConstantFolding, FormulaErrorsOfConstantsFailTheParse) {
    const std::string out = parse_error_output("5[0]");
    EXPECT_NE(out.find("illegal usage of operator []: called on 5 value: 5'\n"), std::string::npos)
        << out;
    // The failed fold left no mark behind: the next constant folds again.
    variant v;
    EXPECT_TRUE(root_of("2 + 2")->can_reduce_to_variant(v));
}

// A function node of a table of our own: counts its evaluations, and can refuse static evaluation
// or parse a formula of its own while it runs.
int evaluations = 0;

class probe_function : public function_expression {
public:
    probe_function(const args_list& args, bool refuse_static, bool parse_inner)
        : function_expression("probe", args, 0, 0),
          refuse_static_(refuse_static),
          parse_inner_(parse_inner) {}

    variant execute(const game_logic::formula_callable&) const override {
        if (refuse_static_) game_logic::fail_if_static_evaluation();
        ++evaluations;
        if (parse_inner_) {
            variant v;
            const bool inner_folded = root_of("1 + 1")->can_reduce_to_variant(v);
            return variant(inner_folded ? 1 : 0);
        }
        std::vector<variant> fresh;
        return variant(&fresh);
    }

private:
    bool refuse_static_;
    bool parse_inner_;
};

class probe_table : public game_logic::function_symbol_table {
public:
    expression_ptr create_function(
        const std::string& name, const function_expression::args_list& args,
        const game_logic::formula_callable_definition* def) const override {
        if (name == "fresh") return expression_ptr(new probe_function(args, true, false));
        if (name == "shared") return expression_ptr(new probe_function(args, false, false));
        if (name == "inner") return expression_ptr(new probe_function(args, false, true));
        return function_symbol_table::create_function(name, args, def);
    }
};

TEST(ConstantFolding, FailIfStaticEvaluationKeepsAValueFresh) {
    probe_table symbols;
    evaluations = 0;
    const formula shared(ksn::value("shared()"), &symbols);
    EXPECT_EQ(evaluations, 1);
    shared.execute();
    shared.execute();
    EXPECT_EQ(evaluations, 1);

    evaluations = 0;
    const formula fresh(ksn::value("fresh()"), &symbols);
    EXPECT_EQ(evaluations, 0);
    const variant a = fresh.execute(), b = fresh.execute();
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(a.refcount(), 1);

    game_logic::fail_if_static_evaluation();  // outside a fold: nothing happens
}

// A formula parsed while a constant is being folded is not folded itself.
TEST(ConstantFolding, NoFoldInsideAFold) {
    probe_table symbols;
    EXPECT_EQ(formula(ksn::value("inner()"), &symbols).execute().as_int(), 0);
    variant v;
    EXPECT_TRUE(root_of("1 + 1")->can_reduce_to_variant(v));
}

}  // namespace
