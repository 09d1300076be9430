// The level utilities, the level benchmarks and the compiled level index, each case in a scratch
// copy of the shipped data tree.
#include <gtest/gtest.h>

#include <memory>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "foundation/unit_test.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/level_test_support.hpp"
#include "level/level_utilities.hpp"
#include "level/load_level.hpp"
#include "tiles/tile_map.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of a folder and its text, by name.
std::map<std::string, std::string> folder_contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& f : fs::directory_iterator(dir))
        out[f.path().filename().string()] = read_text(f.path());
    return out;
}

// The working folder is a scratch data tree: the shipped level folder copied, the rest of the
// shipped content linked, "images/" a folder of its own for what the utilities write there.
// What the utilities read or keep stays for the process: every case runs in a process of its
// own (RUN_IN_OWN_PROCESS), set up there only.
class LevelUtilities : public in_test_folder {
protected:
    void SetUp() override {
        if (!own_process::runs_here()) return;
        root_ = fs::current_path().string();
        in_test_folder::SetUp();
        fs::create_directories("data");
        fs::copy(root_ + "/data/level", "data/level");
        for (const char* linked : {"data/tiles", "data/backgrounds", "data/gui", "data/fonts.cfg",
                                   "images/tiles", "images/backgrounds", "images/statusbar.png"}) {
            fs::create_directories(fs::path(linked).parent_path());
            fs::create_symlink(root_ + "/" + linked, linked);
        }
        fs::create_directories("user");
        // Copies of the level folder go here.
        temporary_folder_ = fs::current_path().string() + "/tmp";
        fs::create_directories(temporary_folder_);
        const char* tmpdir = ::getenv("TMPDIR");
        saved_tmpdir_.reset(tmpdir ? new std::string(tmpdir) : nullptr);
        ::setenv("TMPDIR", temporary_folder_.c_str(), 1);
        preferences::set_preferences_path(fs::current_path().string() + "/user");
        ksn::schema::init(ksn::parse_ksn_from_file(root_ + "/data/schema.cfg"));
        tile_map::init(
            ksn::parse_ksn_from_file(root_ + "/data/tiles.cfg", ksn::schema::get("tiles")));
        clear_level_ksn_cache();
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        wait_for_level_ksn_loaders();
        clear_level_ksn_cache();
        // Later cases make their folders under the temporary folder they started with.
        if (saved_tmpdir_) {
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        in_test_folder::TearDown();
    }

    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }

    std::string root_;
    std::string temporary_folder_;
    std::unique_ptr<std::string> saved_tmpdir_;
};

TEST_F(LevelUtilities, SummariesComeFromTheIndexTheLaterOfTwoEntriesWinning) {
    // The index is read at the first summary of the process.
    RUN_IN_OWN_PROCESS();
    write("data/compiled/level_index.cfg",
          "[level_index]\n"
          "[level]\nlevel=\"meadow.cfg\"\ntitle=\"Old Meadow\"\nmusic=\"old.ogg\"\n[/level]\n"
          "[level]\nlevel=\"cave.cfg\"\ntitle=\"The Cave\"\nmusic=\"\"\n[/level]\n"
          "[level]\nlevel=\"meadow.cfg\"\ntitle=\"The Meadow\"\nmusic=\"meadow.ogg\"\n[/level]\n"
          "[level]\nlevel=\"bare.cfg\"\n[/level]\n"
          "[/level_index]\n");
    const struct {
        const char* id;
        const char* music;
        const char* title;
    } cases[] = {
        {"meadow.cfg", "meadow.ogg", "The Meadow"},
        {"cave.cfg", "", "The Cave"},
        {"bare.cfg", "", ""},
        {"absent.cfg", "", ""},
    };
    for (const auto& c : cases) {
        const level_summary s = get_level_summary(c.id);
        EXPECT_EQ(s.music, c.music) << c.id;
        EXPECT_EQ(s.title, c.title) << c.id;
    }
    // Read once: a later change of the file is not seen.
    write("data/compiled/level_index.cfg",
          "[level_index]\n[level]\nlevel=\"cave.cfg\"\nmusic=\"new.ogg\"\n[/level]\n"
          "[/level_index]\n");
    EXPECT_EQ(get_level_summary("cave.cfg").music, "");
}

