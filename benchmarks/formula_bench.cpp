// Speed of the formula language: parsing (with constant folding) the formulas of an object type,
// in tokens a second, and evaluating a parsed formula against a callable whose inputs are slots
// or names. benchmarks/formula_eval.lua measures the same evaluation in Lua.
#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_function.hpp"
#include "formula/formula_tokenizer.hpp"
#include "formula/formula_variable_storage.hpp"

namespace {

// The functions attribute and event handlers of a scripted enemy, as an object type holds them.
const char* const object_type_formulas[] = {
    "def facing_towards(me, obj) if(obj.x < me.x, -1, 1);\n"
    "\tdef distance_to(me, obj) abs(obj.x - me.x) + abs(obj.y - me.y);\n"
    "\tdef in_range(me, obj, range)\n"
    "\t\tdistance_to(me, obj) < range and (not obj.animation in ['die', 'hurt']);\n"
    "\t# Walks half speed in water, and never off a ledge. #\n"
    "\tdef walk_speed(me, base) if(me.underwater, base / 2, base) * me.facing;\n"
    "\tdef pick(items, n) items[n % size(items)]",

    "[set(velocity_x, walk_speed(self, 250)),\n"
    "\t if(in_range(self, level.player, 300) and level.player.hitpoints > 0,\n"
    "\t    [set(animation, 'attack'), set(facing, facing_towards(self, level.player))],\n"
    "\t    if(animation = 'attack' and time_in_animation > 40, set(animation, 'walk'), [])),\n"
    "\t # Croak now and then, louder when close. #\n"
    "\t if(cycle % 120 = 0, play_sound(pick(['croak1.wav', 'croak2.wav', 'croak3.wav'], cycle / "
    "120)), [])]",

    "if(hitpoints <= 0, [set(animation, 'die'), set(solid, 0),\n"
    "\t spawn('coin', x + 16 * facing, y - 32, facing), add(level.player.score, 100 * (1 + "
    "difficulty))],\n"
    "\t [set(animation, 'hurt'), set(velocity_x, -400 * facing), set(velocity_y, -300)])",

    "[set(velocity_y, velocity_y + gravity where gravity = if(underwater, 20, 80)),\n"
    "\t if(y > level.dimensions[3] + 200, die(), []),\n"
    "\t map(filter(level.chars, value.type in ['spike', 'saw'] and in_range(self, value, 40)),\n"
    "\t     add(hitpoints, -1)),\n"
    "\t set(brightness, 255 - min(200, distance_to(self, level.player) / 4))]",

    "switch(animation, 'walk', set(animation, if(1d4 = 1, 'idle', 'walk')),\n"
    "\t\t'attack', [set(animation, 'walk'), spawn('tongue', x + 20 * facing, y + 10, facing)],\n"
    "\t\t'hurt', set(animation, 'walk'),\n"
    "\t\tset(animation, 'walk'))",

    "{'name' -> 'frog', 'speed' -> [250, 1.5, 0.25], 'sounds' -> {'hit' -> 'ouch.wav', 'die' -> "
    "'splat.wav'},\n"
    "\t'score' -> 100 * 3 + 50, 'message' -> ~The frog jumps!~, 'label' -> 'frog {id} at {x}'}",
};

// Relies on get_token moving i past the token it returns: nothing else in the loop advances it. An
// empty text gives 0.
int parser_tokens(const std::string& text) {
    int n = 0;
    std::string::const_iterator i = text.begin();
    while (i != text.end()) {
        const formula_tokenizer::token t = formula_tokenizer::get_token(i, text.end());
        n += t.type != formula_tokenizer::TOKEN_WHITESPACE &&
             t.type != formula_tokenizer::TOKEN_COMMENT;
    }
    return n;
}

// Counts the tokens the parser sees: white space and comments are dropped before parsing.
void BM_formula_parse(benchmark::State& state) {
    // The C strings become std::string before the timed loop, so that conversion is not measured;
    // wrapping each text in a ksn::value is, as it happens inside the loop.
    std::vector<std::string> texts(std::begin(object_type_formulas),
                                   std::end(object_type_formulas));
    // Counted once up front. Each iteration parses the same texts, so one total holds for all of
    // them and the counting stays out of the measured time.
    int tokens = 0;
    for (const std::string& text : texts)
        tokens += parser_tokens(text);
    int score = 0;
    for (auto _ : state) {
        // A new table for each iteration, so no definition from an earlier round is there when the
        // texts are parsed again. Within a round the formulas share it: the first text defines
        // in_range, walk_speed and the others that later texts call, so it has to stay first in
        // the array.
        auto symbols = std::make_unique<game_logic::function_symbol_table>();
        std::vector<game_logic::const_formula_ptr> parsed;
        // Room for every formula is made at once, so the vector does not regrow in the middle of
        // parsing.
        parsed.reserve(texts.size());
        for (const std::string& text : texts)
            parsed.emplace_back(new game_logic::formula(ksn::value(text), symbols.get()));
        // Freeing the trees is not parsing.
        state.PauseTiming();
        // The last formula is a map of constants, folded as it was parsed.
        const boost::intrusive_ptr<game_logic::map_formula_callable> none(
            new game_logic::map_formula_callable);
        // Reads the last formula's 'score', 100 * 3 + 50, against a callable with nothing in it. A
        // text added after the map in the array would become parsed.back() and break this lookup.
        // It must also come before parsed.clear(), which drops the formula.
        score = parsed.back()->execute(*none)[variant("score")].as_int();
        // The formulas go first, then the table they were parsed with, both while the clock is
        // stopped.
        parsed.clear();
        symbols.reset();
        state.ResumeTiming();
    }
    // score keeps the value of the last iteration, so this checks that round's parse: 300 + 50 =
    // 350.
    if (score != 350) state.SkipWithError("wrong value");
    // The flag multiplies the count by the iterations and divides by the measured time: 500 tokens
    // parsed 1,000 times in half a second would show as 1,000,000 tokens/s. The paused stretches
    // are not part of that time.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_formula_parse);

// Shared by both evaluation benchmarks, so they differ in how x and y are found and not in the
// arithmetic. With x = 5 and y = 7 it gives 10 + 7 - 3 = 14.
const char* const expression = "x*2 + y - 3";

// The formula is parsed with a definition that lists x and y, so it can refer to them by position
// instead of by name.
void BM_formula_evaluate_slots(benchmark::State& state) {
    const std::vector<std::string> names = {"x", "y"};
    const game_logic::formula_callable_definition_ptr def =
        game_logic::create_formula_callable_definition(names.begin(), names.end());
    const boost::intrusive_ptr<game_logic::formula_variable_storage> vars(
        new game_logic::formula_variable_storage);
    // Added in the order of names, x and then y, so that positions in the definition and in the
    // storage agree.
    vars->add("x", variant(5));
    vars->add("y", variant(7));
    // No symbol table is passed, as the expression calls no functions. def is held by this
    // function until after f is gone.
    const game_logic::formula f(ksn::value(expression), nullptr, def.get());
    int sum = 0;
    for (auto _ : state) {
        sum += f.execute(*vars).as_int();
        benchmark::DoNotOptimize(sum);
    }
    // The sum covers every evaluation, not just the last: 1,000 iterations must give 14,000, and a
    // single wrong value would normally show.
    if (sum != 14 * static_cast<int>(state.iterations())) state.SkipWithError("wrong value");
}
BENCHMARK(BM_formula_evaluate_slots);

// The same work without a definition: the parser knows nothing of the inputs, so x and y are
// looked up by name in the map.
void BM_formula_evaluate_names(benchmark::State& state) {
    const boost::intrusive_ptr<game_logic::map_formula_callable> vars(
        new game_logic::map_formula_callable);
    vars->add("x", variant(5)).add("y", variant(7));
    // Braces, because with parentheses and ksn::value a type this could be read as declaring a
    // function with a parameter called expression.
    const game_logic::formula f{ksn::value(expression)};
    int sum = 0;
    for (auto _ : state) {
        sum += f.execute(*vars).as_int();
        benchmark::DoNotOptimize(sum);
    }
    if (sum != 14 * static_cast<int>(state.iterations())) state.SkipWithError("wrong value");
}
BENCHMARK(BM_formula_evaluate_names);

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main.
BENCHMARK_MAIN();
