/*
 * Reads pattern elements into grids of cells, where each cell has a regex to match and a list of
 * tile definitions with optional zorders. The constructor cuts the pattern text into cells, lets
 * ranges generate definitions for the labels they cover, builds the definitions, joins them to the
 * cells by label and last works out the order in which cells are to be compared. Alternatives are
 * complete patterns built by the same constructor and owned by their parent. load appends finished
 * patterns to one shared list under the tile tables lock, and init empties it.
 */
#include "tiles/multi_tile_pattern.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/string_utils.hpp"
#include "tiles/tile_tables_lock.hpp"

// Marks a label whose definition gives no zorder, which leaves 0 and negative values free as real
// zorders.
const int multi_tile_pattern::no_zorder = INT_MIN;

namespace {

// One cell before its labels are resolved; a label is the name of a definition element.
struct cell_text {
    std::string expression;
    std::vector<std::string> labels;
};

// "expression->label->label": both parts stripped; two markers in a row make an empty label.
cell_text cut_cell(const std::string& text) {
    cell_text cell;
    // For "x -> a -> b" the expression is "x" and the labels are "a" and "b". Without a marker,
    // find gives npos, substr takes the whole text and the cell has no labels.
    size_t marker = text.find("->");
    cell.expression = text.substr(0, marker);
    util::strip(cell.expression);
    while (marker != std::string::npos) {
        const size_t start = marker + 2;
        marker = text.find("->", start);
        std::string label =
            text.substr(start, marker == std::string::npos ? std::string::npos : marker - start);
        util::strip(label);
        cell.labels.push_back(label);
    }
    return cell;
}

int read_decimal(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Sheet positions count 0-9, then a, b, ...
char next_position(char c) {
    return c == '9' ? 'a' : static_cast<char>(c + 1);
}

// The index of the one cell carrying the label, -1 when none does.
int find_label_cell(const std::vector<cell_text>& cells, const std::string& label,
                    const std::string& id) {
    // The search goes on after a hit so that a second one is noticed; a label written twice in the
    // same cell counts as ambiguous too.
    int found = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        for (const std::string& l : cells[i].labels) {
            if (l != label) continue;
            FATAL_CHECK(found == -1, "In multi_tile_pattern range specification for "
                                         << id << " the cell " << label
                                         << " is ambiguous since it appears multiple times");
            found = static_cast<int>(i);
        }
    }
    return found;
}

}  // namespace

// A deque keeps references to its elements valid while load appends more; the clear in init ends
// them.
std::deque<multi_tile_pattern>& multi_tile_pattern::get_all() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static std::deque<multi_tile_pattern>& all = *new std::deque<multi_tile_pattern>;
    return all;
}

void multi_tile_pattern::init(ksn::const_node_ptr) {
    tiles::tile_tables_lock lock;
    get_all().clear();
}

void multi_tile_pattern::load(ksn::const_node_ptr root, const std::string& source) {
    tiles::tile_tables_lock lock;
    for (auto it = root->begin_child("multi_tile_pattern");
         it != root->end_child("multi_tile_pattern"); ++it) {
        try {
            // The pattern is complete before it is appended, so one whose constructor throws is
            // not listed, and the loop goes on with the next element.
            get_all().push_back(multi_tile_pattern(it->second));
        } catch (const cell_expression_error& e) {
            report_cell_expression_error(source, e);
        }
    }
}

