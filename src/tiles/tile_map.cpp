/*
 * Keeps a grid of short tile ids, reads it from a node, edits it by pixel position and writes it
 * back. Cells hold indexes into pattern_index_, a table with one entry per distinct id whose entry
 * 0 is the empty id, also returned for positions outside the grid. Reading and editing add ids
 * through index_of, after which the candidate rules must be refreshed before tiles are built.
 * variations_ runs parallel to the grid but may be shorter, so code that shifts the grid's origin
 * has to shift both.
 */
#include "tiles/tile_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"
#include "tiles/tile_pattern.hpp"
#include "tiles/tile_tables_lock.hpp"

tile_id::tile_id(const std::string& text) {
    // Text beyond four bytes is dropped here; the node constructor checks the length beforehand.
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        bytes[i] = text[i];
}

std::string tile_id::text() const {
    return std::string(bytes, length());
}

bool tile_id_less(const tile_id& a, const tile_id& b) {
    for (int i = 0; i < 4; ++i) {
        // The sign of plain char varies between platforms. The cast makes bytes of 0x80 and above
        // sort before ASCII on all of them, so write gives the ids in the same order.
        const signed char x = static_cast<signed char>(a.bytes[i]);
        const signed char y = static_cast<signed char>(b.bytes[i]);
        if (x != y) return x < y;
    }
    return false;
}

namespace {

// The leading base-10 integer, as strtol reads it; absent or empty gives the default.
int read_int(const ksn::value& v, int default_value) {
    if (v.str().empty()) return default_value;
    // Text without a leading number gives 0, not the default.
    return static_cast<int>(std::strtol(v.str().c_str(), nullptr, 10));
}

// Rows separated by line feeds; a row is never written blank, so that no row is lost to the
// stripping of white space at the ends of a value.
std::string join_rows(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
        text += '\n';
        // The rows "a,b" and "" become "\na,b\n,", so the empty last row survives the strip in
        // split_rows.
        text += row.empty() ? "," : row;
    }
    return text;
}

// The rows of a written grid or variation store; white space at both ends is not part of it.
std::vector<std::string> split_rows(std::string text) {
    util::strip(text);
    return util::split(text, '\n', 0);
}

}  // namespace

void tile_map::init(ksn::const_node_ptr node) {
    tile_patterns::init(node);
}

void tile_map::load_all() {
    tile_patterns::load_all();
}

void tile_map::load_tile_pattern_file(const std::string& file) {
    tile_patterns::load_file(file);
}

// The table starts with one default entry, the empty id, so index 0 is valid before any tile is
// set. Generation -1 marks the candidates as not yet collected.
tile_map::tile_map()
    : x_(0),
      y_(0),
      x_speed_(100),
      y_speed_(100),
      zorder_(0),
      pattern_index_(1),
      patterns_generation_(-1) {
    // The map's owner alone destroys it; formula values referring to it never drop the last
    // reference.
    add_ref();
}

// The rule pointers can be copied as they are, since they lead into the shared rule lists and not
// into the other map. The generation goes with them, so an outdated copy refreshes itself on use.
tile_map::tile_map(const tile_map& other)
    : game_logic::formula_callable(other),
      x_(other.x_),
      y_(other.y_),
      x_speed_(other.x_speed_),
      y_speed_(other.y_speed_),
      zorder_(other.zorder_),
      map_(other.map_),
      pattern_index_(other.pattern_index_),
      index_by_id_(other.index_by_id_),
      multi_patterns_(other.multi_patterns_),
      patterns_(other.patterns_),
      patterns_generation_(other.patterns_generation_),
      variations_(other.variations_) {
    add_ref();
}

// No add_ref here: the target has held its own reference since construction, and its count is not
// part of what is assigned.
tile_map& tile_map::operator=(const tile_map& other) {
    x_ = other.x_;
    y_ = other.y_;
    x_speed_ = other.x_speed_;
    y_speed_ = other.y_speed_;
    zorder_ = other.zorder_;
    map_ = other.map_;
    pattern_index_ = other.pattern_index_;
    index_by_id_ = other.index_by_id_;
    multi_patterns_ = other.multi_patterns_;
    patterns_ = other.patterns_;
    patterns_generation_ = other.patterns_generation_;
    variations_ = other.variations_;
    return *this;
}

