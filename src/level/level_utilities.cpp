// The level utilities (compile_levels, correct_solidity), the level benchmarks and the reader of
// the compiled level index.
#include "level/level_utilities.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"
#include "tiles/tile_map.hpp"

namespace {

const char level_index_path[] = "data/compiled/level_index.cfg";

typedef std::map<std::string, level_summary> level_summaries;

// A missing index (a tree that was never compiled) names no level; a broken one is reported and
// names none either, so that starting a level never stops on it.
level_summaries read_level_index() {
    level_summaries summaries;
    std::string text;
    const sys::read_status status = sys::read_regular_file(level_index_path, &text);
    if (status == sys::read_status::unreadable) return summaries;
    std::string problem;
    ksn::const_node_ptr index;
    if (status != sys::read_status::ok) {
        problem = sys::read_failure(status, static_cast<size_t>(-1));
    } else {
        try {
            index = ksn::parse_ksn(text);
        } catch (const ksn::parse_error& e) {
            problem = e.message;
        }
    }
    if (!index) {
        diagnostics::out() << "ERROR: THE LEVEL INDEX " << level_index_path
                           << " IS IGNORED: " << problem << "\n";
        return summaries;
    }
    for (auto c = index->begin_child("level"); c != index->end_child("level"); ++c) {
        level_summary& s = summaries[c->second->attr("level").str()];
        s.music = c->second->attr("music").str();
        s.title = c->second->attr("title").str();
    }
    return summaries;
}

// The program entry is to load the schema and the tile configuration at start-up, before it runs
// a utility or a benchmark; until it does, a run from the command line loads them here.
// Levels make textures, so a window is opened when none is; false when none can be.
bool prepare_level_content(const char* caller) {
    if (!graphics::open_window_for_registered_program(caller)) return false;
    if (ksn::schema::get("tiles")) return true;
    ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
    return true;
}

// The names of the level folder's files, sorted; hidden names are left out.
std::vector<std::string> level_files() {
    std::vector<std::string> files;
    sys::get_files_in_dir(preferences::level_path(), &files, nullptr, true);
    return files;
}

level_ptr construct_level(const std::string& file) {
    return level_ptr(new level(file, level::from_file()));
}

// The fixed levels of the benchmarks: the largest shipped level, and one with solid ground all
// over the area the solidity benchmark samples.
const char load_benchmark_level[] = "meadow.cfg";
const char solid_benchmark_level[] = "cave.cfg";

BENCHMARK(level_solid) {
    static level_ptr lvl;
    if (!lvl) {
        if (!prepare_level_content("level_solid")) return;
        lvl = construct_level(solid_benchmark_level);
    }
    // Keeps the tests from being optimised away.
    static volatile int hits = 0;
    BENCHMARK_LOOP {
        const int y = rng::generate() % 1000;
        const int x = rng::generate() % 1000;
        if (lvl->solid(x, y)) hits = hits + 1;
    }
}

BENCHMARK(load_one_level) {
    if (!prepare_level_content("load_one_level")) return;
    BENCHMARK_LOOP {
        construct_level(load_benchmark_level);
    }
}

BENCHMARK(load_all_levels) {
    if (!prepare_level_content("load_all_levels")) return;
    const std::vector<std::string> files = level_files();
    BENCHMARK_LOOP {
        for (const std::string& f : files)
            construct_level(f);
    }
}

}  // namespace

level_summary get_level_summary(const std::string& level_id) {
    static const level_summaries summaries = read_level_index();
    const auto it = summaries.find(level_id);
    return it == summaries.end() ? level_summary() : it->second;
}
