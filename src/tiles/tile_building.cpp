// Tile building: the match memo, the candidate rules of a map, and the single-cell and
// multi-cell passes that turn a tile map's grid into placed tiles.
#include <algorithm>
#include <map>

#include "formula/formula.hpp"
#include "foundation/asserts.hpp"
#include "tiles/multi_tile_pattern.hpp"
#include "tiles/tile_map.hpp"
#include "tiles/tile_pattern.hpp"
#include "tiles/tile_tables_lock.hpp"

namespace {

// Guarded by the tile tables lock. Never emptied: pooled expressions are never released and a
// handle always stands for the same expression, so every stored result stays true.
struct match_memo {
    std::map<tile_id, std::map<regex_handle, bool>, tile_id_order> results;
    tile_match_memo_stats stats;
};

match_memo& memo() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static match_memo& m = *new match_memo;
    return m;
}

// What a pattern's filter sees while one cell is decided: "tiles" (the map), "x" and "y" (the
// cell's column and row in the map).
class filter_callable : public game_logic::formula_callable {
public:
    filter_callable(const tile_map& m, int x, int y) : map_(m), x_(x), y_(y) {
        // Lives on the stack: a formula value referring to it must never delete it.
        add_ref();
    }

    variant get_value(const std::string& key) const override {
        if (key == "tiles") return variant(&map_);
        if (key == "x") return variant(x_);
        if (key == "y") return variant(y_);
        return variant();
    }

private:
    const tile_map& map_;
    int x_;
    int y_;
};

}  // namespace

// Holds only for handles of the current candidate rules: refresh_pattern_candidates stores no
// others, so any other handle gives false even if its expression would match. The binary search
// needs matching_patterns sorted by handle value.
bool tile_map::pattern_index_entry::satisfies(regex_handle h) const {
    return std::binary_search(matching_patterns.begin(), matching_patterns.end(), h);
}

bool tile_map::match_regex(const tile_id& id, regex_handle h) {
    // Only unmarked handles reach the memo: for "!a" and the id "b" the stored result is false and
    // the answer true.
    if (h.negated()) return !match_regex(id, h.positive());
    tiles::tile_tables_lock lock;
    match_memo& m = memo();
    std::map<regex_handle, bool>& results = m.results[id];
    auto found = results.find(h);
    if (found != results.end()) {
        ++m.stats.hits;
        return found->second;
    }
    ++m.stats.misses;
    const bool result = h.matches(id.bytes, id.bytes + id.length());
    results.emplace(h, result);
    return result;
}

tile_match_memo_stats tile_map::match_memo_stats() {
    tiles::tile_tables_lock lock;
    return memo().stats;
}

// Collects the rules that could apply somewhere, judged by the ids in pattern_index_, and gives
// each id the sorted list of their handles it matches, so that the passes test cells by lookup. It
// must run again when the rule lists or the ids change. match_regex takes the lock again while it
// is held here, so the lock has to stay re-entrant.
void tile_map::refresh_pattern_candidates() const {
    tiles::tile_tables_lock lock;
    patterns_generation_ = tile_patterns::generation();
    patterns_.clear();
    multi_patterns_.clear();
    std::vector<regex_handle> needed;

    // Whether some id of the map satisfies a handle, asked once per handle.
    std::map<regex_handle, bool> satisfiable;
    auto satisfied = [&](regex_handle h) {
        auto found = satisfiable.find(h);
        if (found != satisfiable.end()) return found->second;
        bool any = false;
        for (const pattern_index_entry& e : pattern_index_) {
            if (match_regex(e.id, h)) {
                any = true;
                break;
            }
        }
        satisfiable.emplace(h, any);
        return any;
    };

    std::vector<regex_handle> handles;
    for (const tile_pattern& p : tile_patterns::all()) {
        handles.assign(1, p.center_regex);
        for (const tile_pattern::neighbor& n : p.neighbors)
            handles.push_back(n.regex);
        // One handle that no id satisfies drops the rule, since that test would fail at every
        // cell. The remaining rules keep list order, which decides between several that match.
        if (!std::all_of(handles.begin(), handles.end(), satisfied)) continue;
        patterns_.push_back(&p);
        needed.insert(needed.end(), handles.begin(), handles.end());
    }
    for (const multi_tile_pattern& p : multi_tile_pattern::get_all()) {
        handles.clear();
        for (int j = 0; j < p.height(); ++j) {
            for (int i = 0; i < p.width(); ++i)
                handles.push_back(p.tile_at(i, j).regex);
        }
        if (!std::all_of(handles.begin(), handles.end(), satisfied)) continue;
        multi_patterns_.push_back(&p);
        needed.insert(needed.end(), handles.begin(), handles.end());
    }

    // Sorting first means that the appends below leave each matching_patterns sorted, as satisfies
    // needs.
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
    for (pattern_index_entry& e : pattern_index_) {
        e.matching_patterns.clear();
        for (regex_handle h : needed) {
            if (match_regex(e.id, h)) e.matching_patterns.push_back(h);
        }
    }
}

