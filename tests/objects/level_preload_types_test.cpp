// Levels preloaded on threads of their own compile formulas (water currents, movement scripts)
// while the main thread builds object types, which push their constants and name their
// definition "object_type": the loaders see none of that, and nothing is shared unguarded (the
// thread sanitizer build runs this case).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_function.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "level/water.hpp"
#include "objects/custom_object.hpp"
#include "objects/movement_script.hpp"
#include "objects/object_events.hpp"
#include "objects/test_entity.hpp"
#include "type_test_support.hpp"

namespace {

std::atomic<int> scripts_compiled(0);
std::atomic<int> loader_saw_type(0);

// What a level's movement script compiles on the loader thread: a function with an argument of
// a registered definition, and constants.
const_level_movement_script_ptr compile_script(ksn::const_node_ptr node) {
    game_logic::function_symbol_table symbols;
    const game_logic::formula f(node->attr("on_move"), &symbols);
    if (game_logic::get_formula_callable_definition("object_type")) ++loader_saw_type;
    ++scripts_compiled;
    (void)f;
    return nullptr;
}

class LevelPreloadWhileTypesAreBuilt : public type_files {
protected:
    void SetUp() override {
        type_files::SetUp();
        saved_ = get_level_hooks();
    }
    void use_counting_scripts() {
        level_hooks hooks = saved_;
        hooks.build_movement_script = &compile_script;
        set_level_hooks(hooks);
    }
    void TearDown() override {
        wait_for_level_loaders();
        set_level_hooks(saved_);
        type_files::TearDown();
    }

    level_hooks saved_;
};

TEST_F(LevelPreloadWhileTypesAreBuilt, LoadersCompileWithNoneOfTheTypesNames) {
    use_counting_scripts();
    const std::string names[] = {"x", "y"};
    const game_logic::formula_callable_definition_ptr point =
        game_logic::create_formula_callable_definition(std::begin(names), std::end(names));
    game_logic::register_formula_callable_definition("preload_test_point", point.get());
    put_type("cat", type_text("cat", "functions=\"def lives_of(object_type o) o.vars.lives\"\n"
                                     "on_die=\"SPEED * lives_of(me)\"\n"
                                     "[consts]\nSPEED=4\n[/consts]\n[vars]\nlives=9\n[/vars]\n"));
    folder_.put("data/gui/default.cfg", "[gui]\n[/gui]\n");
    const int levels = 12;
    for (int i = 0; i != levels; ++i) {
        folder_.put("data/level/pond" + std::to_string(i) + ".cfg", R"ksn([level]
[water]
current_x_formula="if(SPEED, SPEED, 2) + x"
current_y_formula="if(SPEED, 1, 0) + SCREEN_WIDTH * 0"
[/water]
[script]
id=drift
on_move="def f(preload_test_point p) p.x + SPEED; f"
[/script]
[script]
id=sink
on_move="def g(preload_test_point p) p.y; g"
[/script]
[/level]
)ksn");
    }

    scripts_compiled = 0;
    loader_saw_type = 0;
    std::vector<level_ptr> loaded;
    for (int i = 0; i != levels; ++i) {
        preload_level("pond" + std::to_string(i) + ".cfg");
        // Types built while the level is constructed on its thread.
        for (int n = 0; n != 3; ++n)
            EXPECT_EQ(custom_object_type::create("cat")->id(), "cat");
    }
    for (int i = 0; i != levels; ++i)
        loaded.push_back(level_ptr(load_level("pond" + std::to_string(i) + ".cfg")));
    EXPECT_EQ(scripts_compiled, 2 * levels);
    EXPECT_EQ(loader_saw_type, 0);
    game_logic::register_formula_callable_definition("preload_test_point", nullptr);

    // The currents were compiled without the types' constants: SPEED is nobody's there.
    const test_entity_ptr swimmer(new test_entity(nullptr, 10, 0));
    for (const level_ptr& lvl : loaded) {
        int vx = 0, vy = 0;
        lvl->get_or_create_water().get_current(*swimmer, &vx, &vy);
        EXPECT_EQ(vx, 12);
        EXPECT_EQ(vy, 0);
    }
}

// The game objects' own scripts, read on the loader threads while types are built, hand their
// handlers over on the main thread.
TEST_F(LevelPreloadWhileTypesAreBuilt, MovementScriptsAreReadOnTheLoadersThreads) {
    put_type("cat", type_text("cat", "on_die=\"SPEED * 2\"\n[consts]\nSPEED=4\n[/consts]\n"));
    folder_.put("data/gui/default.cfg", "[gui]\n[/gui]\n");
    const int levels = 8;
    for (int i = 0; i != levels; ++i) {
        folder_.put("data/level/yard" + std::to_string(i) + ".cfg",
                    "[level]\n[script]\nid=prowl\n[modification]\ntarget=\"self\"\n"
                    "on_process=\"if(SPEED, 1, " + std::to_string(i) + ")\"\n"
                    "on_move=\"[1, 2] + [3]\"\n[/modification]\n[/script]\n[/level]\n");
    }
    for (int i = 0; i != levels; ++i) {
        preload_level("yard" + std::to_string(i) + ".cfg");
        for (int n = 0; n != 3; ++n)
            EXPECT_EQ(custom_object_type::create("cat")->id(), "cat");
    }
    const custom_object_ptr cat(new custom_object("cat", 0, 0, true));
    for (int i = 0; i != levels; ++i) {
        const level_ptr lvl(load_level("yard" + std::to_string(i) + ".cfg"));
        const auto& scripts = lvl->movement_scripts();
        ASSERT_EQ(scripts.count("prowl"), 1u);
        ASSERT_TRUE(dynamic_cast<const movement_script*>(scripts.at("prowl").get()));
        lvl->begin_movement_script("prowl", *cat);
        ASSERT_TRUE(cat->get_event_handler(OBJECT_EVENT_PROCESS));
        EXPECT_EQ(cat->get_event_handler(OBJECT_EVENT_PROCESS)->str(),
                  "if(SPEED, 1, " + std::to_string(i) + ")");
        lvl->end_movement_script();
        EXPECT_FALSE(cat->get_event_handler(OBJECT_EVENT_PROCESS));
    }
}

}  // namespace
