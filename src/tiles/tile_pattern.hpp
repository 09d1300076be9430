// Single-cell auto-tiling rules and the tables that hold every loaded rule: the tile
// configuration "data/tiles.cfg" (which pattern files serve which tile id) and the pattern files
// under "data/tiles/", each loaded at most once.
#pragma once

#include <string>
#include <vector>

#include "formula/formula_fwd.hpp"
#include "foundation/ksn_node.hpp"
#include "tiles/level_object.hpp"
#include "tiles/regex_pool.hpp"

// The evaluation budget (steps, and elements made) of a rule's filter when it is read, and again
// each time it runs.
const long long filter_budget = 10000;

// A rule's filter that failed while it was read: beyond its budget or a type error.
struct filter_error {
    std::string filter;
    std::string reason;
};

// A rule deciding one cell from its id and its neighbours' ids. The element is at the same time
// the tile definition of the rule's first look.
struct tile_pattern {
    struct neighbor {
        // Offsets from the decided cell, in cells: negative leftwards and upwards.
        int dx;
        int dy;
        regex_handle regex;
    };

    struct added_tile {
        level_object_ptr object;
        // 0 places the tile on the layer of the tile map.
        int zorder;
    };

    // An expression that does not compile throws cell_expression_error, a filter that fails
    // while it is read filter_error.
    explicit tile_pattern(ksn::const_node_ptr node);

    // The filter's value for a cell, under its budget; a filter that fails counts as false, and
    // its first failure is reported. The caller holds the tile tables lock.
    bool filter_passes(const game_logic::formula_callable& cell) const;

    regex_handle center_regex;
    // Row-major in the order of the pattern text.
    std::vector<neighbor> neighbors;
    std::string pattern_str;
    level_object_ptr tile;
    // The looks the rule can place: tile first, then one per "variation" child; never empty.
    std::vector<level_object_ptr> variations;
    // Also tried mirrored left to right.
    bool reverse;
    // A match places nothing and no later rule is tried there.
    bool empty;
    std::vector<added_tile> added_tiles;
    // Null when the rule has none.
    game_logic::formula_ptr filter;
    // Where the filter was read, for its report.
    std::string filter_file;
    // Guarded by the tile tables lock.
    mutable bool filter_failed = false;
};

// The process-wide rule tables. Every caller holds the tile tables lock while it uses what they
// return.
namespace tile_patterns {

// Installs a tile configuration root and forgets every loaded rule and file.
void init(ksn::const_node_ptr node);
// "data/tiles/" + file, unless loaded since the last init.
void load_file(const std::string& file);
void load_all();

// In load order: files in the order they were loaded, document order within a file. Records
// move when rules are appended.
const std::vector<tile_pattern>& all();
// Moves whenever the rule lists change (init, each file load); a tile map whose candidates were
// computed under another value computes them again.
int generation();
// The pattern files of a tile id; an id without an entry gets an empty one.
const std::vector<std::string>& files_for(const std::string& id);

}  // namespace tile_patterns
