/*
 * Reads single-cell rules out of pattern file nodes and keeps them in one set of process-wide
 * tables. A configuration root first fills the map from tile id to file names; loading a file then
 * builds one rule per "tile_pattern" child and hands the same root to the multi-tile rules. Both
 * steps raise the generation after changing the lists, which tells holders of pointers into them
 * to fetch them again. A rule's filter runs under a step budget both when it is read and when a
 * cell is tested.
 */
#include "tiles/tile_pattern.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/string_utils.hpp"
#include "tiles/multi_tile_pattern.hpp"
#include "tiles/tile_tables_lock.hpp"

namespace {

int read_decimal(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Throws filter_error when the budget runs out or reading fails; load_file catches it and drops
// just that rule.
game_logic::formula_ptr read_filter(const ksn::value& text) {
    game_logic::formula_ptr filter;
    std::string failure;
    if (!game_logic::run_within_budget(
            filter_budget, [&] { filter = game_logic::formula::create_optional_formula(text); },
            &failure)) {
        throw filter_error{text.str(), failure};
    }
    return filter;
}

level_object_ptr make_definition(ksn::const_node_ptr node) {
    level_object_ptr obj(new level_object(node));
    level_object::register_by_id(obj);
    return obj;
}

// Guarded by the tile tables lock.
struct pattern_tables {
    std::map<std::string, std::vector<std::string>> files_by_id;
    // Names as the configuration gives them, without the "data/tiles/" prefix.
    std::set<std::string> loaded_files;
    std::vector<tile_pattern> patterns;
    int generation = 0;
};

pattern_tables& tables() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static pattern_tables& t = *new pattern_tables;
    return t;
}

}  // namespace

// Mirroring is on unless the node says exactly "no", whereas empty needs an exact "yes".
tile_pattern::tile_pattern(ksn::const_node_ptr node)
    : tile(make_definition(node)),
      reverse(node->attr("reverse").str() != "no"),
      empty(node->attr("empty").str() == "yes"),
      filter(read_filter(node->attr("filter"))),
      filter_file(node->attr("filter").filename() ? *node->attr("filter").filename() : "") {
    variations.push_back(tile);
    pattern_str = node->attr("pattern").str();

    std::string text;
    // Whitespace goes first, so a pattern may be laid out over several lines. The cast keeps
    // isspace defined for characters with negative values.
    for (char c : pattern_str) {
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    }
    std::vector<std::string> cells;
    util::split_into(text, cells, ',', 0);
    FATAL_CHECK(!cells.empty(), "!patterns.empty()");
    const int n = static_cast<int>(cells.size());

    // Without a pattern_width the grid is taken as square: 9 cells give width 3, height 3, left
    // and top -1 and centre 4. Three cells with a pattern_width of 3 give height 1, top 0 and
    // centre 1, so the neighbours are the cells to the left and right.
    int width = static_cast<int>(std::sqrt(static_cast<double>(static_cast<float>(n))));
    const bool width_given = !node->attr("pattern_width").str().empty();
    if (width_given) width = read_decimal(node->attr("pattern_width").str());
    FATAL_CHECK(width != 0, "width != 0: the pattern_width of the tile pattern '"
                                << pattern_str << "' reads as 0");
    const int height = n / width;
    int left = -(width / 2);
    int top = -(height / 2);
    int centre = n / 2;
    // Three wide and four high, centred on the middle of the second row.
    if (n == 12 && !width_given) {
        // The general rule would give top -2 and centre 6, the first cell of the third row, which
        // does not sit at offset (0, 0). Cell 4 with top -1 does.
        width = 3;
        left = -1;
        top = -1;
        centre = 4;
    }

    center_regex = get_cell_regex(cells[centre]);
    // In a 3 by 3 pattern cell 0 gets offset (-1, -1) and cell 5 gets (1, 0). The centre is
    // skipped because center_regex already holds it.
    for (int q = 0; q < n; ++q) {
        if (q == centre) continue;
        neighbors.push_back({left + q % width, top + q / width, get_cell_regex(cells[q])});
    }

    for (auto it = node->begin_child("variation"); it != node->end_child("variation"); ++it) {
        variations.push_back(make_definition(it->second));
    }
    for (auto it = node->begin_child("tile"); it != node->end_child("tile"); ++it) {
        const std::string& zorder = it->second->attr("zorder").str();
        added_tiles.push_back(
            {make_definition(it->second), zorder.empty() ? 0 : read_decimal(zorder)});
    }
}

