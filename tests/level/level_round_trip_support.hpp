// A level written, saved as the saved game, constructed from it and written again: helpers that
// give levels characters of their file and compare two constructed levels part by part.
#pragma once

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "formula/ksn_formula_callable.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "level/background.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/level_test_support.hpp"
#include "level/water.hpp"

// A character that writes back the node it was built from, as a game object writes its state.
class file_character : public test_entity {
public:
    explicit file_character(const ksn::const_node_ptr& node)
        : test_entity(0, 0), node_(ksn::deep_copy(node)) {
        node_->erase_attr("_addr");
        set_label(node->attr("label").str());
        if (node->attr("is_human").str() == "yes") player.reset(new test_player_info);
    }
    ksn::node_ptr write() const override { return ksn::deep_copy(node_); }

private:
    ksn::node_ptr node_;
};

// While it lives, the level builds its characters as file_character.
class file_characters_scope {
public:
    file_characters_scope() : saved_(get_level_hooks()) {
        level_hooks hooks = saved_;
        hooks.build_character = [](ksn::const_node_ptr node) -> level_entity_ptr {
            return level_entity_ptr(new file_character(node));
        };
        set_level_hooks(hooks);
    }
    ~file_characters_scope() { set_level_hooks(saved_); }

private:
    level_hooks saved_;
};

// Both loading phases, as the editor loads a level it saves again: segmented levels are not cut,
// so the level keeps its tiles and characters.
inline level_ptr construct_with_characters(const std::string& name) {
    level_ptr lvl(new level(name, level::from_file()));
    lvl->set_editor();
    lvl->finish_loading();
    return lvl;
}

inline std::string written_text(level& lvl) {
    return ksn::output(lvl.write());
}

// Definitions compared by id and sheet cell: compiled ids may load a new definition each time.
typedef std::tuple<int, int, int, std::string, int, bool> tile_record;

inline std::vector<tile_record> tile_records(level& lvl) {
    std::vector<tile_record> out;
    for (const level_tile& t : lvl.tiles()) {
        out.emplace_back(t.x, t.y, t.zorder, t.object->id(),
                         t.object->tiles().empty() ? -1 : t.object->tiles()[0], t.face_right);
    }
    return out;
}

typedef std::tuple<int, int, bool, std::string, int, int, int> cell_record;

inline std::vector<cell_record> cell_records(const level_solid_grid& grid) {
    std::vector<cell_record> out;
    grid.for_each_cell([&out](int cx, int cy, const level_solid_grid::cell& c) {
        out.emplace_back(cx, cy, c.all_solid, c.all_solid ? std::string() : c.bits.to_string(),
                         c.friction, c.traction, c.damage);
    });
    return out;
}

// Address ids are numbered in the order they first appear: they differ from run to run.
inline std::string with_numbered_addresses(const std::string& text) {
    static const boost::regex address("0x[0-9a-f]+");
    std::map<std::string, int> numbers;
    std::string out;
    auto from = text.cbegin();
    for (boost::sregex_iterator it(text.begin(), text.end(), address), end; it != end; ++it) {
        out.append(from, text.cbegin() + it->position());
        const int n = numbers.emplace(it->str(), int(numbers.size()) + 1).first->second;
        out += "@" + std::to_string(n);
        from = text.cbegin() + it->position() + it->length();
    }
    out.append(from, text.cend());
    return out;
}

// Objects are written as references to address ids.
inline std::string serialized(const variant& v) {
    const ksn_formula_callable_serialization_scope scope;
    std::string text;
    v.serialize_to_string(text);
    return with_numbered_addresses(text);
}

// Compares what the two levels hold, not how they write it.
inline void expect_levels_equal(level& a, level& b) {
    EXPECT_EQ(tile_records(a), tile_records(b));
    EXPECT_EQ(cell_records(a.solid_grid()), cell_records(b.solid_grid()));
    EXPECT_EQ(cell_records(a.standable_grid()), cell_records(b.standable_grid()));
    EXPECT_EQ(a.tile_maps().size(), b.tile_maps().size());

    ASSERT_EQ(bool(a.get_water()), bool(b.get_water()));
    if (a.get_water()) {
        const water &wa = *a.get_water(), &wb = *b.get_water();
        EXPECT_EQ(wa.zorder(), wb.zorder());
        ASSERT_EQ(wa.areas().size(), wb.areas().size());
        for (size_t i = 0; i < wa.areas().size(); ++i)
            EXPECT_EQ(wa.areas()[i].rect_, wb.areas()[i].rect_);
        // The currents push a character in every area alike.
        for (const water::area& area : wa.areas()) {
            test_entity e(area.rect_.x(), area.rect_.y());
            int ax = 0, ay = 0, bx = 0, by = 0;
            wa.get_current(e, &ax, &ay);
            wb.get_current(e, &bx, &by);
            EXPECT_EQ(std::make_pair(ax, ay), std::make_pair(bx, by));
        }
    }

    ASSERT_EQ(bool(a.get_background()), bool(b.get_background()));
    if (a.get_background()) {
        EXPECT_EQ(a.get_background()->id(), b.get_background()->id());
        EXPECT_EQ(a.get_background()->offset(), b.get_background()->offset());
        EXPECT_EQ(a.get_background()->layers().size(), b.get_background()->layers().size());
    }
    EXPECT_EQ(a.background_palette(), b.background_palette());

    ASSERT_EQ(a.portals().size(), b.portals().size());
    for (size_t i = 0; i < a.portals().size(); ++i) {
        const level::portal &pa = a.portals()[i], &pb = b.portals()[i];
        EXPECT_EQ(std::make_tuple(pa.area, pa.level_dest, pa.dest, pa.dest_starting_pos,
                                  pa.automatic, pa.transition),
                  std::make_tuple(pb.area, pb.level_dest, pb.dest, pb.dest_starting_pos,
                                  pb.automatic, pb.transition));
    }
    EXPECT_EQ(a.next_level(), b.next_level());
    EXPECT_EQ(a.previous_level(), b.previous_level());

    ASSERT_EQ(a.get_chars().size(), b.get_chars().size());
    for (size_t i = 0; i < a.get_chars().size(); ++i) {
        EXPECT_EQ(ksn::output(a.get_chars()[i]->write()), ksn::output(b.get_chars()[i]->write()));
        EXPECT_EQ(bool(a.get_chars()[i]->is_human()), bool(b.get_chars()[i]->is_human()));
    }
}

// Constructs the level, writes it into the saved game, constructs that and writes it again: the
// texts and the levels are equal. Returns the first text.
inline std::string expect_round_trip(const std::string& name) {
    const file_characters_scope characters;
    const level_ptr first = construct_with_characters(name);
    const std::string text = written_text(*first);
    EXPECT_TRUE(sys::write_file(preferences::save_file_path(), text));
    const level_ptr again = construct_with_characters("save.cfg");
    EXPECT_EQ(with_numbered_addresses(written_text(*again)), with_numbered_addresses(text));
    expect_levels_equal(*first, *again);

    // Every variable reads back as the same value.
    const ksn::const_node_ptr doc = ksn::parse_ksn(text);
    if (const ksn::const_node_ptr vars = doc->get_child("vars")) {
        for (auto v = vars->begin_attr(); v != vars->end_attr(); ++v)
            EXPECT_EQ(serialized(first->get_value(v->first)),
                      serialized(again->get_value(v->first)))
                << v->first;
    }
    return text;
}
