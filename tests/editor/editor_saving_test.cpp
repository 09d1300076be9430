// Saving levels, their neighbours' portals, Save As and the question before leaving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "editor/editor.hpp"
#include "editor_test_support.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "gui/input_test_support.hpp"

namespace {

class EditorSaving : public editor_screen {};

TEST_F(EditorSaving, TheSavedFileLoadsToTheSameLevel) {
    editor& e = open("meadow.cfg");
    e.set_tileset(0);
    e.add_tile_rect(64, 64, 159, 127);
    diagnostics::capture out;
    ASSERT_TRUE(e.save_level());
    EXPECT_NE(out.take().find("GET LEVEL FILENAME: meadow.cfg"), std::string::npos);
    const ksn::const_node_ptr saved = ksn::parse_ksn(level_file("meadow.cfg"));
    EXPECT_FALSE(saved->has_attr("cycle"));
    clear_level_ksn_cache();
    const level_ptr again(new level("meadow.cfg", level::from_file()));
    again->finish_loading();
    std::vector<std::string> ids;
    again->get_tile_rect(0, 64, 64, 159, 127, &ids);
    EXPECT_EQ(ids, std::vector<std::string>(6, editor::all_tilesets()[0].type));
    std::map<int, std::vector<std::string>> was, is;
    e.get_level().get_all_tile_rect(-320, -320, 1920, 960, &was);
    again->get_all_tile_rect(-320, -320, 1920, 960, &is);
    EXPECT_EQ(is, was);
    EXPECT_EQ(again->next_level(), "cave.cfg");
    EXPECT_EQ(again->boundaries(), e.get_level().boundaries());
}

TEST_F(EditorSaving, NeighboursArePointedBackOnlyWhenTheyDoNotAlready) {
    // The cave names the meadow as its previous level already: it is not written.
    const std::string cave = level_file("cave.cfg");
    // A neighbour on the left that leads nowhere now leads to the meadow.
    write_level("west.cfg", "[level]\nid=\"west.cfg\"\ndimensions=\"0,0,799,599\"\n[/level]\n");
    std::string meadow = level_file("meadow.cfg");
    meadow.replace(meadow.find("next_level="), 0, "previous_level=\"west.cfg\"\n");
    write_level("meadow.cfg", meadow);
    editor& e = open("meadow.cfg");
    ASSERT_TRUE(e.save_level());
    EXPECT_EQ(level_file("cave.cfg"), cave);
    const ksn::const_node_ptr west = ksn::parse_ksn(level_file("west.cfg"));
    EXPECT_EQ(west->attr("next_level").str(), "meadow.cfg");
}

TEST_F(EditorSaving, ASaveThatCannotBeWrittenLeavesTheFileAndSaysSo) {
    editor& e = open("meadow.cfg");
    e.add_tile_rect(0, 0, 31, 31);
    const std::string before = level_file("meadow.cfg");
    // Files may not grow past 1 KB, less than the level: the write fails part way, as on a full
    // disk (the messages captured stay below it).
    diagnostics::capture out;
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = e.save_level();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(e.unsaved());
    EXPECT_EQ(level_file("meadow.cfg"), before);
    EXPECT_NE(out.take().find("Could not save level meadow.cfg"), std::string::npos);

    // A neighbour that cannot be read is reported, and the level stays unsaved.
    std::string meadow = before;
    e.get_level().set_previous_level("nowhere.cfg");
    out.take();
    EXPECT_FALSE(e.save_level());
    EXPECT_TRUE(e.unsaved());
    EXPECT_NE(out.take().find("nowhere.cfg"), std::string::npos);
}

TEST_F(EditorSaving, SaveAsTakesTheNewNameAndRefusesPathsOutOfTheFolder) {
    editor& e = open("meadow.cfg");
    const std::string cave = level_file("cave.cfg");
    for (const char* bad : {"../escape.cfg", "/tmp/escape.cfg", "a/../../b.cfg"}) {
        SCOPED_TRACE(bad);
        diagnostics::capture out;
        EXPECT_FALSE(e.change_level_filename(bad));
        EXPECT_EQ(e.filename(), "meadow.cfg");
    }
    EXPECT_FALSE(std::filesystem::exists("escape.cfg"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.cfg"));

    const std::string old = level_file("meadow.cfg");
    ASSERT_TRUE(e.change_level_filename("field.cfg"));
    EXPECT_EQ(e.filename(), "field.cfg");
    EXPECT_EQ(e.get_level().id(), "field.cfg");
    EXPECT_EQ(editor::last_edited_level(), "field.cfg");
    EXPECT_EQ(level_file("meadow.cfg"), old);
    EXPECT_EQ(ksn::parse_ksn(level_file("field.cfg"))->attr("id").str(), "field.cfg");
    // The cave now leads back to the new name.
    EXPECT_EQ(ksn::parse_ksn(level_file("cave.cfg"))->attr("previous_level").str(), "field.cfg");
    EXPECT_EQ(editor::all_editors().count("meadow.cfg"), 0u);
    EXPECT_EQ(editor::all_editors().at("field.cfg"), &e);
}

// The question before leaving, answered with the keys.
TEST_F(EditorSaving, LeavingAsksOnlyForAnUnsavedLevel) {
    editor& e = open("meadow.cfg");
    EXPECT_TRUE(e.confirm_quit()) << "nothing to ask";
    e.add_tile_rect(0, 0, 31, 31);
    const std::string before = level_file("meadow.cfg");
    struct answer {
        SDLKey key;
        bool leaves;
        bool saves;
    };
    // Escape is Cancel: back to the editor, nothing saved.
    for (const answer& a : {answer{SDLK_ESCAPE, false, false}, answer{SDLK_RETURN, true, true}}) {
        SCOPED_TRACE(a.key);
        input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, a.key));
        EXPECT_EQ(e.confirm_quit(), a.leaves);
        EXPECT_EQ(level_file("meadow.cfg") != before, a.saves);
        EXPECT_EQ(e.unsaved(), !a.saves);
    }
}

}  // namespace
