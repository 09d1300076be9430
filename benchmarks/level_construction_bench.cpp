// Speed of level construction: a level file of 400 x 100 cells with two tile maps over the full
// pattern set of the tile benchmark and a few solid rectangles and portals, constructed from its
// cached document (tiles built, solidity added, tiles ordered), and once more with the file read
// and parsed each time. No GL uploads: textures stay unmade.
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
        const std::string tiles = tile_bench::map_tiles_text();
        std::ofstream(preferences::level_path() + "bench.cfg")
            << "[level]\ntitle=\"Benchmark hills\"\ndimensions=\"0,0,12799,3199\"\n"
            << "next_level=\"next.cfg\"\n"
            << "[solid_rect]\nrect=\"0,3168,12799,3199\"\n[/solid_rect]\n"
            << "[solid_rect]\nrect=\"-32,0,-1,3199\"\n[/solid_rect]\n"
            << "[tile_map]\nzorder=-10\nx_speed=50\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\n"
            << "tiles=\"" << tiles << "\"\n[/tile_map]\n"
            << "[tile_map]\nzorder=0\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\n"
            << "tiles=\"" << tiles << "\"\n[/tile_map]\n"
            << "[portal]\nrect=\"100,100,131,131\"\nlevel=\"cave.cfg\"\n[/portal]\n"
            << "[/level]\n";
        diagnostics::redirect(&quiet_);
    }
    ~level_world() {
        diagnostics::redirect(nullptr);
        clear_level_ksn_cache();
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    null_buffer discard_;
    std::ostream quiet_;
    std::string folder_;
    std::unique_ptr<graphics::texture::manager> manager_;
};

level_world& world() {
    static level_world w;
    return w;
}

void set_counters(benchmark::State& state, const level& lvl) {
    state.counters["tiles"] = double(const_cast<level&>(lvl).tiles().size());
    state.counters["cells"] = 2.0 * tile_bench::map_width * tile_bench::map_height;
}

// The document comes from the cache, as for a level entered again or read ahead.
void BM_construct_level(benchmark::State& state) {
    world();
    level_ptr lvl;
    for (auto _ : state) {
        lvl.reset(new level("bench.cfg", level::from_file()));
        benchmark::DoNotOptimize(lvl.get());
    }
    if (lvl->tiles().empty()) state.SkipWithError("the level placed no tiles");
    set_counters(state, *lvl);
}
BENCHMARK(BM_construct_level)->Unit(benchmark::kMillisecond);

// Reading, preprocessing and parsing the file as well, as on a first visit.
void BM_construct_level_from_file(benchmark::State& state) {
    world();
    level_ptr lvl;
    for (auto _ : state) {
        clear_level_ksn_cache();
        lvl.reset(new level("bench.cfg", level::from_file()));
        benchmark::DoNotOptimize(lvl.get());
    }
    set_counters(state, *lvl);
}
BENCHMARK(BM_construct_level_from_file)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
