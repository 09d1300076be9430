// The object-functions table: which of set and add, the built-ins, the functions of
// "data/functions.cfg" and the language's own a name reaches; argument counts; the shipped
// functions; the listing of help texts; and the HUD's "on_process" calling object functions.
#include "object_functions/custom_object_functions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/texture.hpp"
#include "gui/gui_algorithm.hpp"
#include "gui/gui_hooks.hpp"
#include "level/level.hpp"
#include "objects/command_callable.hpp"
#include "objects/test_entity.hpp"

namespace {

using game_logic::map_formula_callable;

// A built-in of the test's own, with bounds; its value names it.
template <int Min, int Max>
class probe_function : public game_logic::function_expression {
public:
    // The name is chosen from Max alone: 0 gives "probe", anything else "probe_any", so
    // probe_function<1, -1> calls itself "probe_any". It must agree with the name each creator is
    // registered under, because the argument count errors and the value of execute() both show it.
    explicit probe_function(const args_list& args)
        : function_expression(Max == 0 ? "probe" : "probe_any", args, Min, Max) {}

private:
    // The arguments are counted when the call is compiled but never evaluated here, so the result
    // depends on the name alone.
    variant execute(const game_logic::formula_callable&) const override {
        return variant("built-in " + function_name());
    }
};

// The initialiser does the registering before any test runs; the sum only joins the calls into one
// expression and has no meaning. C++ leaves the order of the operands open, so none of these calls
// may rely on another having run.
const int probe_registered =
    register_function_helpstring("probe(): the tests' own built-in") +
    register_function_creator("probe", new specific_function_creator<probe_function<0, 0>>) +
    register_function_helpstring("probe_any(x, ...): takes one argument or more") +
    register_function_creator("probe_any", new specific_function_creator<probe_function<1, -1>>);

// Functions of data of the same names as a built-in, set and add; a recursive one; one calling a
// function defined above it; one defined twice.
const char* const data_functions = R"ksn([functions]
[function]
name="probe"
formula="'data probe'"
[/function]
[function]
name="set"
args="a, b"
formula="'data set'"
[/function]
[function]
name="add"
args="a, b"
formula="'data add'"
[/function]
[function]
name="fact"
args="n"
formula="if(n <= 1, 1, n * fact(n - 1))"
[/function]
[function]
name="fact_plus"
args="n, k"
formula="fact(n) + k"
[/function]
[function]
name="twice"
args="n"
formula="n + n"
[/function]
[function]
name="twice"
args="n"
formula="n * 3"
[/function]
[/functions]
)ksn";

class CustomObjectFunctions : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fixture serves two suites, this one and its DeathTest alias, and each calls
        // SetUpTestSuite. The static local makes the data load once per process. The table is
        // shared, so functions loaded by a single test stay for the tests after it.
        static const bool loaded = [] {
            init_custom_object_functions(ksn::parse_ksn(data_functions));
            return true;
        }();
        (void)loaded;
    }

    static variant run(const std::string& text, const game_logic::formula_callable& vars) {
        // Compiling happens in this constructor, so an unknown function or a wrong argument count
        // throws here, before anything is evaluated.
        const game_logic::formula f(ksn::value(text), get_custom_object_functions_symbol_table());
        return f.execute(vars);
    }
    static variant run(const std::string& text) {
        const boost::intrusive_ptr<map_formula_callable> none(new map_formula_callable);
        return run(text, *none);
    }
};

TEST_F(CustomObjectFunctions, NamesResolveToSetAndAddThenBuiltInsThenDataThenTheLanguage) {
    struct row {
        const char* text;
        const char* value;
    };
    // Values are compared in debug form, in which strings keep their quotes. fact_plus(4, 1) is 24
    // + 1, and twice(2) is 2 * 3 from the second definition, where the first would give 4.
    const row rows[] = {
        {"probe()", "'built-in probe'"},  // a built-in hides a data function
        {"min(1, 5)", "1"},               // the language's own when nobody else has it
        {"fact(5)", "120"},               // a data function calling itself
        {"fact_plus(4, 1)", "25"},        // and one calling a function above it
        {"twice(2)", "6"},                // the later of two definitions
    };
    for (const row& r : rows)
        EXPECT_EQ(run(r.text).to_debug_string(), r.value) << r.text;

    // set and add hide the data functions of their names: they make commands.
    for (const char* text : {"set('n', 1)", "add('n', 1)", "set(n, 1)", "set(me, 'n', 1)"}) {
        // No variables are supplied, so n and me have no value from the test. That does not
        // matter, as the commands are only built here and not executed.
        const variant v = run(text);
        // The data functions would return the strings 'data set' and 'data add', which are not
        // callable. The assertion also guards the as_callable() below it.
        ASSERT_TRUE(v.is_callable()) << text;
        EXPECT_NE(dynamic_cast<const entity_command_callable*>(v.as_callable()), nullptr) << text;
    }
}

