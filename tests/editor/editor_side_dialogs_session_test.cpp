// The group, segment and statistics dialogs in the running game: velmorin edits a segmented
// meadow that has play records, xdotool reads the statistics, gives a segment a difficulty and
// groups three placed objects, and the saved file holds what the dialogs did.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editor_session_support.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"

namespace {

class EditorSideDialogsSession : public editor_session {
protected:
    void SetUp() override {
        editor_session::SetUp();
        std::string meadow = sys::read_file("levels/meadow.cfg");
        meadow.replace(meadow.find("next_level="), 0, "segment_width=320\n");
        ASSERT_TRUE(sys::write_file("levels/meadow.cfg", meadow));
        own_groups_ = as_set(saved_groups());
        std::filesystem::create_directories("user/stats");
        ASSERT_TRUE(sys::write_file("user/stats/meadow.cfg",
                                    "[die]\npos=\"100,100\"\n[/die]\n"
                                    "[move]\nsrc=\"1,1\"\ndst=\"2,2\"\n[/move]\n"));
    }
    static std::multiset<int> as_set(const std::vector<int>& v) {
        return std::multiset<int>(v.begin(), v.end());
    }
    // The groups of the saved meadow's objects, one entry per object (-1 for none).
    static std::vector<int> saved_groups() {
        std::vector<int> groups;
        const ksn::const_node_ptr saved = ksn::parse_ksn(sys::read_file("levels/meadow.cfg"));
        for (const ksn::const_node_ptr& c : ksn::child_nodes(saved, "character"))
            groups.push_back(ksn::get_int(*c, "group", -1));
        return groups;
    }
    // The groups of the meadow's own objects, as the level file has them.
    std::multiset<int> own_groups_;

    void save(int count) {
        click(25, 12);
        click(40, 20 + 2 * 15);
        ASSERT_TRUE(wait_for_output("GET LEVEL FILENAME: meadow.cfg", count));
    }
    // Whether the box of the screen holds light pixels, as text on a dark dialog shows.
    static int light_pixels(const program_test_support::screen& s, int x1, int y1, int x2,
                            int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += (s.at(x, y) & 0xff) > 180;
        return n;
    }
};

TEST_F(EditorSideDialogsSession, StatisticsASegmentDifficultyAndAGroupSaved) {
    ASSERT_NO_FATAL_FAILURE(open_editor());

    // Statistics > Details...: the whole level's table over the whole window, until Escape.
    click(273, 12);
    click(290, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const program_test_support::screen details = capture();
    details.save("statistics", editor_w, editor_h);
    EXPECT_GT(light_pixels(details, 0, 0, 500, 40), 200) << "the title";
    EXPECT_EQ(light_pixels(details, 600, 100, 1060, 600), 0) << "opaque, nothing behind";
    xdo({"key", "Escape"});

    // The segment tool: a click selects the segment under it and "+10" gives it 10.
    click(920, 102);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 7"));
    click(400, 400);
    // The dialog is built anew for the chosen segment before its button can take the click; a
    // slow build (the sanitizers') takes a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(1040, 211);
    xdo({"mousemove", "700", "500"});
    save_screen("segment", editor_w, editor_h);

    // Three objects placed, caught by a rubber band of the select tool, grouped.
    click(970, 62);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 5"));
    // The pointer rests before each click, so that the object just placed is no longer under
    // it when the press comes.
    for (int x : {300, 400, 500}) {
        xdo({"mousemove", std::to_string(x), "150"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xdo({"click", "1"});
    }
    click(870, 102);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 6"));
    // The band stops well above the meadow's own objects, wherever the play left the camera
    // (its y is 0 to 40).
    xdo({"mousemove", "250", "100", "mousedown", "1"});
    xdo({"mousemove", "400", "160"});
    xdo({"mousemove", "580", "200"});
    xdo({"mouseup", "1"});
    ASSERT_TRUE(wait_for_output("ADD BUTTON"));
    save_screen("selected", editor_w, editor_h);
    click(965, 182);
    save(1);

    const ksn::const_node_ptr saved = ksn::parse_ksn(sys::read_file("levels/meadow.cfg"));
    std::set<std::string> tens;
    const std::vector<ksn::const_node_ptr> vars = ksn::child_nodes(saved, "vars");
    ASSERT_EQ(vars.size(), 1u);
    for (auto a = vars[0]->begin_attr(); a != vars[0]->end_attr(); ++a)
        if (a->second.str() == "10") tens.insert(a->first);
    EXPECT_EQ(tens, (std::set<std::string>{"segment_difficulty_start_1"}))
        << "the camera starts at 0: the click at 400 is in the second segment";
    // The three new objects share a group that none of the meadow's own objects has.
    std::multiset<int> grouped = as_set(saved_groups());
    ASSERT_EQ(grouped.size(), own_groups_.size() + 3);
    for (int g : own_groups_) {
        const auto own = grouped.find(g);
        ASSERT_NE(own, grouped.end()) << "an object of the meadow's own changed its group";
        grouped.erase(own);
    }
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_NE(*grouped.begin(), -1);
    EXPECT_EQ(grouped.count(*grouped.begin()), 3u);
    EXPECT_EQ(own_groups_.count(*grouped.begin()), 0u);

    // Edit > Undo takes the group back, and only that.
    click(77, 12);
    click(100, 20 + 15);
    save(2);
    std::multiset<int> ungrouped = own_groups_;
    ungrouped.insert({-1, -1, -1});
    EXPECT_EQ(as_set(saved_groups()), ungrouped);
}

}  // namespace
