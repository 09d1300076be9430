// The registered benchmarks of custom objects run on the shipped types and levels, as from the
// command line: their set-up alone, a few iterations, the object of the event benchmark kept from
// its first run, and an event argument without a colon refused. Here, since the shipped types'
// handlers call the object built-ins and the shared functions.
#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "foundation/unit_test.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "tiles/tile_map.hpp"
#include "objects/type_test_support.hpp"

namespace {

class CustomObjectBenchmarks : public shipped_types {};

void run_plain(const std::string& name, int count) {
    const auto found = test::get_benchmark_map().find(name);
    ASSERT_TRUE(found != test::get_benchmark_map().end() && found->second) << name;
    found->second(count);
}

void run_command_line(const std::string& name, int count, const std::string& argument) {
    const auto found = test::get_command_line_benchmark_map().find(name);
    ASSERT_TRUE(found != test::get_command_line_benchmark_map().end() && found->second) << name;
    found->second(count, argument);
}

TEST_F(CustomObjectBenchmarks, EachRunsItsSetUpAloneAndThenItsIterations) {
    // They keep their window, levels and objects for the process.
    RUN_IN_OWN_PROCESS();
    // What the program entry loads before it runs a benchmark.
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
    init_custom_object_functions(ksn::parse_ksn_from_file("data/functions.cfg"));
    diagnostics::capture log;
    for (int count : {0, 3}) {
        SCOPED_TRACE(count);
        for (const char* name :
             {"custom_object_spike", "custom_object_get_attr easy_lookup",
              "custom_object_get_attr hard_lookup", "custom_object_handle_event ant_non_exist"}) {
            run_plain(name, count);
        }
        run_command_line("custom_object_formula", count, "x + y * 2");
        run_command_line("custom_object_handle_event", count, "ant_black:process");
    }
    // The event benchmark made its object of the first run's type; a later run naming a type no
    // file defines fires on that object and loads nothing.
    run_command_line("custom_object_handle_event", 2, "no_such_type:process");
    const std::string out = log.take();
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Both levels, with their ground.
    EXPECT_EQ(out.find("BUILT 0 tiles"), std::string::npos) << out;
    EXPECT_NE(out.find("LAYER -5 BUILT"), std::string::npos) << out;
    EXPECT_EQ(out.find("no_such_type"), std::string::npos) << out;
}

TEST_F(CustomObjectBenchmarks, AnEventArgumentWithoutAColonStops) {
    EXPECT_DEATH(run_command_line("custom_object_handle_event", 1, "ant_black"),
                 "custom_object_event_handle argument must have a colon seperator: ant_black");
}

}  // namespace
