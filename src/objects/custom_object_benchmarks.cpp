// The costs of the object operations that run most often, as registered benchmarks: making an
// object and firing its "create", reading a property by a name it has and by one no stage knows,
// evaluating a formula against an object, and firing an event with and without handlers.
#include <string>

#include "formula/formula.hpp"
#include "foundation/asserts.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"
#include "level/level_utilities.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"

namespace {

// Kept until exit, like the levels the benchmarks load.
custom_object& shared_ant() {
    static const custom_object_ptr ant(new custom_object("ant_black", 0, 0, false));
    return *ant;
}

// Loaded once and kept alive; false when no window could be opened for its textures.
bool load_benchmark_level(const char* caller, const std::string& file, level_ptr& kept) {
    if (kept) return true;
    if (!prepare_level_content(caller)) return false;
    kept.reset(new level(file, level::from_file()));
    kept->finish_loading();
    return true;
}

void benchmark_handle_event(int benchmark_iterations, const std::string& arg) {
    const std::string::size_type colon = arg.find(':');
    FATAL_CHECK(colon != std::string::npos,
                "custom_object_event_handle argument must have a colon seperator: " << arg);
    static level_ptr titlescreen;
    if (!load_benchmark_level("custom_object_handle_event", "titlescreen.cfg", titlescreen)) return;
    titlescreen->set_as_current_level();
    // Made from the first run's type; later runs fire their events on it whatever they name.
    static const custom_object_ptr object(new custom_object(arg.substr(0, colon), 0, 0, false));
    const int event = get_object_event_id(arg.substr(colon + 1));
    BENCHMARK_LOOP {
        object->handle_event(event);
    }
}

void benchmark_spike(int benchmark_iterations) {
    static level_ptr test_level;
    if (!test_level) {
        if (!load_benchmark_level("custom_object_spike", "test.cfg", test_level)) return;
        test_level->set_as_current_level();
    }
    BENCHMARK_LOOP {
        custom_object* const made = new custom_object("chain_base", 0, 0, false);
        const variant held(made);
        made->handle_event(OBJECT_EVENT_CREATE);
    }
}

// Every name but "self" goes to the object's get_value.
void benchmark_lookup(int benchmark_iterations, const char* key) {
    if (!graphics::open_window_for_registered_program("custom_object_get_attr")) return;
    const custom_object& ant = shared_ant();
    BENCHMARK_LOOP {
        ant.query_value(key);
    }
}

void benchmark_formula(int benchmark_iterations, const std::string& text) {
    if (!graphics::open_window_for_registered_program("custom_object_formula")) return;
    const custom_object& ant = shared_ant();
    const game_logic::formula f(ksn::value(text), nullptr,
                                &custom_object_type::get("ant_black")->callable_definition());
    BENCHMARK_LOOP {
        f.execute(ant);
    }
}

const int registered =
    test::register_benchmark("custom_object_spike", benchmark_spike) +
    test::register_benchmark("custom_object_get_attr easy_lookup",
                             [](int n) { benchmark_lookup(n, "x"); }) +
    test::register_benchmark("custom_object_get_attr hard_lookup",
                             [](int n) { benchmark_lookup(n, "xxxx"); }) +
    test::register_command_line_benchmark("custom_object_formula", benchmark_formula) +
    test::register_benchmark("custom_object_handle_event ant_non_exist",
                             [](int n) { benchmark_handle_event(n, "ant_black:blahblah"); }) +
    test::register_command_line_benchmark("custom_object_handle_event", benchmark_handle_event);

}  // namespace