multi_tile_pattern::multi_tile_pattern(ksn::const_node_ptr node)
    : id_(node->attr("id").str()), width_(0), height_(0), chance_(100) {
    const std::string& id = id_;
    if (!node->attr("chance").str().empty()) chance_ = read_decimal(node->attr("chance").str());

    // Generated definitions are added to this copy, so the caller's node stays as it was.
    const ksn::node_ptr working = ksn::deep_copy(node);

    for (auto it = working->begin_child("alternative"); it != working->end_child("alternative");
         ++it) {
        // An alternative starts from the attributes of the pattern, such as its text, id and
        // chance, and its own content goes over them. The pattern's child elements are not handed
        // down, so an alternative brings its own definitions and ranges. Nested alternatives are
        // built by the same recursion.
        const ksn::node_ptr merged = std::make_shared<ksn::node>("multi_tile_pattern");
        ksn::copy_attributes(working, merged);
        ksn::merge_over(it->second, merged);
        alternatives_.push_back(
            boost::shared_ptr<multi_tile_pattern>(new multi_tile_pattern(merged)));
    }

    const std::string& pattern = working->attr("pattern").str();
    std::vector<cell_text> cells;
    size_t row_length = 0;
    const std::vector<std::string> rows = util::split(pattern, '\n', 0);
    for (const std::string& row : rows) {
        const std::vector<std::string> row_cells = util::split(row, ',', util::STRIP_SPACES);
        // The first row sets the width that the following rows must have, which makes the division
        // for height_ below exact.
        if (cells.empty()) row_length = row_cells.size();
        FATAL_CHECK(row_cells.size() == row_length,
                    "Inconsistent multi_tile_pattern size in pattern " << pattern);
        for (const std::string& c : row_cells)
            cells.push_back(cut_cell(c));
    }
    width_ = static_cast<int>(row_length);
    height_ = static_cast<int>(cells.size()) / width_;

    // Definitions a range generated under a name the element already has; the written (or
    // first generated) definition is merged over them.
    std::map<std::string, ksn::node_ptr> set_aside;
    std::vector<std::pair<int, std::string>> extra_labels;
    // Walks the original node, not the working copy, because the loop adds children to the copy.
    for (auto it = node->begin_child("range"); it != node->end_child("range"); ++it) {
        const ksn::const_node_ptr range = it->second;
        const std::string& from = range->attr("from").str();
        const std::string& to = range->attr("to").str();
        const bool has_zorder = !range->attr("zorder").str().empty();
        FATAL_CHECK(!from.empty(), "MTP " << id << " DOES NOT HAVE from SPECIFIED IN RANGE: "
                                          << ksn::output(range));
        FATAL_CHECK(!to.empty(), "MTP " << id << " DOES NOT HAVE to SPECIFIED IN RANGE");
        const std::string& sheet_cell = range->attr("tiles").str();
        FATAL_CHECK(
            sheet_cell.size() == 2,
            "In range for MTP " << id << " the tiles attribute is not in the correct format");

        const int from_index = find_label_cell(cells, from, id);
        const int to_index = find_label_cell(cells, to, id);
        FATAL_CHECK(from_index != -1, "In multi_tile_pattern range specification for "
                                          << id << " the cell '" << from << "' was not found");
        FATAL_CHECK(to_index != -1, "In multi_tile_pattern range specification for "
                                        << id << " the cell " << to << " was not found");
        FATAL_CHECK(from_index < to_index, "In multi_tile_pattern range specification for "
                                               << id << " the cell " << to
                                               << " comes before the cell " << from);

        char r = sheet_cell[0];
        // The range covers the block between its two corner cells. In a pattern 4 cells wide, from
        // at index 1 and to at index 6 give rows 0 to 1 and columns 1 to 2. With tiles "19" the
        // first row gets "19" and "1a", the second "29" and "2a": the row character moves once per
        // row, and the column character starts again in each.
        for (int y = from_index / width_; y <= to_index / width_; ++y) {
            char c = sheet_cell[1];
            for (int x = from_index % width_; x <= to_index % width_; ++x) {
                const int index = y * width_ + x;
                FATAL_CHECK_LT(index, cells.size());
                for (const std::string& label : cells[index].labels) {
                    // A range with a zorder makes definitions under a name of their own, so a cell
                    // can show the plain "a" and "a_zorder" together.
                    const std::string name = has_zorder ? label + "_zorder" : label;
                    if (has_zorder) extra_labels.emplace_back(index, name);
                    // The definition takes over what the range element holds, except its corners,
                    // and tiles is narrowed to the single sheet cell of this position.
                    const ksn::node_ptr generated = std::make_shared<ksn::node>(name);
                    ksn::merge_over(range, generated);
                    generated->erase_attr("from");
                    generated->erase_attr("to");
                    generated->set_attr("tiles", ksn::value(std::string{r, c}));
                    // The name may be taken by a written definition or by an earlier range. One
                    // generated definition per name can wait in set_aside; another one stops the
                    // program.
                    if (working->get_child(name)) {
                        FATAL_CHECK(set_aside.count(name) == 0, "IN CALCULATING RANGE FOR MTP "
                                                                    << id << " TILE " << name
                                                                    << " APPEARS MULTIPLE TIMES");
                        set_aside[name] = generated;
                    } else {
                        working->add_child(generated);
                    }
                }
                c = next_position(c);
            }
            r = next_position(r);
        }
    }
    // Added after the last range because the loop above iterates over these same label lists. A
    // later range would also find the new labels and generate definitions for them.
    for (const auto& extra : extra_labels)
        cells[extra.first].labels.push_back(extra.second);

    std::map<std::string, level_object_ptr> definitions;
    std::map<std::string, int> zorders;
    // Each child that is not an alternative or a range counts as a definition, whatever its name.
    for (auto it = working->begin_children(); it != working->end_children(); ++it) {
        ksn::node_ptr definition = *it;
        const std::string& name = definition->name();
        if (name == "alternative" || name == "range") continue;
        auto aside = set_aside.find(name);
        if (aside != set_aside.end()) {
            // The generated definition supplies the base, and what the element in the working copy
            // says wins. The name read above still belongs to that element, so switching to the
            // merged node does not affect it.
            ksn::merge_over(definition, aside->second);
            definition = aside->second;
        }
        FATAL_CHECK(!definition->attr("image").str().empty(), "object node has no image\n"
                                                                  << ksn::output(definition)
                                                                  << "\n");
        definitions[name].reset(new level_object(definition));
        // The id table holds no ownership. The tile lists filled below keep the definition alive
        // once this function returns, so one whose name no cell uses is freed then and its id
        // looks up as null.
        level_object::register_by_id(definitions[name]);
        const std::string& zorder = definition->attr("zorder").str();
        if (!zorder.empty()) zorders[name] = read_decimal(zorder);
    }

    for (const cell_text& cell : cells) {
        tile_info info;
        info.regex = get_cell_regex(cell.expression);
        for (const std::string& label : cell.labels) {
            auto def = definitions.find(label);
            auto z = zorders.find(label);
            // A label without a definition gives a null object and is not an error. Entries keep
            // the order of the labels, so those from ranges with a zorder come last.
            info.tiles.push_back({def == definitions.end() ? level_object_ptr() : def->second,
                                  z == zorders.end() ? no_zorder : z->second});
        }
        tiles_.push_back(info);
    }
    FATAL_CHECK_EQ(tiles_.size(), width_ * height_);
    // Needs the size and the finished cells, so it has to stay at the end.
    build_match_order();
}

