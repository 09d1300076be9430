// Speed of the level's solidity queries: point tests on a level of 400 x 100 cells, every cell
// holding a tile (rock, slopes facing either way, one-way ledges and grass tufts with pixel
// solidity), in queries a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "level/level.hpp"
#include "tiles/level_object.hpp"

namespace {

const int level_width = 400;
const int level_height = 100;

const_level_object_ptr definition(const std::string& solid, bool passthrough = false) {
    ksn::node_ptr n(new ksn::node("tile"));
    n->set_attr("solid", ksn::value(solid));
    if (passthrough) n->set_attr("passthrough", ksn::value("yes"));
    return const_level_object_ptr(new level_object(n));
}

// Hills: open sky above a surface row of slopes, ledges and tufts, rock below; or, with
// every_cell_bits, slopes and tufts everywhere, so that every query finds a cell and tests a bit.
level_ptr build_level(bool every_cell_bits) {
    const const_level_object_ptr rock = definition("yes"), slope = definition("diagonal"),
                                 ledge = definition("flat", true),
                                 tuft = definition("quarter_diagonal_lower"), sky = definition("");
    level_ptr lvl(new level("hills"));
    for (int cy = 0; cy < level_height; ++cy) {
        for (int cx = 0; cx < level_width; ++cx) {
            const int surface = 40 + (cx / 8) % 12;
            level_tile t;
            t.x = cx * 32;
            t.y = cy * 32;
            t.face_right = (cx / 3) % 2 == 0;
            if (every_cell_bits) {
                t.object = (cx + cy) % 2 == 0 ? slope : tuft;
            } else if (cy < surface - 2) {
                t.object = cy % 9 == 4 && cx % 5 < 2 ? ledge : sky;
            } else if (cy < surface) {
                t.object = (cx + cy) % 3 == 0 ? slope : tuft;
            } else {
                t.object = rock;
            }
            lvl->tiles().push_back(t);
            lvl->add_tile_solid(t);
        }
    }
    return lvl;
}

void point_solidity(benchmark::State& state, bool every_cell_bits) {
    static const level_ptr hills = build_level(false), slopes = build_level(true);
    const level_ptr& lvl = every_cell_bits ? slopes : hills;
    // Points all over the level and a little beyond it, where no cell exists.
    std::vector<std::pair<int, int>> points(1 << 16);
    std::uint32_t seed = 12345;
    for (auto& p : points) {
        seed = seed * 1664525u + 1013904223u;
        p.first = int(seed >> 8) % (level_width * 32 + 64) - 32;
        seed = seed * 1664525u + 1013904223u;
        p.second = int(seed >> 8) % (level_height * 32 + 64) - 32;
    }
    std::size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const auto& p = points[i++ & (points.size() - 1)];
        hits += lvl->solid(p.first, p.second);
    }
    benchmark::DoNotOptimize(hits);
    // Both levels hold open and solid pixels wherever the points fall.
    if (state.iterations() >= 1000 && (hits == 0 || hits == int(state.iterations())))
        state.SkipWithError("every point gave the same answer");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(point_solidity, hills, false);
BENCHMARK_CAPTURE(point_solidity, slopes_everywhere, true);

}  // namespace

BENCHMARK_MAIN();
