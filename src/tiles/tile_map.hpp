// Tile maps: one auto-tiling layer of a level, a grid of short tile ids at a pixel position with
// a zorder and parallax speeds, turned into placed tiles by the rules of the pattern files.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "tiles/level_object.hpp"
#include "tiles/regex_pool.hpp"

struct tile_pattern;
class multi_tile_pattern;

// A tile id of 0 to 4 characters as a fixed key of four bytes, zero-padded; all zero is the empty
// id, which stands for no tile.
struct tile_id {
    char bytes[4] = {0, 0, 0, 0};

    tile_id() = default;
    // At most the first four characters.
    explicit tile_id(const std::string& text);

    bool empty() const { return bytes[0] == 0; }
    // The bytes up to the first zero byte.
    std::string text() const;
    size_t length() const {
        return bytes[0] == 0 ? 0 : bytes[1] == 0 ? 1 : bytes[2] == 0 ? 2 : bytes[3] == 0 ? 3 : 4;
    }

    bool operator==(const tile_id& o) const { return std::memcmp(bytes, o.bytes, 4) == 0; }
    bool operator!=(const tile_id& o) const { return !(*this == o); }
};

// Byte by byte, each byte compared as a signed character.
bool tile_id_less(const tile_id& a, const tile_id& b);
struct tile_id_order {
    bool operator()(const tile_id& a, const tile_id& b) const { return tile_id_less(a, b); }
};

// How often the match memo answered from what it held, and how often it ran an expression.
struct tile_match_memo_stats {
    long long hits = 0;
    long long misses = 0;
};

class tile_map : public game_logic::formula_callable {
public:
    struct pattern_index_entry {
        tile_id id;
        // Sorted by value: every handle of the map's candidates that this id satisfies.
        std::vector<regex_handle> matching_patterns;

        bool satisfies(regex_handle h) const;
    };

    // The cells a multi-tile pattern placed a tile on at the map's own zorder.
    typedef std::map<std::pair<int, int>, const_level_object_ptr> claimed_cells;
    // Tiles a multi-tile pattern placed at other zorders, by (column, row) then zorder.
    typedef std::map<std::pair<std::pair<int, int>, int>, const_level_object_ptr> extra_tiles;
    // For each id index of the map, once met as a centre, the candidates its id satisfies.
    typedef std::vector<std::pair<bool, std::vector<const tile_pattern*>>> centre_cache;

    // Installs a tile configuration root and forgets every loaded rule.
    static void init(ksn::const_node_ptr node);
    static void load_all();
    static void load_tile_pattern_file(const std::string& file);
    // A whole-id match, negated for a marked handle, memoised for the life of the process.
    static bool match_regex(const tile_id& id, regex_handle h);
    static tile_match_memo_stats match_memo_stats();

    tile_map();
    // Loads the pattern files of the node's tile ids on the way.
    explicit tile_map(ksn::const_node_ptr node);
    tile_map(const tile_map& other);
    tile_map& operator=(const tile_map& other);

    ksn::node_ptr write() const;

    // Sets the cell holding the pixel, growing the grid as needed; true when the cell changed.
    bool set_tile(int x, int y, const std::string& id);

    std::string get_tile_from_pixel_pos(int x, int y) const;
    std::string get_tile_id(int row, int col) const;
    // Entry 0, the empty id, outside the grid.
    const pattern_index_entry& get_tile_entry(int row, int col) const;
    int variation_at(int col, int row) const;

    // cx, cy in level cells. The number of looks of the rule deciding that cell; 0 when none.
    int get_variations(int cx, int cy) const;
    void flip_variation(int cx, int cy, int delta);

    int x() const { return x_; }
    int y() const { return y_; }
    int x_speed() const { return x_speed_; }
    int y_speed() const { return y_speed_; }
    int zorder() const { return zorder_; }
    void set_speed(int x_speed, int y_speed) {
        x_speed_ = x_speed;
        y_speed_ = y_speed;
    }
    void set_zorder(int z) { zorder_ = z; }
    size_t rows() const { return map_.size(); }

    // The candidates, computed again first when the rule lists have changed since. They point
    // into the rule lists: use them only while holding the tile tables lock, as build_tiles does
    // for the whole build.
    const std::vector<const tile_pattern*>& get_patterns() const;
    const std::vector<const multi_tile_pattern*>& get_multi_patterns() const;
    void refresh_pattern_candidates() const;
    // The id's index, appended (and the candidates computed again) when new.
    int get_pattern_index(const tile_id& id);

    // The rule deciding a cell (column and row of the map), null when none places anything;
    // mirrored tells whether it matched mirrored. The caller holds the tile tables lock.
    const tile_pattern* apply_matching_pattern(int col, int row, centre_cache& cache,
                                               bool& mirrored) const;
    // Tries a multi-tile pattern with its top-left cell at (col, row); a failing cell moves col
    // on by its run. The caller holds the tile tables lock.
    void apply_multi_tile_pattern(int& col, int row, const multi_tile_pattern& p,
                                  claimed_cells& claimed, extra_tiles& extras) const;
    // Appends the map's tiles; r null builds everything, else only the rows (and for single-cell
    // rules the columns) whose pixel position lies within r, ends included.
    void build_tiles(std::vector<level_tile>* out, const rect* r = nullptr) const;

    // Every key reads null.
    variant get_value(const std::string& key) const override;

private:
    const pattern_index_entry& entry_at(int col, int row) const;
    // The id's index, appended when new.
    int index_of(const tile_id& id) const;
    void read_variations(const std::string& text);
    void refresh_if_stale() const;

    int x_;
    int y_;
    // Percent of the camera movement; 100 moves with the level.
    int x_speed_;
    int y_speed_;
    int zorder_;
    // Row-major indexes into pattern_index_; rows may differ in length.
    std::vector<std::vector<int>> map_;
    // The distinct ids in order of first use; entry 0 is the empty id.
    mutable std::vector<pattern_index_entry> pattern_index_;
    // Each id's index in pattern_index_, by its four bytes, so that a grid of many distinct ids
    // reads in linear time.
    mutable std::unordered_map<std::uint32_t, int> index_by_id_;
    mutable std::vector<const multi_tile_pattern*> multi_patterns_;
    mutable std::vector<const tile_pattern*> patterns_;
    // The rule-list generation the candidates were computed under; -1 is never.
    mutable int patterns_generation_;
    // Indexed like map_; a missing entry is 0.
    std::vector<std::vector<int>> variations_;
};