// Starting a level asks for its summary, so neither a tree never compiled nor a broken index may
// stop the game.
TEST_F(LevelUtilities, WithoutAnIndexNoLevelHasASummary) {
    // The index is read at the first summary of the process.
    RUN_IN_OWN_PROCESS();
    diagnostics::capture log;
    EXPECT_EQ(get_level_summary("meadow.cfg").title, "");
    EXPECT_EQ(log.take(), "");
}

TEST_F(LevelUtilities, ABrokenIndexIsReportedAndNamesNoLevel) {
    // The index is read at the first summary of the process.
    RUN_IN_OWN_PROCESS();
    write("data/compiled/level_index.cfg", "[level_index]\n[level]\nlevel=\"cave.cfg\"\n");
    diagnostics::capture log;
    EXPECT_EQ(get_level_summary("cave.cfg").title, "");
    EXPECT_NE(log.take().find("ERROR: THE LEVEL INDEX data/compiled/level_index.cfg IS IGNORED"),
              std::string::npos);
}

// Each runs once on the shipped levels, opening its own window as from the command line. The one
// that writes levels back writes into a copy of the level folder, which it removes.
TEST_F(LevelUtilities, TheLevelBenchmarksRunOnTheShippedLevelsAndChangeNoFile) {
    // The registered programs keep their window, texture manager and levels for the process.
    RUN_IN_OWN_PROCESS();
    const auto before = folder_contents("data/level");
    diagnostics::capture log;
    for (const char* name :
         {"level_solid", "load_one_level", "load_all_levels", "load_and_save_all_levels"}) {
        SCOPED_TRACE(name);
        const test::benchmark_function f = test::get_benchmark_map()[name];
        ASSERT_TRUE(f);
        f(1);
    }
    const std::string out = log.take();
    for (const char* f : {"cave.cfg", "meadow.cfg", "test.cfg", "titlescreen.cfg"})
        EXPECT_NE(out.find(std::string("LOAD_LEVEL '") + f + "'\n"), std::string::npos) << f;
    EXPECT_EQ(folder_contents("data/level"), before);
    EXPECT_TRUE(fs::is_empty(temporary_folder_));
}

TEST_F(LevelUtilities, CompileLevelsWritesEveryLevelTheIndexAndTheTilesMakingTheFolders) {
    // Levels are compiled once per process.
    RUN_IN_OWN_PROCESS();
    write("data/level/tune.cfg",
          "[level]\nid=\"tune.cfg\"\ntitle=\"A Tune\"\nmusic=\"tune.ogg\"\n"
          "dimensions=\"0,0,799,599\"\n[/level]\n");
    const auto before = folder_contents("data/level");
    ASSERT_FALSE(fs::exists("data/compiled"));
    diagnostics::capture log;
    EXPECT_TRUE(test::run_utility("compile_levels", {}));
    const std::string out = log.take();
    EXPECT_EQ(out.find("COMPILING LEVELS...\n"), 0u) << out;
    EXPECT_LT(out.find("LOADING LEVEL 'cave.cfg'\n"), out.find("LOADING LEVEL 'meadow.cfg'\n"));

    std::vector<std::string> compiled;
    for (const auto& f : fs::directory_iterator("data/compiled/level"))
        compiled.push_back(f.path().filename().string());
    std::sort(compiled.begin(), compiled.end());
    EXPECT_EQ(compiled, (std::vector<std::string>{"cave.cfg", "duel.cfg", "gathering.cfg",
                                                  "meadow.cfg", "test.cfg", "titlescreen.cfg",
                                                  "tune.cfg", "waiting-room.cfg"}));
    // The index follows the listing, attributes in their order.
    auto entry = [](const std::string& id, const std::string& title, const std::string& music) {
        return "\t[level]\n\tlevel=\"" + id + "\"\n\ttitle=\"" + title + "\"\n\tmusic=\"" + music +
               "\"\n\t[/level]\n\n";
    };
    EXPECT_EQ(read_text("data/compiled/level_index.cfg"),
              "[level_index]\n" + entry("cave.cfg", "The Cave", "cave.wav") +
                  entry("duel.cfg", "The Duel", "multiplayer.wav") +
                  entry("gathering.cfg", "The Gathering", "multiplayer.wav") +
                  entry("meadow.cfg", "The Meadow", "meadow.wav") + entry("test.cfg", "", "") +
                  entry("titlescreen.cfg", "", "title.wav") +
                  entry("tune.cfg", "A Tune", "tune.ogg") +
                  entry("waiting-room.cfg", "The Waiting Room", "waiting-room.wav") +
                  "[/level_index]\n\n");
    EXPECT_TRUE(fs::exists("data/compiled/tiles/0.cfg"));
    EXPECT_TRUE(fs::exists("images/tiles-compiled-0.png"));
    EXPECT_EQ(folder_contents("data/level"), before);
}

