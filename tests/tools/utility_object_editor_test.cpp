// The object editor as its users run it: velmorin --utility=object_editor on a copy of the shipped
// data and images in the case's own folder, on an X server of the case's own, typed into and
// clicked by xdotool, its screens read back with xwd and saved as PNG files; the checkout is as it
// was afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_hooks.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "frame_box_images.hpp"
#include "object_compiler_test_support.hpp"
#include "objects/custom_object_type.hpp"
#include "runtime/program_test_support.hpp"

namespace {

using program_test_support::screen;

// The editor's window, the game's default screen size.
const int window_w = 800, window_h = 600;

// Each prompt is told by its caption, which starts at the window's top-left corner: the right
// end of the white text along the caption's rows.
int caption_end(const screen& s) {
    int end = -1;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 500; ++x) {
            if (s.white(x, y)) end = std::max(end, x);
        }
    }
    return end;
}

// The lines of light text of the left column of a prompt, top first, each its first and last
// screen row: the caption, then the grid's labels. The thin strokes of a letter leave rows of a
// line without any light pixel, which a gap of a few rows does not end.
std::vector<std::pair<int, int>> text_lines(const screen& s) {
    std::vector<std::pair<int, int>> lines;
    for (int y = 0; y < window_h; ++y) {
        if (!s.any(0, y, 300, 1, &screen::light)) continue;
        if (lines.empty() || y > lines.back().second + 3) lines.emplace_back(y, y);
        lines.back().second = y;
    }
    return lines;
}

// A message shown under a prompt's entry.
bool message_shown(const screen& s) {
    return s.any(14, 14, 500, 140, &screen::yellow);
}

}  // namespace

class ObjectEditorSession : public program_session {
protected:
    // Room for the level editor's window, the game's and 260 x 40 more.
    ObjectEditorSession() : program_session("1280x800x24") {}
    void SetUp() override {
        checkout_ = compiler_test::checkout_snapshot(std::filesystem::current_path().string());
        program_session::SetUp();
        compiler_test::copy_shipped_content(root_);
        // Only its file name is typed: it is found in its sub-folder.
        std::filesystem::create_directories("images/enemies");
        write_image("images/enemies/bat.png", frame_box_images::boxes_of_16(false).surface());
    }
    void TearDown() override {
        program_session::TearDown();
        EXPECT_TRUE(compiler_test::checkout_snapshot(root_) == checkout_)
            << "the run changed the checkout";
    }