tile_map::tile_map(ksn::const_node_ptr node)
    : x_(read_int(node->attr("x"), 0)),
      y_(read_int(node->attr("y"), 0)),
      x_speed_(read_int(node->attr("x_speed"), 100)),
      y_speed_(read_int(node->attr("y_speed"), 100)),
      zorder_(read_int(node->attr("zorder"), 0)),
      pattern_index_(1),
      patterns_generation_(-1) {
    add_ref();
    {
        tiles::tile_tables_lock lock;
        // The files listed for these ids are loaded before the grid is read, so that the refresh
        // at the end finds their rules.
        for (const std::string& id : util::split(node->attr("unique_tiles").str())) {
            // A copy: loading a file may add entries for other ids.
            const std::vector<std::string> files = tile_patterns::files_for(id);
            for (const std::string& file : files)
                load_tile_pattern_file(file);
        }
    }

    for (const std::string& row_text : split_rows(node->attr("tiles").str())) {
        map_.emplace_back();
        // A blank line still counts as a row, which keeps the rows after it in place.
        if (row_text.empty()) continue;
        for (std::string cell : util::split(row_text, ',', 0)) {
            util::strip(cell);
            FATAL_CHECK(cell.size() <= 4, "TILE PATTERN IS TOO LONG: " << cell);
            // index_of leaves a new entry without matching handles; the one refresh at the end
            // fills them all, instead of one refresh per new id.
            map_.back().push_back(index_of(tile_id(cell)));
        }
    }
    read_variations(node->attr("variations").str());
    refresh_pattern_candidates();
}

int tile_map::index_of(const tile_id& id) const {
    std::uint32_t key;
    // The bytes are copied into an integer to serve as a map key. Its value depends on byte order,
    // so it is of use only in memory.
    std::memcpy(&key, id.bytes, sizeof key);
    // Entry 0, the empty id, is all zero.
    if (key == 0) return 0;
    // The current table size is the index a new id will get: with 3 entries it is 3. For a known
    // id emplace changes nothing and returns the stored index, so an id never has two entries.
    const auto found = index_by_id_.emplace(key, static_cast<int>(pattern_index_.size()));
    if (found.second) pattern_index_.push_back(pattern_index_entry{id, {}});
    return found.first->second;
}

// One line per row, numbers separated by commas, "," for an empty row, as write gives them.
void tile_map::read_variations(const std::string& text) {
    // Blank text leaves the store without rows, which reads as variation 0 everywhere.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    for (const std::string& line : split_rows(text)) {
        variations_.emplace_back();
        if (line == ",") continue;
        for (const std::string& number : util::split(line, ',', util::STRIP_SPACES)) {
            variations_.back().push_back(
                static_cast<int>(std::strtol(number.c_str(), nullptr, 10)));
        }
    }
}

ksn::node_ptr tile_map::write() const {
    const ksn::node_ptr node = std::make_shared<ksn::node>("tile_map");
    node->set_attr("x", ksn::value(std::to_string(x_)));
    node->set_attr("y", ksn::value(std::to_string(y_)));
    node->set_attr("x_speed", ksn::value(std::to_string(x_speed_)));
    node->set_attr("y_speed", ksn::value(std::to_string(y_speed_)));
    node->set_attr("zorder", ksn::value(std::to_string(zorder_)));

    std::vector<tile_id> used;
    std::vector<std::string> rows;
    for (const std::vector<int>& row : map_) {
        // Trailing empty cells go while more than two cells remain.
        size_t count = row.size();
        // A row of "a" and three empty cells shrinks to two cells and is written "a,"; five empty
        // cells are written ",".
        while (count > 2 && row[count - 1] == 0)
            --count;
        std::vector<std::string> cells;
        for (size_t i = 0; i < count; ++i) {
            used.push_back(pattern_index_[row[i]].id);
            cells.push_back(used.back().text());
        }
        rows.push_back(util::join(cells, ','));
    }
    // unique removes only adjacent duplicates, so the sort has to come first.
    std::sort(used.begin(), used.end(), tile_id_less);
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<std::string> unique;
    for (const tile_id& id : used)
        unique.push_back(id.text());

    std::vector<std::string> variation_rows;
    for (const std::vector<int>& row : variations_) {
        std::vector<std::string> numbers;
        for (int v : row)
            numbers.push_back(std::to_string(v));
        variation_rows.push_back(util::join(numbers, ','));
    }

    node->set_attr("unique_tiles", ksn::value(util::join(unique, ',')));
    node->set_attr("tiles", ksn::value(join_rows(rows)));
    node->set_attr("variations", ksn::value(join_rows(variation_rows)));
    return node;
}

