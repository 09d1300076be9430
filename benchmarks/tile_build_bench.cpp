// Speed of tile building: a level layer of 400 x 100 cells (hills of grass over dirt, stone
// caves, brick platforms, water, doors and moss) built with a full set of edge rules for every
// material and a handful of multi-tile rules, in cells a second, with the hit rate of the match
// memo.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "graphics/texture.hpp"
#include "tile_bench_world.hpp"
#include "tiles/tile_map.hpp"
#include "tiles/tiles_hooks.hpp"

namespace {

using tile_bench::map_height;
using tile_bench::map_width;

double hit_rate(const tile_match_memo_stats& before, const tile_match_memo_stats& after) {
    const double hits = double(after.hits - before.hits);
    const double misses = double(after.misses - before.misses);
    return hits + misses > 0 ? hits / (hits + misses) : 0.0;
}

// The rules, a sheet and the map in a folder of their own, which becomes the working folder.
class tile_world {
public:
    tile_world() {
        install_tiles_hooks();
        manager_.reset(new graphics::texture::manager);
        folder_ = tile_bench::make_tile_world();
        node_ = ksn::parse_ksn("[tile_map]\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\ntiles=\"" +
                               tile_bench::map_tiles_text() + "\"\n[/tile_map]\n");
        // The first read of the layer meets every (id, expression) pair for the first time.
        const tile_match_memo_stats cold = tile_map::match_memo_stats();
        const tile_map first(node_);
        first_read_hit_rate_ = hit_rate(cold, tile_map::match_memo_stats());
    }
    ~tile_world() {
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    ksn::const_node_ptr node() const { return node_; }
    double first_read_hit_rate() const { return first_read_hit_rate_; }

private:
    std::string folder_;
    std::unique_ptr<graphics::texture::manager> manager_;
    ksn::node_ptr node_;
    double first_read_hit_rate_;
};

tile_world& world() {
    static tile_world w;
    return w;
}

void set_memo_counters(benchmark::State& state, const tile_match_memo_stats& before) {
    const tile_match_memo_stats after = tile_map::match_memo_stats();
    state.counters["memo_hit_rate"] = hit_rate(before, after);
    state.counters["memo_lookups"] =
        benchmark::Counter(double(after.hits - before.hits + after.misses - before.misses),
                           benchmark::Counter::kAvgIterations);
}

// The whole layer, as a level load or a full rebuild builds it.
void BM_build_tiles(benchmark::State& state) {
    const tile_map m(world().node());
    state.counters["first_read_memo_hit_rate"] = world().first_read_hit_rate();
    std::vector<level_tile> tiles;
    const tile_match_memo_stats before = tile_map::match_memo_stats();
    for (auto _ : state) {
        tiles.clear();
        m.build_tiles(&tiles);
        benchmark::DoNotOptimize(tiles.data());
    }
    // The ground, from row 80 down at the latest, fills a fifth of the layer, a tile a cell.
    if (tiles.size() < size_t(map_width) * map_height / 5) state.SkipWithError("too few tiles");
    state.counters["cells_per_second"] = benchmark::Counter(
        double(map_width) * map_height, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tiles"] = double(tiles.size());
    set_memo_counters(state, before);
}
BENCHMARK(BM_build_tiles)->Unit(benchmark::kMillisecond);

// Reading the layer from its node: the grid, the candidates and every id's matching list.
void BM_read_tile_map(benchmark::State& state) {
    world();
    const tile_match_memo_stats before = tile_map::match_memo_stats();
    for (auto _ : state) {
        tile_map m(world().node());
        benchmark::DoNotOptimize(&m);
    }
    set_memo_counters(state, before);
    // What was read builds the layer.
    std::vector<level_tile> tiles;
    tile_map(world().node()).build_tiles(&tiles);
    if (tiles.empty()) state.SkipWithError("the map read holds no tiles");
}
BENCHMARK(BM_read_tile_map)->Unit(benchmark::kMillisecond);

// Reading a layer in which every cell holds an id of its own (rows of 1000 cells): each id is
// looked up among those met before it.
void BM_read_tile_map_of_distinct_ids(benchmark::State& state) {
    world();
    const int cells = int(state.range(0));
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string grid;
    for (int i = 0; i < cells; ++i) {
        grid += i == 0 ? "" : i % 1000 == 0 ? "\n" : ",";
        for (int n = i, d = 0; d < 4; ++d, n /= 62)
            grid += digits[n % 62];
    }
    const ksn::node_ptr node = ksn::parse_ksn("[tile_map]\ntiles=\"" + grid + "\"\n[/tile_map]\n");
    for (auto _ : state) {
        tile_map m(node);
        benchmark::DoNotOptimize(&m);
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_read_tile_map_of_distinct_ids)
    ->Arg(10000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
