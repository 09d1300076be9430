// Speed of the collision tests among 1,000 solid characters in the shipped meadow: a grid of 40
// by 25 characters of 32 x 48 pixels, 40 pixels apart across and 24 down, so that each overlaps
// the ones above and below it and the lowest rows stand in the ground. One entity_collides call
// (the level, then every solid character) for a character of the grid, which stops at its first
// hit, and for one in a gap that meets nothing; and the per-cycle detect_user_collisions over the
// 1,000 as candidates, each beside its floor: the same characters' rectangles compared and
// nothing else (for the collision pass, every pair of them, as the plain pairwise pass must).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "graphics/texture.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "objects/collision_utils.hpp"
#include "objects/objects_hooks.hpp"
#include "objects/test_entity.hpp"
#include "tiles/tile_map.hpp"

namespace {

// A stream that drops what it is given: the level constructor's progress lines.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class crowd {
public:
    static const int columns = 40, rows = 25;

    crowd() : quiet_(&discard_) {
        diagnostics::redirect(&quiet_);
        install_objects_hooks();
        folder_ = std::filesystem::temp_directory_path() /
                  ("collision_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        preferences::set_preferences_path(folder_.string() + "/");
        textures_.reset(new graphics::texture::manager);
        ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
        tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
        lvl.reset(new level("meadow.cfg", level::from_file()));

        const auto shape = test_entity::make_frame(
            "id=walk\nrect=0,0,15,23\nsolid_area=3,0,12,19\nbody_area=solid:2,2,13,21");
        const std::uint32_t body = 1u << get_solid_dimension_id("body");
        for (int row = 0; row != rows; ++row) {
            for (int column = 0; column != columns; ++column) {
                const test_entity_ptr e(
                    new test_entity(shape, 20 + column * 40, 8 + row * 24, (row + column) % 2));
                e->record = false;
                e->set_solid_dimensions(body, body);
                e->set_collide_dimensions(body, body);
                lvl->add_character(e);
                chars.push_back(e);
            }
        }
        lvl->set_active_chars(std::vector<level_entity_ptr>(chars.begin(), chars.end()));
        // In the gap between two columns, in the air: it meets nothing, so every test is made.
        free.reset(new test_entity(shape, 40, 100));
        free->set_solid_dimensions(body, body);
        free->set_collide_dimensions(body, body);
        // Built once, as in a cycle.
        lvl->get_solid_chars();
    }
    ~crowd() {
        chars.clear();
        free.reset();
        lvl.reset();
        clear_level_ksn_cache();
        textures_.reset();
        diagnostics::redirect(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    level_ptr lvl;
    std::vector<test_entity_ptr> chars;
    test_entity_ptr free;

private:
    null_buffer discard_;
    std::ostream quiet_;
    std::filesystem::path folder_;
    std::unique_ptr<graphics::texture::manager> textures_;
};

crowd& the_crowd() {
    static crowd c;
    return c;
}

void entity_collides_among_1000(benchmark::State& state) {
    crowd& c = the_crowd();
    std::size_t n = 0, hits = 0;
    for (auto _ : state) {
        hits += entity_collides(*c.lvl, *c.chars[n], MOVE_NONE);
        n = (n + 1) % c.chars.size();
    }
    state.counters["hit"] = double(hits) / double(state.iterations());
}
BENCHMARK(entity_collides_among_1000);

// A character that meets nothing: the level's cells, then every solid character.
void entity_collides_free_among_1000(benchmark::State& state) {
    crowd& c = the_crowd();
    std::size_t hits = 0;
    for (auto _ : state)
        hits += entity_collides(*c.lvl, *c.free, MOVE_NONE);
    if (hits) state.SkipWithError("the free character hit something");
}
BENCHMARK(entity_collides_free_among_1000);

// The floor: the free character's solid rect against every solid character's.
void entity_collides_floor(benchmark::State& state) {
    crowd& c = the_crowd();
    std::size_t met = 0;
    for (auto _ : state) {
        const rect& r = c.free->solid_rect();
        for (const level_entity_ptr& other : c.lvl->get_solid_chars())
            met += rects_intersect(r, entity::of(*other).solid_rect());
        benchmark::DoNotOptimize(met);
    }
}
BENCHMARK(entity_collides_floor);

void detect_user_collisions_1000(benchmark::State& state) {
    crowd& c = the_crowd();
    int before = 0;
    for (const test_entity_ptr& e : c.chars)
        before += e->events_handled;
    for (auto _ : state)
        detect_user_collisions(*c.lvl);
    int after = 0;
    for (const test_entity_ptr& e : c.chars)
        after += e->events_handled;
    state.counters["events"] = double(after - before) / double(state.iterations());
    if (after == before) state.SkipWithError("no collision events fired");
}
BENCHMARK(detect_user_collisions_1000)->Unit(benchmark::kMicrosecond);

// The same crowd with collision areas too small to reach a neighbour: the pass finds the
// pairs whose frames meet and fires nothing.
void detect_user_collisions_1000_no_events(benchmark::State& state) {
    crowd& c = the_crowd();
    const auto corner = test_entity::make_frame(
        "id=walk\nrect=0,0,15,23\nsolid_area=3,0,12,19\nbody_area=solid:0,0,3,3");
    const auto shape = c.chars.front()->default_frame_ptr();
    for (const test_entity_ptr& e : c.chars)
        e->set_frame(corner);
    int handled = 0;
    for (auto _ : state)
        detect_user_collisions(*c.lvl);
    for (const test_entity_ptr& e : c.chars) {
        handled += e->events_handled;
        e->set_frame(shape);
    }
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(detect_user_collisions_1000_no_events)->Unit(benchmark::kMicrosecond);

// The floor: every pair of candidates' frame rects compared, as the plain pairwise pass does
// before anything else.
void detect_user_collisions_floor(benchmark::State& state) {
    crowd& c = the_crowd();
    std::size_t met = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i != c.chars.size(); ++i) {
            const rect& r = c.chars[i]->frame_rect();
            for (std::size_t j = i + 1; j != c.chars.size(); ++j)
                met += rects_intersect(r, c.chars[j]->frame_rect());
        }
        benchmark::DoNotOptimize(met);
    }
    state.counters["pairs"] = double(met) / double(state.iterations());
}
BENCHMARK(detect_user_collisions_floor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
