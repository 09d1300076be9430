// Speed of level construction: a level file of 400 x 100 cells with two tile maps over the full
// pattern set of the tile benchmark and a few solid rectangles and portals, constructed from its
// cached document (tiles built, solidity added, tiles ordered), and once more with the file read
// and parsed each time. The same level 4 and 16 times as wide shows whether construction stays
// linear in the level's size. No GL uploads: textures stay unmade.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/texture.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "tile_bench_world.hpp"

namespace {

// A stream that drops what it is given: the constructor's progress lines.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class level_world {
public:
    level_world() : quiet_(&discard_) {
        install_level_hooks();
        manager_.reset(new graphics::texture::manager);
        folder_ = tile_bench::make_tile_world();
        tile_map::load_all();
        std::filesystem::create_directories(preferences::level_path());
        for (int widths : {1, 4, 16})
            write_level(widths);
        diagnostics::redirect(&quiet_);
    }
    ~level_world() {
        diagnostics::redirect(nullptr);
        clear_level_ksn_cache();
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // "bench.cfg", or "bench-<widths>.cfg" for the map repeated side by side.
    static std::string file_name(int widths) {
        return widths == 1 ? "bench.cfg" : "bench-" + std::to_string(widths) + ".cfg";
    }

private:
    static void write_level(int widths) {
        const std::string tiles = tile_bench::map_tiles_text(widths);
        const int right = 32 * tile_bench::map_width * widths - 1;
        std::ofstream(preferences::level_path() + file_name(widths))
            << "[level]\ntitle=\"Benchmark hills\"\ndimensions=\"0,0," << right << ",3199\"\n"
            << "next_level=\"next.cfg\"\n"
            << "[solid_rect]\nrect=\"0,3168," << right << ",3199\"\n[/solid_rect]\n"
            << "[solid_rect]\nrect=\"-32,0,-1,3199\"\n[/solid_rect]\n"
            << "[tile_map]\nzorder=-10\nx_speed=50\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\n"
            << "tiles=\"" << tiles << "\"\n[/tile_map]\n"
            << "[tile_map]\nzorder=0\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\n"
            << "tiles=\"" << tiles << "\"\n[/tile_map]\n"
            << "[portal]\nrect=\"100,100,131,131\"\nlevel=\"cave.cfg\"\n[/portal]\n"
            << "[/level]\n";
    }

    null_buffer discard_;
    std::ostream quiet_;
    std::string folder_;
    std::unique_ptr<graphics::texture::manager> manager_;
};

level_world& world() {
    static level_world w;
    return w;
}

void set_counters(benchmark::State& state, const level& lvl, int widths) {
    state.counters["tiles"] = double(const_cast<level&>(lvl).tiles().size());
    state.counters["cells"] = 2.0 * tile_bench::map_width * widths * tile_bench::map_height;
}

// The document comes from the cache, as for a level entered again or read ahead. The argument is
// how many times the map is repeated side by side.
void BM_construct_level(benchmark::State& state) {
    world();
    const int widths = int(state.range(0));
    const std::string file = level_world::file_name(widths);
    level_ptr lvl(new level(file, level::from_file()));
    for (auto _ : state) {
        lvl.reset(new level(file, level::from_file()));
        benchmark::DoNotOptimize(lvl.get());
    }
    if (lvl->tiles().empty()) state.SkipWithError("the level placed no tiles");
    set_counters(state, *lvl, widths);
}
BENCHMARK(BM_construct_level)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Reading, preprocessing and parsing the file as well, as on a first visit.
void BM_construct_level_from_file(benchmark::State& state) {
    world();
    level_ptr lvl;
    for (auto _ : state) {
        clear_level_ksn_cache();
        lvl.reset(new level("bench.cfg", level::from_file()));
        benchmark::DoNotOptimize(lvl.get());
    }
    if (lvl->tiles().empty()) state.SkipWithError("the level placed no tiles");
    set_counters(state, *lvl, 1);
}
BENCHMARK(BM_construct_level_from_file)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
