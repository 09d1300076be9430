// Speed of a level cycle with 1,000 active custom objects whose handlers do what a game's do: 600
// walkers on their feet, solid against the level, turning at the walls on "collide_side"; 200
// flyers steered toward their home point by "process"; 200 coins hovering where the walkers pass,
// with collision areas the walkers meet. Beside it the same level with 1,000 inert test
// characters, so that the ratio shows what the objects' own work costs. At 50 cycles a second a
// cycle has 20 ms, of which the objects get a tenth: the goal is 2 ms (the median of interleaved
// rounds). Reports the allocations a cycle makes, and at the end the ratio of the two medians.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"
#include "interleaved_main.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"

namespace {

// The walk of the shipped ant (images/characters/enemies.png), on which all three are drawn.
const char walk_animation[] =
    "image=\"characters/enemies.png\"\nrect=\"3,3,34,22\"\nframes=6\nframes_per_row=6\npad=3\n"
    "duration=5\n";

const std::map<std::string, std::string> types = {
    {"bench_walker",
     std::string("[object_type]\nid=\"bench_walker\"\nhitpoints=1\nfriction=1000\ntraction=1000\n"
                 "always_active=\"yes\"\nsolid_area=\"5,8,26,17\"\n"
                 "solid_dimensions=\"level_only\"\ncollide_dimensions=\"~coin\"\n"
                 "on_process=\"set(velocity_x, 200 * facing)\"\n"
                 "on_collide_side=\"set(facing, -facing)\"\n"
                 "on_end_anim=\"set(animation, 'walk')\"\n"
                 "[animation]\nid=\"walk\"\n") +
         walk_animation +
         "feet_x=16\nfeet_y=18\naccel_y=80\nbody_area=\"all\"\n[/animation]\n[/object_type]\n"},
    {"bench_flyer",
     std::string("[object_type]\nid=\"bench_flyer\"\nhitpoints=1\nalways_active=\"yes\"\n"
                 "has_feet=\"no\"\n[vars]\nhome_x=0\nhome_y=0\n[/vars]\n"
                 "on_create=\"[set(vars.home_x, x), set(vars.home_y, y)]\"\n"
                 "on_process=\"[add(velocity_x, if(x < vars.home_x, 20, -20)), "
                 "add(velocity_y, if(y < vars.home_y, 15, -15)), "
                 "set(facing, if(velocity_x > 0, 1, -1))]\"\n"
                 "on_end_anim=\"set(animation, 'fly')\"\n"
                 "[animation]\nid=\"fly\"\n") +
         walk_animation + "[/animation]\n[/object_type]\n"},
    {"bench_coin",
     std::string("[object_type]\nid=\"bench_coin\"\nalways_active=\"yes\"\nhas_feet=\"no\"\n"
                 "solid_dimensions=\"~coin\"\ncollide_dimensions=\"~pickup\"\n"
                 "[vars]\ntouched=0\n[/vars]\n"
                 "on_collide_object=\"set(vars.touched, 1)\"\n"
                 "on_end_anim=\"set(animation, 'spin')\"\n"
                 "[animation]\nid=\"spin\"\n") +
         walk_animation + "collect_area=\"4,4,24,12\"\n[/animation]\n[/object_type]\n"},
};

// A stream that drops what it is given: the level's and the types' progress lines.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// A level of 38,400 x 640 pixels: ground from y 576, and a wall 96 high every 640 pixels.
const int width = 38400;

level_ptr make_level(const char* id) {
    level_ptr lvl(new level(id));
    lvl->set_boundaries(rect(0, 0, width, 640));
    lvl->add_solid_rect(0, 576, width, 640, 100, 100, 0);
    for (int x = 0; x <= width; x += 640)
        lvl->add_solid_rect(x, 480, x + 16, 576, 100, 100, 0);
    // The player stands out of everyone's way at the left end.
    const test_entity_ptr player(new test_entity(nullptr, 20, 500));
    player->record = false;
    player->player.reset(new player_info(*player));
    lvl->add_player(player);
    return lvl;
}

class world {
public:
    world() : quiet_(&discard_) {
        diagnostics::redirect(&quiet_);
        install_object_functions_hooks();
        if (!graphics::open_window_for_registered_program("object_cycle_bench")) std::exit(1);
        ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
        const std::filesystem::path source = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("object_cycle_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "data/objects");
        std::filesystem::create_directories(folder_ / "data/object_prototypes");
        std::filesystem::create_symlink(source / "images", folder_ / "images");
        for (const auto& t : types) {
            std::FILE* f = std::fopen((folder_ / "data/objects" / (t.first + ".cfg")).c_str(), "w");
            std::fputs(t.second.c_str(), f);
            std::fclose(f);
        }
        std::filesystem::current_path(folder_);
        preferences::set_preferences_path(folder_.string() + "/");
        last_draw_position() = screen_position();

        objects = make_level("objects");
        objects->set_as_current_level();
        // Ten walkers to a stretch between two walls, alternately facing each way.
        for (int i = 0; i != 600; ++i) {
            const int stretch = i / 10, n = i % 10;
            walkers.push_back(
                add(*objects, "bench_walker", stretch * 640 + 40 + n * 56, 530, n % 2 == 0));
        }
        for (int i = 0; i != 200; ++i)
            add(*objects, "bench_flyer", 100 + i * 190, 120 + (i % 5) * 60, i % 2 == 0);
        // Where the walkers pass.
        for (int i = 0; i != 200; ++i)
            coins.push_back(add(*objects, "bench_coin", 100 + i * 190, 548, true));

        inert = make_level("inert");
        for (int i = 0; i != 1000; ++i) {
            const test_entity_ptr e(new test_entity(nullptr, 40 + i * 12, 400));
            e->record = false;
            inert->add_character(e);
        }
    }
    ~world() {
        walkers.clear();
        coins.clear();
        objects.reset();
        inert.reset();
        custom_object_type::invalidate_all_objects();
        diagnostics::redirect(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    level_ptr objects, inert;
    std::vector<custom_object_ptr> walkers, coins;

private:
    static custom_object_ptr add(level& lvl, const char* type, int x, int y, bool face_right) {
        const custom_object_ptr o(new custom_object(type, x, y, face_right));
        lvl.add_character(o);
        return o;
    }

    null_buffer discard_;
    std::ostream quiet_;
    std::filesystem::path folder_;
};

world& the_world() {
    static world w;
    return w;
}

void run_cycles(benchmark::State& state, level& lvl) {
    lvl.set_as_current_level();
    const long before = allocations.load();
    for (auto _ : state)
        lvl.process();
    state.counters["allocations/cycle"] =
        double(allocations.load() - before) /
        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["active"] = double(lvl.get_active_chars().size());
    if (lvl.get_active_chars().size() != 1001) state.SkipWithError("not every character is active");
}

void level_cycle_1000_objects(benchmark::State& state) {
    world& w = the_world();
    std::vector<bool> facing;
    for (const custom_object_ptr& o : w.walkers)
        facing.push_back(o->face_right());
    run_cycles(state, *w.objects);
    // Walkers that never met a wall would show a level without its work.
    int turned = 0, standing = 0;
    for (std::size_t i = 0; i != w.walkers.size(); ++i) {
        turned += w.walkers[i]->face_right() != facing[i];
        standing += w.walkers[i]->y() >= 500 && w.walkers[i]->y() < 576;
    }
    int touched = 0;
    for (const custom_object_ptr& c : w.coins)
        touched += c->query_value("vars").as_callable()->query_value("touched").as_int();
    if (state.iterations() >= 100 && turned == 0) state.SkipWithError("no walker turned");
    if (state.iterations() >= 100 && touched == 0) state.SkipWithError("no coin was touched");
    if (standing != int(w.walkers.size())) state.SkipWithError("a walker left the ground");
}

void level_cycle_1000_inert(benchmark::State& state) {
    run_cycles(state, *the_world().inert);
}

// Keeps each benchmark's median, to print the ratio of the two after the runs.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (benchmark::internal::Benchmark* b :
         {benchmark::RegisterBenchmark("level_cycle_1000_objects", level_cycle_1000_objects),
          benchmark::RegisterBenchmark("level_cycle_1000_inert", level_cycle_1000_inert)}) {
        b->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", [](const std::vector<double>& v) {
                return *std::min_element(v.begin(), v.end());
            });
    }
    ratio_reporter reporter;
    run_interleaved(argc, argv, &reporter);
    const auto objects = reporter.medians.find("level_cycle_1000_objects");
    const auto inert = reporter.medians.find("level_cycle_1000_inert");
    if (objects != reporter.medians.end() && inert != reporter.medians.end() && inert->second > 0)
        std::printf("median ratio, objects to inert: %.1f\n", objects->second / inert->second);
    return 0;
}