// Whatever cannot be written is reported, and the utility fails.
TEST_F(LevelUtilities, CompileLevelsFailsWhenSomethingCannotBeWritten) {
    // Levels are compiled once per process.
    RUN_IN_OWN_PROCESS();
    const struct {
        const char* blocked;
        bool as_folder;
        const char* report;
    } cases[] = {
        {"data/compiled/level", false, "ERROR: COULD NOT CREATE THE FOLDER data/compiled/level/"},
        {"data/compiled/tiles", false, "ERROR: COULD NOT CREATE THE FOLDER data/compiled/tiles/"},
        {"data/compiled/level/meadow.cfg", true,
         "ERROR: COULD NOT WRITE data/compiled/level/meadow.cfg"},
        {"data/compiled/level_index.cfg", true,
         "ERROR: COULD NOT WRITE data/compiled/level_index.cfg"},
        {"data/compiled/tiles/0.cfg", true, "data/compiled/tiles/0.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all("data/compiled");
        // A folder where a file goes, or a file where a folder goes.
        if (c.as_folder) {
            fs::create_directories(c.blocked);
            fs::create_directories(std::string(c.blocked) + "/inside");
        } else {
            write(c.blocked, "in the way");
        }
        diagnostics::capture log;
        EXPECT_FALSE(test::run_utility("compile_levels", {}));
        const std::string out = log.take();
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
        EXPECT_NE(out.find("UTILITY compile_levels FAILED: "), std::string::npos) << out;
    }
}

// The folder the utility said it wrote the corrected level files into.
std::string corrected_folder(const std::string& log) {
    const std::string mark = "THE CORRECTED LEVEL FILES ARE IN ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return std::string();
    const size_t from = at + mark.size();
    return log.substr(from, log.find('\n', from) - from);
}

TEST_F(LevelUtilities, CorrectSolidityRewritesEveryLevelFileIntoACopyOfTheFolder) {
    // The registered programs keep their window, texture manager and levels for the process.
    RUN_IN_OWN_PROCESS();
    write("data/level/notes.txt", "not a level");
    write("data/level/old.cfg.bak", "not a level either");
    const auto before = folder_contents("data/level");
    diagnostics::capture log;
    EXPECT_TRUE(test::run_utility("correct_solidity", {}));
    const std::string out = log.take();
    EXPECT_EQ(out.find("\nLEVEL: "), std::string::npos) << "nothing to correct: " << out;
    const std::string copy = corrected_folder(out);
    ASSERT_EQ(copy.find(temporary_folder_), 0u) << out;

    const auto after = folder_contents(copy);
    EXPECT_EQ(folder_contents("data/level"), before);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& f : before) {
        SCOPED_TRACE(f.first);
        const bool level_file = f.first.size() > 4 && f.first.substr(f.first.size() - 4) == ".cfg";
        // Level files come back in the writer's form, which names the version; others are copied.
        EXPECT_EQ(after.at(f.first) == f.second, !level_file);
        if (level_file) {
            EXPECT_NE(after.at(f.first).find("version="), std::string::npos);
        }
    }
}

