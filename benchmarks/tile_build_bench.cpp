// Speed of tile building: a level layer of 400 x 100 cells (hills of grass over dirt, stone
// caves, brick platforms, water, doors and moss) built with a full set of edge rules for every
// material and a handful of multi-tile rules, in cells a second, with the hit rate of the match
// memo.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "tiles/tile_map.hpp"
#include "tiles/tiles_hooks.hpp"

namespace {

const int map_width = 400;
const int map_height = 100;
const char* const materials[] = {"grs", "drt", "stn", "brk", "wtr"};

// For every material, one rule per combination of same and other material in the four
// orthogonal neighbours, mirrored where the rule allows it, then inner corners and a fill.
std::string edge_rules(const std::string& m, int sheet_row) {
    std::string text;
    const std::string same = m, other = "!" + m;
    for (int mask = 0; mask < 16; ++mask) {
        const std::string up = mask & 1 ? same : other, down = mask & 2 ? same : other;
        const std::string left = mask & 4 ? same : other, right = mask & 8 ? same : other;
        char cell[3];
        std::snprintf(cell, sizeof cell, "%x%x", sheet_row, mask);
        text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::string(cell) + "\"\n";
        if ((mask & 12) == 4 || (mask & 12) == 8)
            text += "reverse=yes\n";
        else
            text += "reverse=no\n";
        text += "pattern=\".*," + up + ",.*,\n" + left + "," + m + "," + right + ",\n.*," + down +
                ",.*\"\n";
        if (mask == 15)
            text +=
                "[variation]\nimage=tiles.png\ntiles=\"" + std::string(cell) + "\"\n[/variation]\n";
        if (mask == 14 && m == "grs")
            text += "[tile]\nimage=tiles.png\ntiles=\"ff\"\nzorder=5\n[/tile]\n";
        text += "[/tile_pattern]\n";
    }
    for (int corner = 0; corner < 4; ++corner) {
        const std::string a = corner & 1 ? other : same, b = corner & 2 ? other : same;
        text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::to_string(sheet_row + 5) +
                "0\"\n"
                "pattern=\"" +
                a + "," + m + "," + b + ",\n" + m + "," + m + "," + m + ",\n" + m + "," + m + "," +
                m + "\"\n[/tile_pattern]\n";
    }
    text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::to_string(sheet_row) +
            "f\"\n"
            "solid=yes\npattern=\"" +
            m + "\"\n[/tile_pattern]\n";
    return text;
}

std::string multi_rules() {
    return "[multi_tile_pattern]\nid=door\npattern=\"dor->u\ndor->l\"\n"
           "[u]\nimage=tiles.png\ntiles=a0\n[/u]\n[l]\nimage=tiles.png\ntiles=b0\n[/l]\n"
           "[alternative]\n[u]\nimage=tiles.png\ntiles=a1\n[/u]\n[l]\nimage=tiles.png\ntiles=b1\n"
           "[/l]\n[/alternative]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=block\npattern=\"brk->a,brk->b,brk->c\nbrk->d,brk->e,brk->"
           "f\"\n"
           "[range]\nfrom=a\nto=f\ntiles=c0\nimage=tiles.png\n[/range]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=moss\nchance=30\npattern=\"!stn,!stn\nstn->m,stn->n\"\n"
           "[m]\nimage=tiles.png\ntiles=d0\nzorder=3\n[/m]\n[n]\nimage=tiles.png\ntiles=d1\n"
           "zorder=3\n[/n]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=pond\npattern=\"wtr->a,wtr->b,wtr->c,wtr->d\"\n"
           "[range]\nfrom=a\nto=d\ntiles=e0\nimage=tiles.png\n[/range]\n[/multi_tile_pattern]\n";
}

// Hills of grass over dirt with stone caves, brick platforms in the air, ponds and doors.
std::vector<std::string> level_rows() {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) & 0x7fff);
    };
    std::vector<std::vector<std::string>> cells(map_height, std::vector<std::string>(map_width));
    int ground = 60;
    for (int x = 0; x < map_width; ++x) {
        if (next() % 4 == 0) ground += next() % 3 - 1;
        ground = std::max(40, std::min(80, ground));
        for (int y = ground; y < map_height; ++y) {
            cells[y][x] = y == ground ? "grs" : y < ground + 4 ? "drt" : "stn";
        }
        if (x % 37 < 6 && ground > 45) {
            for (int y = ground - 12; y < ground - 10; ++y)
                cells[y][x] = "brk";
        }
        if (x % 53 < 4) cells[ground][x] = "wtr";
        if (x % 71 == 10) cells[ground - 1][x] = cells[ground - 2][x] = "dor";
    }
    for (int c = 0; c < 40; ++c) {
        const int cx = next() % map_width, cy = 70 + next() % 25;
        for (int y = cy - 2; y <= cy + 2; ++y) {
            for (int x = cx - 5; x <= cx + 5; ++x) {
                if (x >= 0 && x < map_width && y < map_height) cells[y][x] = "";
            }
        }
    }
    std::vector<std::string> rows;
    for (const auto& row : cells) {
        std::string text;
        for (int x = 0; x < map_width; ++x)
            text += (x ? "," : "") + row[x];
        rows.push_back(text);
    }
    return rows;
}

double hit_rate(const tile_match_memo_stats& before, const tile_match_memo_stats& after) {
    const double hits = double(after.hits - before.hits);
    const double misses = double(after.misses - before.misses);
    return hits + misses > 0 ? hits / (hits + misses) : 0.0;
}

// The rules, a sheet and the map in a folder of their own, which becomes the working folder.
class tile_world {
public:
    tile_world() {
        std::string dir = std::filesystem::temp_directory_path().string() + "/tile-bench-XXXXXX";
        if (!::mkdtemp(&dir[0]) || ::chdir(dir.c_str()) != 0) std::abort();
        folder_ = dir;
        std::filesystem::create_directories("data/tiles");
        std::filesystem::create_directories("images");
        graphics::surface sheet = graphics::create_gl_surface(256, 256);
        graphics::save_png("images/tiles.png", sheet.get(), -1);
        std::string config = "[tiles]\n";
        int row = 0;
        for (const char* m : materials) {
            std::ofstream("data/tiles/" + std::string(m) + ".cfg")
                << "[tiles]\n"
                << edge_rules(m, row++) << "[/tiles]\n";
            config += std::string(m) + "=\"" + m + ".cfg,decor.cfg\"\n";
        }
        std::ofstream("data/tiles/decor.cfg") << "[tiles]\n" << multi_rules() << "[/tiles]\n";
        config += "dor=decor.cfg\n[/tiles]\n";
        install_tiles_hooks();
        manager_.reset(new graphics::texture::manager);
        tile_map::init(ksn::parse_ksn(config));

        std::string tiles;
        for (const std::string& r : level_rows())
            tiles += (tiles.empty() ? "" : "\n") + r;
        node_ = ksn::parse_ksn("[tile_map]\nunique_tiles=\"grs,drt,stn,brk,wtr,dor\"\ntiles=\"" +
                               tiles + "\"\n[/tile_map]\n");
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
}
BENCHMARK(BM_read_tile_map)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