bool tile_map::set_tile(int x, int y, const std::string& id) {
    // Clearing a cell left of or above the map changes nothing, so the grid is not grown for it.
    if (id.empty() && (x < x_ || y < y_)) return false;
    if (x < x_) {
        // With x_ at 64 and x at 0, n is 2: two empty columns go in front and x_ becomes 0. x
        // should lie a whole number of tiles from x_, or the existing cells would shift in the
        // level.
        const int n = -((x - x_) / 32);
        for (std::vector<int>& row : map_)
            row.insert(row.begin(), n, 0);
        // The chosen variations stay with their cells.
        for (std::vector<int>& row : variations_) {
            if (!row.empty()) row.insert(row.begin(), n, 0);
        }
        x_ = x;
    }
    // Rows are added on top until y_ is no greater than y. A variation store with rows gets one
    // too, or its numbers would slip to other cells; an empty store needs none.
    while (y_ > y) {
        map_.insert(map_.begin(), std::vector<int>());
        if (!variations_.empty()) variations_.insert(variations_.begin(), std::vector<int>());
        y_ -= 32;
    }
    const int c = (x - x_) / 32;
    const int r = (y - y_) / 32;
    FATAL_CHECK(c >= 0, "x >= 0");
    FATAL_CHECK(r >= 0, "y >= 0");
    if (r >= static_cast<int>(map_.size())) map_.resize(r + 1);

    // Only the first three characters of the id count here. The call may rebuild the candidates if
    // the id is new to the map.
    const int k = get_pattern_index(tile_id(id.substr(0, 3)));
    std::vector<int>& row = map_[r];
    if (c < static_cast<int>(row.size()) && row[c] == k) return false;
    if (c >= static_cast<int>(row.size())) row.resize(c + 1, 0);
    row[c] = k;
    // The old number was chosen for the previous tile, so a changed cell starts again at 0.
    if (r < static_cast<int>(variations_.size()) && c < static_cast<int>(variations_[r].size())) {
        variations_[r][c] = 0;
    }
    return true;
}

// Positions outside the grid or past the end of a short row give the empty id, so neighbor tests
// need no bounds checks. The reference points into a vector and does not survive index_of adding
// an entry.
const tile_map::pattern_index_entry& tile_map::entry_at(int col, int row) const {
    if (row < 0 || col < 0 || row >= static_cast<int>(map_.size())) return pattern_index_[0];
    const std::vector<int>& cells = map_[row];
    if (col >= static_cast<int>(cells.size())) return pattern_index_[0];
    return pattern_index_[cells[col]];
}

// Takes the row first, the reverse of entry_at.
const tile_map::pattern_index_entry& tile_map::get_tile_entry(int row, int col) const {
    return entry_at(col, row);
}

std::string tile_map::get_tile_id(int row, int col) const {
    return entry_at(col, row).id.text();
}

std::string tile_map::get_tile_from_pixel_pos(int x, int y) const {
    // Truncation toward zero: a pixel less than a tile left of or above the map falls in column
    // or row 0, as the cell arithmetic of the layer does everywhere.
    return get_tile_id((y - y_) / 32, (x - x_) / 32);
}

// A number that was never stored reads as 0, which lets the store stay shorter than the grid.
int tile_map::variation_at(int col, int row) const {
    if (row < 0 || col < 0 || row >= static_cast<int>(variations_.size())) return 0;
    const std::vector<int>& v = variations_[row];
    return col < static_cast<int>(v.size()) ? v[col] : 0;
}

void tile_map::flip_variation(int cx, int cy, int delta) {
    const int n = get_variations(cx, cy);
    if (n <= 1) return;
    const int r = cy - y_ / 32;
    const int c = cx - x_ / 32;
    // The store has no place left of or above the map's origin.
    if (r < 0 || c < 0) return;
    if (static_cast<int>(variations_.size()) < r + 1) variations_.resize(r + 1);
    std::vector<int>& row = variations_[r];
    if (static_cast<int>(row.size()) < c + 1) row.resize(c + 1, 0);
    // The second modulo brings negative steps back into range: from 0 with delta -1 and n 3, -1
    // becomes 2.
    row[c] = ((row[c] + delta) % n + n) % n;
}

variant tile_map::get_value(const std::string&) const {
    return variant();
}