// Dereferences filter unchecked, so a rule without one must not get here.
bool tile_pattern::filter_passes(const game_logic::formula_callable& cell) const {
    bool passes = false;
    std::string reason;
    if (game_logic::run_within_budget(
            filter_budget, [&] { passes = filter->execute(cell).as_bool(); }, &reason)) {
        return passes;
    }
    // The flag belongs to this rule element, so a filter failing on thousands of cells is reported
    // once; rules read again after init start with it clear.
    if (!filter_failed) {
        filter_failed = true;
        diagnostics::out() << "ERROR: IN TILE PATTERN FILE " << filter_file << " THE FILTER '"
                           << filter->str() << "' OF THE RULE '" << pattern_str << "' FAILS ("
                           << reason << "); WHERE IT FAILS IT COUNTS AS FALSE\n";
    }
    return false;
}

namespace tile_patterns {

void init(ksn::const_node_ptr node) {
    tiles::tile_tables_lock lock;
    pattern_tables& t = tables();
    t.files_by_id.clear();
    for (auto it = node->begin_attr(); it != node->end_attr(); ++it) {
        // Each attribute name is a tile id and its value a comma-separated list: "a.cfg, b.cfg"
        // becomes two names without spaces.
        t.files_by_id[it->first] =
            util::split(it->second.str(), ',', util::REMOVE_EMPTY | util::STRIP_SPACES);
    }
    t.patterns.clear();
    // Has to be emptied together with the rules, or load_file would skip the files whose rules
    // were just dropped.
    t.loaded_files.clear();
    multi_tile_pattern::init(node);
    ++t.generation;
}

void load_file(const std::string& file) {
    tiles::tile_tables_lock lock;
    pattern_tables& t = tables();
    // A file already listed returns here with the generation unchanged, so candidates computed
    // earlier stay valid.
    if (!t.loaded_files.insert(file).second) return;
    const std::string path = "data/tiles/" + file;
    const ksn::const_node_ptr root = ksn::parse_ksn_from_file(path, nullptr, true);

    // Stays open until the function returns, so it covers the single-cell and the multi-tile rules
    // alike.
    level_object::palette_scope scope(root->attr("palettes").str());
    for (auto it = root->begin_child("tile_pattern"); it != root->end_child("tile_pattern"); ++it) {
        try {
            // A constructor that throws leaves the list as it was, so a bad rule costs only
            // itself. A successful append may move all earlier rules, hence the new generation
            // below.
            t.patterns.emplace_back(it->second);
        } catch (const cell_expression_error& e) {
            report_cell_expression_error(path, e);
        } catch (const filter_error& e) {
            diagnostics::out() << "ERROR: IN TILE PATTERN FILE " << path << " THE FILTER '"
                               << e.filter << "' OF THE RULE '"
                               << it->second->attr("pattern").str() << "' FAILS (" << e.reason
                               << "); THE RULE IS LEFT OUT\n";
        }
    }
    multi_tile_pattern::load(root, path);
    ++t.generation;
}

void load_all() {
    tiles::tile_tables_lock lock;
    // A copy: loading never changes the configuration, but the lists are walked while files load.
    const std::map<std::string, std::vector<std::string>> files = tables().files_by_id;
    // Goes through the ids in sorted order; a file named under several ids is loaded at the first
    // of them, which fixes its rules' place in the list.
    for (const auto& entry : files) {
        for (const std::string& file : entry.second)
            load_file(file);
    }
}

const std::vector<tile_pattern>& all() {
    return tables().patterns;
}

int generation() {
    return tables().generation;
}

const std::vector<std::string>& files_for(const std::string& id) {
    // The reference outlasts later insertions into the map; the clear in init ends it.
    return tables().files_by_id[id];
}

}  // namespace tile_patterns