void tile_map::refresh_if_stale() const {
    tiles::tile_tables_lock lock;
    if (patterns_generation_ != tile_patterns::generation()) refresh_pattern_candidates();
}

const std::vector<const tile_pattern*>& tile_map::get_patterns() const {
    refresh_if_stale();
    return patterns_;
}

const std::vector<const multi_tile_pattern*>& tile_map::get_multi_patterns() const {
    refresh_if_stale();
    return multi_patterns_;
}

int tile_map::get_pattern_index(const tile_id& id) {
    const size_t known = pattern_index_.size();
    const int index = index_of(id);
    // A new id starts with no matching handles and may make more rules possible, so the candidates
    // are rebuilt.
    if (pattern_index_.size() != known) refresh_pattern_candidates();
    return index;
}

// Returns the first rule in list order whose centre, filter and neighbors hold, or nullptr for no
// tile; mirrored is written only along with a rule. The cache keeps rule pointers by table index,
// so it must not outlive the candidates it was filled from.
const tile_pattern* tile_map::apply_matching_pattern(int col, int row, centre_cache& cache,
                                                     bool& mirrored) const {
    const pattern_index_entry& centre = entry_at(col, row);
    if (centre.id.empty() && entry_at(col, row - 1).id.empty() &&
        entry_at(col, row + 1).id.empty() && entry_at(col - 1, row).id.empty() &&
        entry_at(col + 1, row).id.empty()) {
        return nullptr;
    }

    const filter_callable callable(*this, col, row);
    // entry_at refers into pattern_index_, so the difference is the id's index, and cells with the
    // same id share one candidate list.
    const size_t index = &centre - pattern_index_.data();
    if (cache.size() < pattern_index_.size()) cache.resize(pattern_index_.size());
    std::pair<bool, std::vector<const tile_pattern*>>& candidates = cache[index];
    if (!candidates.first) {
        candidates.first = true;
        for (const tile_pattern* p : get_patterns()) {
            if (match_regex(centre.id, p->center_regex)) candidates.second.push_back(p);
        }
    }

    for (const tile_pattern* p : candidates.second) {
        if (p->filter && !p->filter_passes(callable)) continue;
        bool matched = true;
        for (const tile_pattern::neighbor& n : p->neighbors) {
            if (!entry_at(col + n.dx, row + n.dy).satisfies(n.regex)) {
                matched = false;
                break;
            }
        }
        bool reversed = false;
        // The mirrored try negates dx and keeps dy: a neighbor at dx 1 is looked for at col - 1.
        // It runs only after the plain form failed, so the plain one wins where both fit.
        if (!matched && p->reverse) {
            matched = reversed = true;
            for (const tile_pattern::neighbor& n : p->neighbors) {
                if (!entry_at(col - n.dx, row + n.dy).satisfies(n.regex)) {
                    matched = false;
                    break;
                }
            }
        }
        if (!matched) continue;
        // A matching rule marked empty ends the search, which keeps later rules from giving this
        // cell a tile.
        if (p->empty) return nullptr;
        mirrored = reversed;
        return p;
    }
    return nullptr;
}

void tile_map::apply_multi_tile_pattern(int& col, int row, const multi_tile_pattern& p,
                                        claimed_cells& claimed, extra_tiles& extras) const {
    const int z = zorder_;
    // The sum depends only on layer and position, so a rebuild makes the same choices. The mask
    // keeps the index within 0 to 255 for cells left of or above the grid: -1 & 255 is 255.
    const int s = row_variation_table[z & 255] + row_variation_table[row & 255] +
                  column_variation_table[col & 255] + 28;
    if (p.chance() < 100 && s % 100 > p.chance()) return;

    for (const multi_tile_pattern::match_cell& cell : p.match_order()) {
        const multi_tile_pattern::tile_info& info = p.tile_at(cell.x, cell.y);
        if (!entry_at(col + cell.x, row + cell.y).satisfies(info.regex)) {
            // col is the caller's loop variable, moved past positions bound to fail. With cell.x
            // 2, run 2 and col 5, map column 7 has failed; at col 6 and 7 the same expression
            // would meet column 7 again, so col becomes 7 and the loop goes on at 8.
            col += cell.run;
            return;
        }
        // A cell that carries tiles cannot be claimed by two placements, so the earlier rule or
        // position wins. A cell without tiles is a mere condition and may overlap a claimed one.
        if (!info.tiles.empty() && claimed.count({col + cell.x, row + cell.y})) return;
    }

    const multi_tile_pattern& look = p.choose_random_alternative(s);
    for (int i = 0; i < look.width(); ++i) {
        for (int j = 0; j < look.height(); ++j) {
            for (const multi_tile_pattern::tile_entry& e : look.tile_at(i, j).tiles) {
                if (!e.object) continue;
                // A tile on the map's own layer claims its cell, which makes build_tiles pass over
                // the single-cell rules there. A tile on another layer leaves the cell open, and a
                // later one for the same cell and zorder replaces it.
                if (e.zorder == multi_tile_pattern::no_zorder || e.zorder == z) {
                    claimed[{col + i, row + j}] = e.object;
                } else {
                    extras[{{col + i, row + j}, e.zorder}] = e.object;
                }
            }
        }
    }
}