// Cells after long runs of one expression first, a cell that is not the empty expression first
// of all, and a different expression right behind it: a mismatch shows early.
void multi_tile_pattern::build_match_order() {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            int run = 0;
            if (x > 0 && tile_at(x - 1, y).regex == tile_at(x, y).regex) {
                // Cells are visited row by row, so the last entry is the left neighbour; this
                // holds only before the sort. A row with the regexes A A A B gets the runs 0 1 2 0
                // and is sorted to the columns 2, 1, 0, 3.
                run = match_order_.back().run + 1;
            }
            match_order_.push_back({x, y, run});
        }
    }
    std::stable_sort(match_order_.begin(), match_order_.end(),
                     [](const match_cell& a, const match_cell& b) { return a.run > b.run; });

    auto handle = [this](size_t i) { return tile_at(match_order_[i].x, match_order_[i].y).regex; };
    const regex_handle empty = empty_regex();
    for (size_t i = 0; i < match_order_.size(); ++i) {
        if (handle(i) == empty) continue;
        // Moves entry i to the front and shifts those before it back by one, keeping their order.
        // If each cell has the empty expression, nothing moves.
        std::rotate(match_order_.begin(), match_order_.begin() + i, match_order_.begin() + i + 1);
        break;
    }
    if (match_order_.size() > 2 && handle(0) == handle(1)) {
        for (size_t i = 2; i < match_order_.size(); ++i) {
            if (handle(i) == handle(0)) continue;
            std::rotate(match_order_.begin() + 1, match_order_.begin() + i,
                        match_order_.begin() + i + 1);
        }
    }
}

// The pattern itself is one of the choices, the last one. The second remainder handles negative n:
// with two alternatives count is 3, so n = -1 gives 2 and returns this pattern, while n = 4 gives
// 1 and returns the second alternative. The alternatives of the chosen pattern are not looked at.
// The result belongs to this pattern and must not outlive it.
const multi_tile_pattern& multi_tile_pattern::choose_random_alternative(int n) const {
    if (alternatives_.empty()) return *this;
    const int count = static_cast<int>(alternatives_.size()) + 1;
    const int k = ((n % count) + count) % count;
    return k == count - 1 ? *this : *alternatives_[k];
}