// The alias reuses the fixture under a suite name ending in DeathTest, which googletest runs ahead
// of the ordinary suites.
typedef CustomObjectFunctions CustomObjectFunctionsDeathTest;

// In a process of its own: every later formula of the run would get the data "max".
TEST_F(CustomObjectFunctionsDeathTest, ADataFunctionHidesTheLanguagesOwn) {
    // This style starts the test program afresh for the child instead of only forking, so the
    // child holds just what its own set-up loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict, since a failed expectation inside the child would not
    // reach the parent. The data "max" gives 1 - 5 = -4 and exit code 0; the language's own would
    // give 5 and exit code 1.
    EXPECT_EXIT(
        {
            init_custom_object_functions(ksn::parse_ksn(
                "[functions]\n[function]\nname=max\nargs=\"a, b\"\nformula=\"a - b\"\n"
                "[/function]\n[/functions]\n"));
            std::exit(run("max(1, 5)").as_int() == -4 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CustomObjectFunctions, AWrongArgumentCountIsRefusedWhenCompiled) {
    struct row {
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"probe(1)", "'probe': expected [0,0], found 1"},
        {"probe_any()", "'probe_any': expected [1,-1], found 0"},  // -1: no upper bound
        {"set(1)", "'set': expected [2,3], found 1"},
        {"add(1, 2, 3, 4)", "'add': expected [2,3], found 4"},
    };
    for (const row& r : rows) {
        // A capture for each row, so that the text compared below is that of this formula only.
        diagnostics::capture printed;
        EXPECT_THROW(game_logic::formula(ksn::value(r.text),
                                         get_custom_object_functions_symbol_table()),
                     game_logic::formula_error)
            << r.text;
        const std::string expected =
            std::string("ERROR: incorrect number of arguments to function ") + r.message + "\n";
        // Only the start is compared, which leaves room for further output after the message.
        EXPECT_EQ(printed.take().substr(0, expected.size()), expected) << r.text;
    }
    // Six arguments pass because a Max of -1 sets no upper limit, while the minimum of 1 still
    // holds.
    EXPECT_EQ(run("probe_any(1, 2, 3, 4, 5, 6)").as_string(), "built-in probe_any");
}

TEST_F(CustomObjectFunctions, SetAndAddChangeTheObjectTheyNameOrTheOneRunningThem) {
    const level_ptr lvl(new level("commands"));
    lvl->set_as_current_level();
    const entity_ptr runner(new test_entity);
    const boost::intrusive_ptr<map_formula_callable> target(new map_formula_callable);
    // One map is stored under two names, so that both ways of naming a target, an object with a
    // key string and a dotted path such as vars.name, end in the same place.
    const boost::intrusive_ptr<map_formula_callable> vars(new map_formula_callable);
    vars->add("target", variant(target.get()));
    vars->add("vars", variant(target.get()));

    // The whole list of commands is built before the first one runs, yet they act in order on
    // current values: n becomes 5, then 7. The key list starts unset, so the first add makes it
    // [1] and the second [1, 2]. Adding 5 to 'ab' appends its text.
    EXPECT_TRUE(execute_command_value(
        run("[set(target, 'n', 5), add(target, 'n', 2), add(vars.list, [1]), add(vars.list, [2]),"
            " set(vars.name, 'ab'), add(vars.name, 5)]",
            *vars),
        *runner, nullptr));
    EXPECT_EQ(target->query_value("n").as_int(), 7);
    EXPECT_EQ(target->query_value("list").to_debug_string(), "[1, 2]");
    EXPECT_EQ(target->query_value("name").as_string(), "ab5");

    // Without a target object the object running the command is changed; this one keeps no keys.
    diagnostics::capture printed;
    // The 5 is no object, so the second command falls back to the runner just like the first. Two
    // messages are expected because a failed set does not stop the commands after it.
    execute_command_value(run("[set('n', 1), set(5, 'n', 1)]"), *runner, nullptr);
    EXPECT_EQ(printed.take(),
              "ERROR: cannot set key 'n' on object\nERROR: cannot set key 'n' on object\n");
}

TEST_F(CustomObjectFunctions, ABodyThatDoesNotParseKeepsTheFunctionsBeforeIt) {
    diagnostics::capture printed;
    // Functions are entered one by one in file order. The parse error in "broken" leaves the loop,
    // so the function before it is already usable and the one after it is never reached.
    EXPECT_THROW(init_custom_object_functions(ksn::parse_ksn(R"ksn([functions]
[function]
name="kept_before"
formula="41 + 1"
[/function]
[function]
name="broken"
formula="1 +"
[/function]
[function]
name="never_read"
formula="2"
[/function]
[/functions]
)ksn")),
                 game_logic::formula_error);
    EXPECT_NE(printed.take().find("ERROR WHILE PARSING AT"), std::string::npos);
    EXPECT_EQ(run("kept_before()").as_int(), 42);
    const std::vector<std::string> names =
        get_custom_object_functions_symbol_table()->get_function_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "never_read"), 0);
}

TEST_F(CustomObjectFunctions, TheShippedFunctionsCompileAndCompute) {
    init_custom_object_functions(ksn::parse_ksn_from_file("data/functions.cfg"));
    const boost::intrusive_ptr<map_formula_callable> vars(new map_formula_callable);
    // The midpoints differ by 3 across and 4 down, which makes the distance 5. As b lies to the
    // right of a, a faces 1 and b faces -1.
    map_formula_callable* a = new map_formula_callable;
    a->add("midpoint_x", variant(10)).add("midpoint_y", variant(10));
    map_formula_callable* b = new map_formula_callable;
    b->add("midpoint_x", variant(13)).add("midpoint_y", variant(14));
    vars->add("a", variant(a)).add("b", variant(b));
    // approach moves the first number towards the second by at most the third: 5 becomes 8, 8
    // stops at 9 instead of passing it, and 9 goes down to 6.
    EXPECT_EQ(run("[sign(-7), sign(0), sign(3), clamp(15, 0, 10), clamp(-2, 0, 10),"
                  " approach(5, 9, 3), approach(8, 9, 3), approach(9, 2, 3),"
                  " facing_toward(a, b), facing_toward(b, a), distance(a, b)]",
                  *vars)
                  .to_debug_string(),
              "[-1, 0, 1, 10, 0, 8, 9, 6, 1, -1, 5]");
}

TEST(DocumentObjectFunctions, PrintsEveryHelpTextSortedWithItsCallPatternMarked) {
    (void)probe_registered;
    // The return value is the number of texts registered so far, this one included. It therefore
    // has to be the last registration before the listing for the line count to match.
    const int total = register_function_helpstring("help text without a call pattern");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(test::run_utility("document_object_functions", {"ignored"}));
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(static_cast<int>(lines.size()), total);
    // The texts are sorted before their call patterns are marked.
    std::vector<std::string> texts;
    // Each line is copied, as the marks are cut out of it and the marked lines are still needed
    // below. "{" sorts after all letters, so the marked lines themselves would not be in order
    // next to a text without a call pattern.
    for (std::string line : lines) {
        for (const std::string mark : {"{{{ ", " }}}"}) {
            const size_t at = line.find(mark);
            if (at != std::string::npos) line.erase(at, mark.size());
        }
        texts.push_back(line);
    }
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << out;
    for (const char* expected : {"  * help text without a call pattern",
                                 "  * {{{ probe() }}}: the tests' own built-in",
                                 "  * {{{ probe_any(x, ...) }}}: takes one argument or more"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << expected << " in\n"
                                                                       << out;
    }
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix of the line.
        EXPECT_EQ(line.rfind("  * ", 0), 0u) << line;
        EXPECT_EQ(line.find("{{{ set("), std::string::npos) << line;
        EXPECT_EQ(line.find("{{{ add("), std::string::npos) << line;
    }
}

// What the HUD hands the scratch object: the value of its "on_process".
variant hud_result;
// Stands in for the hook that executes commands, so the set('n', 2) in the list is kept as a value
// and never carried out.
void keep_hud_result(game_logic::formula_callable&, const variant& commands) {
    hud_result = commands;
}

TEST_F(CustomObjectFunctions, TheHudsOnProcessCallsObjectFunctions) {
    // The HUD's scratch object is an object of a type, whose animation is a picture.
    const graphics::texture::manager textures;
    // The full set of hooks is saved and a copy changed, so that only the one hook differs while
    // the HUD runs.
    const gui_hooks saved = get_gui_hooks();
    gui_hooks hooks = saved;
    hooks.execute_object_command = &keep_hud_result;
    set_gui_hooks(hooks);
    ksn::node_ptr hud(new ksn::node("gui"));
    hud->set_attr("on_process", "[probe(), fact(4), set('n', 2)]");
    const gui_algorithm_ptr algo(new gui_algorithm(hud));
    const boost::intrusive_ptr<map_formula_callable> lvl(new map_formula_callable);
    algo->process(*lvl);
    algo->process(*lvl);
    // Restored before the assertions, because a failing ASSERT_TRUE leaves the test at once and
    // would keep the replaced hook in place for later tests.
    set_gui_hooks(saved);
    ASSERT_TRUE(hud_result.is_list());
    EXPECT_EQ(hud_result[0].as_string(), "built-in probe");
    EXPECT_EQ(hud_result[1].as_int(), 24);
    EXPECT_TRUE(hud_result[2].is_callable());
    // Drops the command held by the global now, instead of when the program's statics are
    // destroyed.
    hud_result = variant();
}

}  // namespace