    // Starts the utility on the copy and waits for its window.
    void start(const std::vector<std::string>& args) {
        ASSERT_NO_FATAL_FAILURE(launch(utility(args), here_));
        // Keys go to the window under the pointer.
        ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300"}).status, 0);
    }
    static std::vector<std::string> utility(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--utility=object_editor"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // Ends with the status 0 within 20 s.
    void expect_ended() {
        ASSERT_TRUE(game_->wait(20000)) << "the editor did not end";
        EXPECT_EQ(game_->status(), 0) << log();
    }
    static std::string log() { return sys::read_file("game.err"); }
    bool wait_for_prompt(int caption_from, int caption_to, bool message) {
        return wait_for([=](const screen& s) {
            const int end = caption_end(s);
            return end >= caption_from && end <= caption_to && message_shown(s) == message;
        });
    }
    bool name_prompt(bool message) { return wait_for_prompt(name_from, name_to, message); }
    bool image_prompt(bool message) { return wait_for_prompt(image_from, image_to, message); }
    bool prototype_prompt(bool message) {
        return wait_for_prompt(prototype_from, prototype_to, message);
    }
    // The image dialog: the type's id at the top right, Ok and Cancel at the bottom right.
    bool image_dialog() {
        return wait_for([](const screen& s) {
            return s.any(580, 2, 100, 16, &screen::white) &&
                   s.any(660, 560, 120, 30, &screen::white);
        });
    }
    // Clicks the grid row of the prototype prompt that shows the prototype, by its place in the
    // sorted list.
    void choose_prototype(size_t row) {
        const std::vector<std::pair<int, int>> lines = text_lines(last_);
        ASSERT_GT(lines.size(), row + 1) << "the prompt lists no such row";
        click(40, (lines[row + 1].first + lines[row + 1].second) / 2);
    }

    // The game on a copy of the meadow, its level editor opened (Ctrl+E) at its own size.
    void open_level_editor() {
        ASSERT_NO_FATAL_FAILURE(launch({"--level", "meadow.cfg", "--no-send-stats"}, here_));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300", "key", "ctrl+e"}).status, 0);
        ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0")) << "the editor did not open";
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    // Edit, then its fifth row, up to the object editor's name prompt; the popup opens at the
    // pointer, its rows 15 pixels apart.
    void choose_new_object() {
        click(77, 12);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        click(100, 20 + 4 * 15);
        ASSERT_TRUE(name_prompt(false)) << "no name prompt; caption to " << caption_end(last_);
    }
    // The image dialog at the editor's size: the type's id at the top of its right column.
    void expect_editor_image_dialog() {
        const bool dialog =
            wait_for([](const screen& s) { return s.any(840, 2, 200, 16, &screen::white); });
        last_.save("image-dialog", editor_w, editor_h);
        ASSERT_TRUE(dialog) << "no image dialog" << log();
        ASSERT_TRUE(std::filesystem::exists("data/objects/adder.cfg"));
    }
    void choose_add_objects() {
        click(970, 62);
        ASSERT_TRUE(wait_for_output("CHANGE TOOL: 5"));
    }
    // File > Save, over the copy of the meadow.
    void save_level() {
        click(25, 12);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        click(40, 20 + 2 * 15);
        ASSERT_TRUE(wait_for_output("GET LEVEL FILENAME: meadow.cfg"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    static std::vector<ksn::node_ptr> meadow_characters() {
        return ksn::child_nodes(ksn::parse_ksn(sys::read_file("data/level/meadow.cfg")),
                                "character");
    }
    static long count_of_type(const std::vector<ksn::node_ptr>& characters,
                              const std::string& type) {
        return std::count_if(characters.begin(), characters.end(), [&type](const ksn::node_ptr& c) {
            return c->attr("type").str() == type;
        });
    }
    // The level editor's window: the game's and 260 x 40 more.
    static const int editor_w = 1060, editor_h = 640;

    // The captions' right ends, about 255, 290 and 320, with room on each side.
    static const int name_from = 235, name_to = 272, image_from = 273, image_to = 305,
                     prototype_from = 306, prototype_to = 345;

private:
    std::map<std::string, std::string> checkout_;
};

TEST_F(ObjectEditorSession, ANewTypeIsWrittenFromItsNameImageAndPrototypeAndItsFramesPicked) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(name_prompt(false)) << "no name prompt; caption to " << caption_end(last_);
    last_.save("name", window_w, window_h);
    type("bat");
    ASSERT_TRUE(image_prompt(false)) << "no image prompt; caption to " << caption_end(last_);
    type("bat.png");
    ASSERT_TRUE(prototype_prompt(false))
        << "no prototype prompt; caption to " << caption_end(last_);
    last_.save("prototypes", window_w, window_h);
    // enemy, ground_walker, pickup, walking_creature.
    ASSERT_NO_FATAL_FAILURE(choose_prototype(3));

    ASSERT_TRUE(image_dialog()) << "no image dialog" << log();
    EXPECT_EQ(sys::read_file("data/objects/bat.cfg"),
              "[object_type]\n"
              "id=\"bat\"\n"
              "prototype=\"walking_creature\"\n"
              "\t[base:animation]\n"
              "\timage=\"enemies/bat.png\"\n"
              "\t[/animation]\n"
              "\t[animation]\n"
              "\tid=\"stand\"\n"
              "\t[/animation]\n"
              "\t[animation]\n"
              "\tid=\"walk\"\n"
              "\t[/animation]\n"
              "[/object_type]\n");
    last_.save("new", window_w, window_h);

    // From inside the first box to inside the third, as a hand drags: the pointer pauses.
    ASSERT_EQ(tool("xdotool", {"mousemove", "6", "8", "mousedown", "1", "sleep", "0.3",
                               "mousemove", "50", "14", "sleep", "0.3", "mousemove", "100", "20",
                               "sleep", "0.3", "mouseup", "1", "sleep", "0.3", "mousemove", "700",
                               "300"})
                  .status,
              0);
    // The three boxes picked: each tinted yellow, its blue below its red.
    ASSERT_TRUE(wait_for([](const screen& s) {
        const auto tinted = [&s](int x, int y) { return s.blue(x, y) + 20 < s.red(x, y); };
        return tinted(2 * 8, 2 * 8) && tinted(2 * 28, 2 * 8) && tinted(2 * 48, 2 * 8);
    })) << "the drag picked no three boxes";
    last_.save("picked", window_w, window_h);
    // The prototype's stand lasts 10: "+" once and "-" twice; then a copy of stand is made
    // current, listed second, and the first row, the stand picked, is deleted.
    for (const point& at : {point(702, 73), point(738, 73), point(738, 73), point(641, 196),
                            point(706, 140)}) {
        click(at.x, at.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(wait_for([](const screen& s) {
        return s.any(580, 134, 40, 12, &screen::yellow) && !s.any(580, 157, 40, 12, &screen::yellow);
    })) << "the copy is not the current and first row";
    last_.save("controls", window_w, window_h);
    click(672, 572);
    ASSERT_NO_FATAL_FAILURE(expect_ended());

    const ksn::node_ptr written = ksn::parse_ksn(sys::read_file("data/objects/bat.cfg"));
    EXPECT_EQ(written->attr("prototype").str(), "walking_creature");
    // walk as the prototype has it, on the new image, then the copy of the edited stand.
    const std::vector<ksn::node_ptr> animations = ksn::child_nodes(written, "animation");
    ASSERT_EQ(animations.size(), 2u);
    const ksn::node& walk = *animations[0];
    EXPECT_EQ(walk["id"].str(), "walk");
    EXPECT_EQ(walk["image"].str(), "enemies/bat.png");
    EXPECT_EQ(walk["rect"].str(), "3,3,34,22");
    EXPECT_EQ(walk["frames"].str(), "6");
    const ksn::node& stand = *animations[1];
    EXPECT_EQ(stand["id"].str(), "stand");
    EXPECT_EQ(stand["image"].str(), "enemies/bat.png");
    EXPECT_EQ(stand["rect"].str(), "1,1,16,16");
    EXPECT_EQ(stand["frames"].str(), "3");
    EXPECT_EQ(stand["frames_per_row"].str(), "3");
    EXPECT_EQ(stand["pad"].str(), "4");
    EXPECT_EQ(stand["duration"].str(), "9");
    const std::string err = log();
    for (const char* line : {"OBJECT NODE: 1\n", "PROTO NODE: 1\n", "OBJECT NODE2: 1\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
}

TEST_F(ObjectEditorSession, CancelLeavesTheFileAcceptingRewritesItAndFailuresAreReported) {
    const std::string path = "data/objects/chain_base.cfg";
    const std::string before = sys::read_file(path);
    // A second argument is ignored.
    ASSERT_NO_FATAL_FAILURE(start({"chain_base", "ignored"}));
    ASSERT_TRUE(image_dialog()) << "no image dialog";
    last_.save("edit", window_w, window_h);
    click(740, 572);
    ASSERT_NO_FATAL_FAILURE(expect_ended());
    EXPECT_EQ(sys::read_file(path), before);

    ASSERT_NO_FATAL_FAILURE(start({"chain_base"}));
    ASSERT_TRUE(image_dialog()) << "no image dialog";
    ASSERT_NO_FATAL_FAILURE(key("Return"));
    ASSERT_NO_FATAL_FAILURE(expect_ended());
    EXPECT_EQ(sys::read_file(path), ksn::output(ksn::parse_ksn(before)));

    // A file that cannot be written back (a folder has taken its place) is reported, and the
    // utility fails.
    ASSERT_NO_FATAL_FAILURE(start({"chain_base"}));
    ASSERT_TRUE(image_dialog()) << "no image dialog";
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    ASSERT_NO_FATAL_FAILURE(key("Return"));
    ASSERT_TRUE(game_->wait(20000));
    EXPECT_NE(game_->status(), 0);
    // The path as the type folders list it.
    EXPECT_NE(log().find("ERROR: COULD NOT WRITE data/objects//chain_base.cfg\n"),
              std::string::npos)
        << log();

    // A type without a file: nothing to edit, and the utility fails.
    start_program(utility({"no_such_type"}), here_);
    ASSERT_TRUE(game_->wait(20000));
    EXPECT_NE(game_->status(), 0);
    EXPECT_NE(log().find("OBJECT NOT FOUND\n"), std::string::npos);
}

TEST_F(ObjectEditorSession, RefusedNamesImagesAndPrototypesAreAskedForAgain) {
    const auto data_before = compiler_test::snapshot(here_, {"data"});
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(name_prompt(false));
    type("my bat");
    ASSERT_TRUE(name_prompt(true)) << "a name with a space was taken";
    last_.save("bad-name", window_w, window_h);
    type("ant_black");
    ASSERT_TRUE(name_prompt(true)) << "the name of a type there is was taken";
    last_.save("taken-name", window_w, window_h);
    type("bat");

    ASSERT_TRUE(image_prompt(false));
    type("bat\".png");
    ASSERT_TRUE(image_prompt(true)) << "an image path with a double quote was taken";
    // A name without ".png" and a path with its folder find nothing, without a message.
    type("bat");
    ASSERT_TRUE(image_prompt(false));
    type("enemies/bat.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(image_prompt(false));
    type("bat.png");

    // ground_walker has no animation for a type to start from.
    ASSERT_TRUE(prototype_prompt(false));
    ASSERT_NO_FATAL_FAILURE(choose_prototype(1));
    ASSERT_TRUE(prototype_prompt(true)) << "a prototype without animations was taken";
    last_.save("no-animation", window_w, window_h);
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_NO_FATAL_FAILURE(expect_ended());
    EXPECT_TRUE(compiler_test::snapshot(here_, {"data"}) == data_before) << "a file was written";
}

// The level editor's Edit > New Object... on a copy of the content: the object editor's prompts
// and image dialog at the editor's size, and the new type, made from a prototype the editor lists
// among the enemies, is the one the Add Objects tool previews and places at once; the saved level
// holds it.
TEST_F(ObjectEditorSession, NewObjectInTheLevelEditorIsPlaceableAtOnce) {
    const size_t inhabitants = meadow_characters().size();
    ASSERT_NO_FATAL_FAILURE(open_level_editor());
    ASSERT_NO_FATAL_FAILURE(choose_new_object());
    // "adder" sorts before every shipped type, so the placing tool, on the first, takes it.
    type("adder");
    ASSERT_TRUE(image_prompt(false)) << "no image prompt; caption to " << caption_end(last_);
    // The ant's pictures, in images/characters/: the prototype's frames lie in it.
    type("enemies.png");
    ASSERT_TRUE(prototype_prompt(false));
    last_.save("prototypes", editor_w, editor_h);
    ASSERT_NO_FATAL_FAILURE(choose_prototype(3));
    ASSERT_NO_FATAL_FAILURE(expect_editor_image_dialog());
    ASSERT_NO_FATAL_FAILURE(key("Return"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    // Add Objects, and the adder previewed under the pointer, then placed.
    ASSERT_NO_FATAL_FAILURE(choose_add_objects());
    ASSERT_EQ(tool("xdotool", {"mousemove", "500", "150"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    capture().save("placing", editor_w, editor_h);
    click(500, 150);
    ASSERT_EQ(tool("xdotool", {"mousemove", "700", "560"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const screen placed_screen = capture();
    placed_screen.save("placed", editor_w, editor_h);
    ASSERT_NO_FATAL_FAILURE(save_level());
    const std::vector<ksn::node_ptr> placed = meadow_characters();
    ASSERT_EQ(placed.size(), inhabitants + 1) << log();
    EXPECT_EQ(count_of_type(placed, "adder"), 1);
    // The ant's dark body where it was placed, above the tower, where the sky was.
    int body = 0;
    for (int y = 120; y < 150; ++y) {
        for (int x = 480; x < 545; ++x)
            body += placed_screen.red(x, y) + placed_screen.green(x, y) + placed_screen.blue(x, y) < 200;
    }
    EXPECT_GT(body, 100);
}

// A new type on an image its prototype's frames do not fit cannot be loaded until its frames are
// picked: cancelled in the image dialog, its file stays as written, and the level editor reports
// it and goes on without it, the object placed before still in the level it saves.
TEST_F(ObjectEditorSession, ANewTypeThatCannotLoadIsLeftOutOfTheLevelEditor) {
    const size_t inhabitants = meadow_characters().size();
    ASSERT_NO_FATAL_FAILURE(open_level_editor());
    ASSERT_NO_FATAL_FAILURE(choose_add_objects());
    click(500, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(choose_new_object());
    type("adder");
    ASSERT_TRUE(image_prompt(false)) << "no image prompt; caption to " << caption_end(last_);
    // 58 x 18: walking_creature's frames lie outside it.
    type("bat.png");
    ASSERT_TRUE(prototype_prompt(false));
    ASSERT_NO_FATAL_FAILURE(choose_prototype(3));
    ASSERT_NO_FATAL_FAILURE(expect_editor_image_dialog());
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_TRUE(wait_for_output(
        "Object type \"adder\" is left out: frames of it lie outside their image\n"))
        << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    capture().save("left-out", editor_w, editor_h);
    EXPECT_TRUE(std::filesystem::exists("data/objects/adder.cfg"));

    // The placing tool goes on with the shipped types.
    click(600, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(save_level());
    const std::vector<ksn::node_ptr> placed = meadow_characters();
    ASSERT_EQ(placed.size(), inhabitants + 2) << log();
    EXPECT_EQ(count_of_type(placed, "adder"), 0);
    EXPECT_FALSE(game_->wait(0)) << "the game ended" << log();
}

class ObjectEditorHooks : public in_test_folder {};

// The level editor's Edit menu reaches the object editor through the hooks the tools fill.
TEST_F(ObjectEditorHooks, TheLevelEditorsEditMenuReachesTheObjectEditor) {
    const editor_hooks& hooks = get_editor_hooks();
    ASSERT_TRUE(hooks.new_object_type);
    ASSERT_TRUE(hooks.edit_object_type);
    custom_object_type::invalidate_all_objects();
    diagnostics::capture reports;
    hooks.edit_object_type("no_such_type");
    EXPECT_EQ(reports.take(), "OBJECT NOT FOUND\n");
    custom_object_type::invalidate_all_objects();
}
