// The level utilities, the level benchmarks and the compiled level index, each case in a scratch
// copy of the shipped data tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "foundation/unit_test.hpp"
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
class LevelUtilities : public in_test_folder {
protected:
    void SetUp() override {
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
        preferences::set_preferences_path(fs::current_path().string() + "/user");
        ksn::schema::init(ksn::parse_ksn_from_file(root_ + "/data/schema.cfg"));
        tile_map::init(
            ksn::parse_ksn_from_file(root_ + "/data/tiles.cfg", ksn::schema::get("tiles")));
        clear_level_ksn_cache();
    }
    void TearDown() override {
        wait_for_level_ksn_loaders();
        clear_level_ksn_cache();
        in_test_folder::TearDown();
    }

    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }

    std::string root_;
};

TEST_F(LevelUtilities, SummariesComeFromTheIndexTheLaterOfTwoEntriesWinning) {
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
    diagnostics::capture log;
    EXPECT_EQ(get_level_summary("meadow.cfg").title, "");
    EXPECT_EQ(log.take(), "");
}

TEST_F(LevelUtilities, ABrokenIndexIsReportedAndNamesNoLevel) {
    write("data/compiled/level_index.cfg", "[level_index]\n[level]\nlevel=\"cave.cfg\"\n");
    diagnostics::capture log;
    EXPECT_EQ(get_level_summary("cave.cfg").title, "");
    EXPECT_NE(log.take().find("ERROR: THE LEVEL INDEX data/compiled/level_index.cfg IS IGNORED"),
              std::string::npos);
}

// Each runs once on the shipped levels, opening its own window as from the command line.
TEST_F(LevelUtilities, TheLevelBenchmarksRunOnTheShippedLevels) {
    const auto before = folder_contents("data/level");
    for (const char* name : {"level_solid", "load_one_level", "load_all_levels"}) {
        SCOPED_TRACE(name);
        const test::benchmark_function f = test::get_benchmark_map()[name];
        ASSERT_TRUE(f);
        f(1);
    }
    EXPECT_EQ(folder_contents("data/level"), before);
}

}  // namespace
