// The HUD's scratch object is a real object of the type "dummy_gui_object": the commands of a
// HUD's "on_process" change it, and its drawing reads them back, over the shipped meadow.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "gui/gui_algorithm.hpp"
#include "level/load_level.hpp"
#include "level/shipped_content_support.hpp"
#include "objects/custom_object.hpp"
#include "objects/test_entity.hpp"

namespace {

// The player the HUD's counters show.
class hero : public test_entity {
public:
    hero() : test_entity(nullptr, 100, 400) { player.reset(new player_info(*this)); }
    variant get_value(const std::string& key) const override {
        if (key == "lives") return variant(3);
        if (key == "coins") return variant(42);
        if (key == "score") return variant(1250);
        return test_entity::get_value(key);
    }
};

// Its 640 x 480 window must be the process's first: the case runs in a process of its own.
class HudObject : public shipped_frames {
protected:
    void SetUp() override {
        if (own_process::runs_here()) shipped_frames::SetUp();
    }
    void take_content(const std::string& root) override {
        shipped_frames::take_content(root);
        std::filesystem::create_symlink(root + "/data/objects", "data/objects");
        std::filesystem::create_symlink(root + "/data/object_prototypes", "data/object_prototypes");
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        custom_object_type::invalidate_all_objects();
        shipped_frames::TearDown();
    }

    // Draws the meadow's start with its HUD, and hud over it.
    std::vector<std::uint32_t> draw_with(const level& lvl, gui_algorithm* hud,
                                         const std::string& label) {
        start_frame();
        screen_position pos;
        pos.init = true;
        pos.x = 0;
        pos.y = 160 * 100;
        draw_scene(lvl, pos);
        if (hud) hud->draw(lvl);
        return finish_frame(label);
    }
    static std::vector<std::uint32_t> area(const std::vector<std::uint32_t>& frame, const rect& r) {
        std::vector<std::uint32_t> out;
        for (int y = r.y(); y != r.y2(); ++y)
            out.insert(out.end(), frame.begin() + y * width + r.x(), frame.begin() + y * width + r.x2());
        return out;
    }
};

TEST_F(HudObject, TheDefaultHudOverTheMeadowKeepsItsValuesInARealObject) {
    RUN_IN_OWN_PROCESS();
    const level_ptr lvl(load_level("meadow.cfg"));
    make_current(*lvl);
    lvl->add_player(entity_ptr(new hero));
    ASSERT_TRUE(lvl->gui());
    const variant object = lvl->gui()->query_value("object");
    const custom_object* dummy = object.try_convert<custom_object>();
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->type()->id(), "dummy_gui_object");

    // A HUD over the default one, sharing its object: its on_process counts its runs there and
    // its on_draw shows the count.
    const gui_algorithm_ptr counting(new gui_algorithm(ksn::parse_ksn(
        "[gui]\nincludes=default\n"
        "on_process=\"[add(beats, 1), set(object.vars.lives_seen, level.player.lives)]\"\n"
        "on_draw=\"draw_text('BEATS ' + str(object.beats), 400, 80)\"\n[/gui]\n")));
    EXPECT_EQ(lvl->gui()->query_value("object").as_callable(),
              counting->query_value("object").as_callable());
    for (int cycle = 0; cycle != 10; ++cycle)
        counting->process(*lvl);
    const variant shared = counting->query_value("object");
    EXPECT_EQ(shared.query_value("beats").as_int(), 5);
    EXPECT_EQ(shared.query_value("lives_seen").as_int(), 3);

    const std::vector<std::uint32_t> counted = draw_with(*lvl, counting.get(), "counted");
    const gui_algorithm_ptr written(new gui_algorithm(
        ksn::parse_ksn("[gui]\non_draw=\"draw_text('BEATS 5', 400, 80)\"\n[/gui]\n")));
    written->process(*lvl);
    written->process(*lvl);
    const std::vector<std::uint32_t> expected = draw_with(*lvl, written.get(), "expected");
    const std::vector<std::uint32_t> plain = draw_with(*lvl, nullptr, "plain");
    const rect text(400, 80, 160, 24);
    EXPECT_EQ(area(counted, text), area(expected, text));
    EXPECT_NE(area(counted, text), area(plain, text));
    // The default HUD's bar is drawn over the sky in all of them.
    const rect bar(0, 0, 400, 40);
    EXPECT_EQ(area(counted, bar), area(plain, bar));
    EXPECT_NE(area(plain, bar), area(plain, rect(0, 40, 400, 40)));
}

}  // namespace