// A box of 32 x 32 pixels built from its "character" node, writing back where it stands.
class box_character : public test_entity {
public:
    explicit box_character(const ksn::const_node_ptr& node)
        : test_entity(std::atoi(node->attr("x").str().c_str()),
                      std::atoi(node->attr("y").str().c_str())) {
        set_label(node->attr("label").str());
    }
    std::string debug_description() const override { return "box " + label(); }
    ksn::node_ptr write() const override {
        ksn::node_ptr n(new ksn::node("character"));
        n->set_attr("label", ksn::value(label()));
        n->set_attr("x", ksn::value(std::to_string(x())));
        n->set_attr("y", ksn::value(std::to_string(y())));
        return n;
    }
};

// The game objects' tests against the level, as far as these tests need them: a box collides
// where its rectangle meets solidity, and is placed by moving it up at most 64 pixels.
class box_characters_scope {
public:
    box_characters_scope() : saved_(get_level_hooks()) {
        level_hooks hooks = saved_;
        hooks.build_character = [](ksn::const_node_ptr node) -> level_entity_ptr {
            return level_entity_ptr(new box_character(node));
        };
        hooks.entity_collides_with_level = [](const level& lvl, const level_entity& e) {
            return lvl.solid_in_rect(e.body_rect());
        };
        hooks.place_entity = [](level& lvl, level_entity& e) {
            for (int up = 1; up <= 64; ++up) {
                if (!lvl.solid_in_rect(rect(e.x(), e.y() - up, 32, 32))) {
                    e.shift_position(0, -up);
                    return true;
                }
            }
            return false;
        };
        set_level_hooks(hooks);
    }
    ~box_characters_scope() { set_level_hooks(saved_); }

private:
    level_hooks saved_;
};

TEST_F(LevelUtilities, CorrectSolidityFreesTheObjectsStuckInTheGroundAndReportsEach) {
    // The registered programs keep their window, texture manager and levels for the process.
    RUN_IN_OWN_PROCESS();
    fs::remove_all("data/level");
    const std::string original =
        "[level]\nid=\"sunk.cfg\"\ndimensions=\"0,0,799,599\"\n"
        "[solid_rect]\nrect=\"0,400,799,599\"\n[/solid_rect]\n"
        "[character]\nlabel=\"sunk\"\nx=100\ny=380\n[/character]\n"
        "[character]\nlabel=\"buried\"\nx=200\ny=500\n[/character]\n"
        "[character]\nlabel=\"free\"\nx=300\ny=300\n[/character]\n"
        "[/level]\n";
    write("data/level/sunk.cfg", original);
    const box_characters_scope boxes;
    diagnostics::capture log;
    EXPECT_TRUE(test::run_utility("correct_solidity", {}));
    const std::string out = log.take();
    EXPECT_NE(out.find("\nLEVEL: sunk.cfg CORRECTED box sunk\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nLEVEL: sunk.cfg FAILED TO CORRECT box buried\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("box free"), std::string::npos) << out;

    // Each was taken out and put back, as the editor does, moved or not.
    const std::vector<level_entity_ptr>& chars = level::current().get_chars();
    ASSERT_EQ(chars.size(), 3u);
    for (const level_entity_ptr& c : chars) {
        EXPECT_EQ(static_cast<const box_character&>(*c).events,
                  (std::vector<std::string>{"editor_removed", "editor_added"}))
            << c->label();
    }

    // Saved where it was freed; the level file itself stays as it was.
    const ksn::const_node_ptr written =
        ksn::parse_ksn(read_text(corrected_folder(out) + "/sunk.cfg"));
    std::map<std::string, std::string> positions;
    for (auto c = written->begin_child("character"); c != written->end_child("character"); ++c)
        positions[c->second->attr("label").str()] =
            c->second->attr("x").str() + "," + c->second->attr("y").str();
    EXPECT_EQ(positions, (std::map<std::string, std::string>{
                             {"sunk", "100,368"}, {"buried", "200,500"}, {"free", "300,300"}}));
    EXPECT_EQ(read_text("data/level/sunk.cfg"), original);
}

}  // namespace
