// Multi-tile patterns: auto-tiling rules over a rectangle of cells, with an expression and a list
// of tile definitions for every cell, alternatives picked by position and a chance of applying.
#pragma once

#include <boost/shared_ptr.hpp>
#include <deque>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "tiles/level_object.hpp"
#include "tiles/regex_pool.hpp"

class multi_tile_pattern {
public:
    // The zorder of an entry whose definition names none: the layer of the applying tile map.
    static const int no_zorder;

    struct tile_entry {
        level_object_ptr object;
        int zorder;
    };

    struct tile_info {
        regex_handle regex;
        // One per label of the cell, in label order.
        std::vector<tile_entry> tiles;
    };

    // run: how many cells directly to the left in the same row share this cell's expression.
    // When this cell fails, that many further scan positions would meet the same test again.
    struct match_cell {
        int x;
        int y;
        int run;
    };

    // Empties the list; nothing of the argument is read. Rules of the list held elsewhere by
    // pointer are gone afterwards.
    static void init(ksn::const_node_ptr node);
    // Appends a rule for every "multi_tile_pattern" child. A rule whose cell expression does not
    // compile is reported with the source's name and left out.
    static void load(ksn::const_node_ptr root, const std::string& source = std::string());
    // Appending keeps the rules already in the list in place.
    static std::deque<multi_tile_pattern>& get_all();

    explicit multi_tile_pattern(ksn::const_node_ptr node);

    const std::string& id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const tile_info& tile_at(int x, int y) const { return tiles_[x + y * width_]; }
    int chance() const { return chance_; }
    const std::vector<match_cell>& match_order() const { return match_order_; }
    // The rule itself or one of its alternatives, by n mod (alternatives + 1).
    const multi_tile_pattern& choose_random_alternative(int n) const;

private:
    void build_match_order();

    std::string id_;
    std::vector<tile_info> tiles_;
    std::vector<boost::shared_ptr<multi_tile_pattern>> alternatives_;
    std::vector<match_cell> match_order_;
    int width_;
    int height_;
    // In percent; 100 or more applies everywhere the rule matches.
    int chance_;
};