// Appends to out the extras of the multi-cell rules, then the grid row by row. The multi-cell pass
// has to finish first, because its claims decide which cells are left to the single-cell rules. A
// null r builds the whole map.
void tile_map::build_tiles(std::vector<level_tile>* out, const rect* r) const {
    // Held for the whole build: the candidates point into the rule lists, which a pattern file
    // loading on another thread would move.
    tiles::tile_tables_lock lock;
    refresh_if_stale();

    int width = 0;
    for (const std::vector<int>& row : map_)
        width = std::max(width, static_cast<int>(row.size()));
    const int height = static_cast<int>(map_.size());
    auto selected = [&](int row) {
        const int y = y_ + 32 * row;
        return !r || (r->y() <= y && y <= r->y2());
    };
    auto tile_at = [&](int col, int row, int zorder, const const_level_object_ptr& obj,
                       bool face_right) {
        level_tile t;
        t.x = x_ + 32 * col;
        t.y = y_ + 32 * row;
        t.base_zorder = zorder_;
        t.zorder = zorder;
        t.object = obj;
        t.face_right = face_right;
        out->push_back(t);
    };

    claimed_cells claimed;
    extra_tiles extras;
    for (const multi_tile_pattern* p : multi_patterns_) {
        // The scan starts a full rule size before the grid, so a rule can match with its corner
        // outside, where cells read as empty.
        for (int row = -p->height(); row < height + p->height(); ++row) {
            if (!selected(row)) continue;
            for (int col = -p->width(); col < width + p->width(); ++col) {
                apply_multi_tile_pattern(col, row, *p, claimed, extras);
            }
        }
    }
    for (const auto& e : extras) {
        tile_at(e.first.first.first, e.first.first.second, e.first.second, e.second, false);
    }

    centre_cache cache;
    // One cell beyond the grid on each side is enough: farther out a cell and its four direct
    // neighbors are all empty, and apply_matching_pattern gives nothing.
    for (int row = -1; row <= height; ++row) {
        if (!selected(row)) continue;
        for (int col = -1; col <= width; ++col) {
            auto claim = claimed.find({col, row});
            if (claim != claimed.end()) {
                tile_at(col, row, zorder_, claim->second, false);
                continue;
            }
            bool mirrored = false;
            const tile_pattern* p = apply_matching_pattern(col, row, cache, mirrored);
            const int x = x_ + 32 * col;
            if (!p || (r && (x < r->x() || x > r->x2()))) continue;
            const int variation_num = variation_at(col, row);
            // A stored number may not fit the rule that matches now, for example 3 with only 2
            // variations; the first variation is used then.
            const bool valid =
                variation_num >= 0 && variation_num < static_cast<int>(p->variations.size());
            const level_object_ptr& look = p->variations[valid ? variation_num : 0];
            FATAL_CHECK(look, "p->variations[variation_num]");
            // Two flips cancel out: the result is true when exactly one of the match and the
            // object is flipped.
            tile_at(col, row, zorder_, look, mirrored != look->flip());
            for (const tile_pattern::added_tile& added : p->added_tiles) {
                tile_at(col, row, added.zorder ? added.zorder : zorder_, added.object,
                        mirrored != added.object->flip());
            }
        }
    }
}

// cx and cy count whole tiles in level coordinates, so the origin is taken off in tiles: with x_
// at 64, cx 5 is column 3. The lock is held until the size is read, because p points into the rule
// list.
int tile_map::get_variations(int cx, int cy) const {
    tiles::tile_tables_lock lock;
    centre_cache cache;
    bool mirrored = false;
    const tile_pattern* p = apply_matching_pattern(cx - x_ / 32, cy - y_ / 32, cache, mirrored);
    return p ? static_cast<int>(p->variations.size()) : 0;
}
