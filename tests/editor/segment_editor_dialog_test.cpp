// The segment dialog: the start difficulty of the segment selected with the segment tool, shown
// and changed by its four buttons, whatever the level file holds under its name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/segment_editor_dialog.hpp"
#include "editor_dialog_test_support.hpp"
#include "editor_test_access.hpp"
#include "editor_test_support.hpp"
#include "objects/custom_object.hpp"

namespace {

using editor_dialog_test::click;
using editor_dialog_test::texts;
using input_test_support::button_event;

// Eight segments of 192 pixels; hand-edited values of every kind.
const char* const segmented_level =
    "[level]\n"
    "id=\"segments.cfg\"\n"
    "dimensions=\"0,0,1535,639\"\n"
    "segment_width=192\n"
    "[vars]\n"
    "segment_difficulty_start_1=\"4.75\"\n"
    "segment_difficulty_start_2=\"-2.5\"\n"
    "segment_difficulty_start_3=\"'hard'\"\n"
    "segment_difficulty_start_4=\"[1, 2]\"\n"
    "segment_difficulty_start_5=\"{'a' -> 1}\"\n"
    "[/vars]\n"
    "[/level]\n";

class SegmentDialog : public editor_screen {
protected:
    // A left press (and release) at the level point, the camera where the case put it.
    static void press_at(editor& e, int x, int y, Uint8 held = SDL_BUTTON(SDL_BUTTON_LEFT)) {
        input_test_support::devices().buttons = held;
        const SDL_Event down = button_event(SDL_MOUSEBUTTONDOWN, x - e.xpos(), y - e.ypos());
        editor_test_access::press(e, down);
        input_test_support::devices().buttons = 0;
        editor_test_access::release(e, button_event(SDL_MOUSEBUTTONUP, down.button.x,
                                                    down.button.y));
    }
    static variant var(editor& e, const std::string& name) {
        const auto found = e.get_level().vars().find(name);
        return found == e.get_level().vars().end() ? variant() : found->second;
    }
    std::vector<std::uint32_t> frame(editor& e, const std::string& label) {
        start_frame();
        e.draw_frame();
        return finish_frame(label);
    }
};

TEST_F(SegmentDialog, TheButtonsCountFromTheShownDifficultyAndStoreIntegers) {
    write_level("segments.cfg", segmented_level);
    editor& e = open("segments.cfg");
    const entity_ptr ant(new custom_object("ant_black", 0, 0, true));
    e.get_level().set_value("segment_difficulty_start_6", variant(ant.get()));
    e.set_camera(0, -100);
    e.change_tool(editor::TOOL_SEGMENTS);
    editor_dialogs::segment_editor_dialog* dialog = editor_test_access::segment_dialog(e);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(editor_test_access::current_dialog(e), dialog);
    EXPECT_TRUE(dialog->children().empty()) << "no segment selected yet";

    struct segment_case {
        int segment;
        const char* shown;
        const char* button;
        int stored;
    };
    const segment_case cases[] = {
        {0, "0", "+10", 10},       // no variable
        {7, "0", "-1", -1},        // no variable, and below 0
        {1, "4", "+1", 5},         // 4.75
        {2, "-2", "-10", -12},     // -2.5, truncated toward zero
        {3, "(text)", "+1", 1},    // the kinds that hold no number count from 0
        {4, "(list)", "-1", -1},
        {5, "(map)", "+10", 10},
        {6, "(object)", "-10", -10},
    };
    for (const segment_case& c : cases) {
        SCOPED_TRACE(c.segment);
        // Outside the level the selection ends and the dialog empties.
        press_at(e, -50, 100);
        EXPECT_EQ(editor_test_access::selected_segment(e), -1);
        EXPECT_TRUE(dialog->children().empty());

        press_at(e, c.segment * 192 + 100, 300);
        ASSERT_EQ(editor_test_access::selected_segment(e), c.segment);
        EXPECT_EQ(texts(*dialog), (std::vector<std::string>{std::string("Difficulty: ") + c.shown,
                                                           "[-10]", "[-1]", "[+1]", "[+10]"}));
        const int steps = int(e.undo_size()), changes = e.level_changed();
        ASSERT_TRUE(click(*dialog, c.button));
        const variant stored = var(e, editor_dialogs::segment_difficulty_variable(c.segment));
        ASSERT_TRUE(stored.is_int()) << stored.to_debug_string();
        EXPECT_EQ(stored.as_int(), c.stored);
        EXPECT_EQ(texts(*dialog)[0], "Difficulty: " + std::to_string(c.stored));
        EXPECT_EQ(int(e.undo_size()), steps) << "not undoable";
        EXPECT_EQ(e.level_changed(), changes);
        EXPECT_FALSE(e.unsaved());
    }
    // Written back as integers: the saved file reads them as such.
    ASSERT_TRUE(e.save_level());
    const std::string saved = level_file("segments.cfg");
    EXPECT_NE(saved.find("segment_difficulty_start_3=\"1\""), std::string::npos) << saved;
}

TEST_F(SegmentDialog, SelectingSegmentsAndTheOnesThatFollow) {
    write_level("segments.cfg", segmented_level);
    editor& e = open("segments.cfg");
    e.set_camera(0, -100);
    e.change_tool(editor::TOOL_SEGMENTS);
    press_at(e, 20, 300);
    ASSERT_EQ(editor_test_access::selected_segment(e), 0);
    // With a segment selected, a press on another adds it to those that may follow, and a
    // second takes it out; a press on the selected one does nothing.
    press_at(e, 2 * 192 + 10, 300);
    press_at(e, 3 * 192 + 10, 300);
    press_at(e, 10, 300);
    const variant after = var(e, "segments_after_0");
    ASSERT_TRUE(after.is_list());
    ASSERT_EQ(after.num_elements(), 2u);
    EXPECT_EQ(after[0], variant(2));
    EXPECT_EQ(after[1], variant(3));
    const std::vector<std::uint32_t> f = frame(e, "segment-and-followers");
    // The selected segment yellow, those that follow red, the others untinted.
    const std::uint32_t selected = at(f, 100, 300), follower = at(f, 2 * 192 + 100, 300),
                        other = at(f, 192 + 100, 300);
    EXPECT_GT(selected & 0xff, 40u);
    EXPECT_GT((selected >> 8) & 0xff, 40u);
    EXPECT_GT(follower & 0xff, 40u);
    EXPECT_LT((follower >> 8) & 0xff, 20u);
    EXPECT_LT(other & 0xff, 20u);
    press_at(e, 2 * 192 + 10, 300);
    EXPECT_EQ(var(e, "segments_after_0").num_elements(), 1u);
    EXPECT_EQ(var(e, "segments_after_0")[0], variant(3));

    // A level cut into no segments has none to select.
    e.get_level().set_segments(0, 0);
    press_at(e, -50, 100);
    press_at(e, 20, 300);
    EXPECT_EQ(editor_test_access::selected_segment(e), -1);
}

TEST_F(SegmentDialog, TheLabelsOverTheSegmentsShowTheSameValues) {
    // Drawn labels of values as the level file has them, and of the integers the dialog shows.
    const std::vector<std::pair<const char*, const char*>> values = {
        {"4.75", "4"}, {"-2.5", "-2"}, {"", "0"}};
    std::vector<std::vector<std::uint32_t>> frames;
    for (int as_shown = 0; as_shown < 2; ++as_shown) {
        std::string vars;
        for (size_t i = 0; i < values.size(); ++i) {
            const char* v = as_shown ? values[i].second : values[i].first;
            if (*v) vars += "segment_difficulty_start_" + std::to_string(i) + "=\"" + v + "\"\n";
        }
        write_level("labels.cfg", "[level]\nid=\"labels.cfg\"\ndimensions=\"0,0,1535,639\"\n"
                                  "segment_width=192\n[vars]\n" + vars + "[/vars]\n[/level]\n");
        editor& e = open("labels.cfg");
        // The labels below where the debug messages of earlier cases may stand.
        e.set_camera(0, -400);
        frames.push_back(frame(e, as_shown ? "labels-as-shown" : "labels-as-stored"));
    }
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].second);
        int differ = 0, lit = 0;
        for (int y = 378; y < 400; ++y) {
            for (int x = int(i) * 192 + 2; x < int(i) * 192 + 150; ++x) {
                differ += at(frames[0], x, y) != at(frames[1], x, y);
                lit += (at(frames[0], x, y) & 0xff) > 150;
            }
        }
        EXPECT_GT(lit, 30) << "a label stands there";
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
