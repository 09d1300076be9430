// Levels loaded by name and preloaded on threads of their own, over the shipped levels: a
// preloaded level equals one loaded directly and draws the same, while the main thread keeps
// drawing the level being played; what is printed; the level constructed again on the main
// thread when its preload needed it; failures thrown to the caller of load_level; and the levels
// nobody took deleted at exit.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "gui/gui_algorithm.hpp"
#include "level/background.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/level_round_trip_support.hpp"
#include "level/load_level.hpp"
#include "level/shipped_content_support.hpp"
#include "level_test_support.hpp"

namespace {

// Which level was constructed on which thread, in order (the constructor reports its time on
// the thread it runs on).
struct construction {
    std::string id;
    bool on_main_thread;
};

std::mutex constructions_mutex;
std::vector<construction> constructions;
Uint32 main_thread_id = 0;

void record_construction(const std::string& id, int) {
    std::lock_guard<std::mutex> l(constructions_mutex);
    constructions.push_back({id, SDL_ThreadID() == main_thread_id});
}

std::vector<construction> constructions_so_far() {
    std::lock_guard<std::mutex> l(constructions_mutex);
    return constructions;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// What a player meets in a level, in a form that compares: its tiles, its solidity sampled every
// 4 pixels over its area and a margin, its portals and exits, water, background and HUD.
std::vector<std::string> describe(level& lvl) {
    std::vector<std::string> out;
    out.push_back(lvl.id() + " '" + lvl.title() + "' " + lvl.boundaries().to_string() +
                  (lvl.dark() ? " dark" : "") + " segments " + std::to_string(lvl.segment_width()));
    for (const level_tile& t : lvl.tiles()) {
        std::ostringstream s;
        s << "tile " << t.x << "," << t.y << " z" << t.zorder << "/" << t.base_zorder << " "
          << (t.object ? t.object->id() : "?") << (t.face_right ? " right" : "");
        out.push_back(s.str());
    }
    std::string layers = "layers";
    for (int z : lvl.layers())
        layers += " " + std::to_string(z);
    out.push_back(layers);
    const rect b = lvl.boundaries();
    for (int y = b.y() - 64; y < b.y2() + 64; y += 4) {
        std::string row = "solid " + std::to_string(y) + " ";
        for (int x = b.x() - 64; x < b.x2() + 64; x += 4)
            row += lvl.solid(x, y) ? '#' : lvl.standable(x, y) ? '-' : '.';
        out.push_back(row);
    }
    for (const level::portal& p : lvl.portals()) {
        out.push_back("portal " + p.area.to_string() + " -> " + p.level_dest + " " +
                      std::to_string(p.dest.x) + "," + std::to_string(p.dest.y) + " " +
                      p.transition + (p.automatic ? " automatic" : ""));
    }
    out.push_back("exits " + lvl.previous_level() + " | " + lvl.next_level());
    for (int y = b.y(); y < b.y2(); y += 32) {
        std::string row = "water " + std::to_string(y) + " ";
        for (int x = b.x(); x < b.x2(); x += 32)
            row += lvl.is_underwater(rect(x, y, 8, 8)) ? '~' : '.';
        out.push_back(row);
    }
    out.push_back("background " + (lvl.get_background() ? lvl.get_background()->id() : "none"));
    out.push_back("hud " + lvl.gui_algorithm_name() + (lvl.gui() ? " taken" : " missing"));
    return out;
}

std::set<std::uint32_t> colours_of(const std::vector<std::uint32_t>& frame) {
    return std::set<std::uint32_t>(frame.begin(), frame.end());
}

// The shipped levels in their window, with each level construction recorded.
class LevelPreload : public shipped_frames {
protected:
    void SetUp() override {
        shipped_frames::SetUp();
        main_thread_id = SDL_ThreadID();
        constructions.clear();
        saved_hooks_ = get_level_hooks();
        level_hooks hooks = saved_hooks_;
        hooks.record_load_time = &record_construction;
        set_level_hooks(hooks);
    }
    void TearDown() override {
        wait_for_level_loaders();
        set_level_hooks(saved_hooks_);
        shipped_frames::TearDown();
    }

    // The main thread's share of cycles while levels are preloaded: the level being played runs
    // its cycle (its HUD's formulas among it), is drawn and its ground asked about.
    static void play(level& lvl, int frames) {
        for (int i = 0; i < frames; ++i) {
            lvl.process();
            screen_position pos;
            pos.init = true;
            pos.x = (i * 8) * 100;
            gl_test_support::set_gl_state(width, height);
            prepare_raster();
            draw_scene(lvl, pos);
            graphics::flush_blit_texture();
            for (int x = 0; x < lvl.boundaries().w(); x += 16)
                lvl.solid(x, 400);
        }
    }

    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

private:
    level_hooks saved_hooks_;
};

TEST_F(LevelPreload, PreloadedLevelsEqualLevelsLoadedDirectlyAndAreTakenOnce) {
    diagnostics::capture log;
    // Loaded on the main thread, which also makes the batch of GL names the preloads take from.
    const level_ptr title(load_level("titlescreen.cfg"));
    EXPECT_EQ(log.take().find("START LOAD LEVEL\nin level constructor"), 0u);
    make_current(*title);
    play(*title, 1);
    constructions.clear();

    preload_level("meadow.cfg");
    preload_level("cave.cfg");
    preload_level("meadow.cfg");
    play(*title, 20);
    EXPECT_EQ(title->cycle(), 21);

    const level_ptr cave(load_level("cave.cfg"));
    const level_ptr meadow(load_level("meadow.cfg"));
    std::string text = log.take();
    EXPECT_EQ(count_of(text, "START LOAD LEVEL\n"), 2);
    EXPECT_EQ(count_of(text, "FINISH LOAD LEVEL\n"), 2);
    EXPECT_EQ(count_of(text, "LOADED LEVEL: "), 0);
    // One construction per name, each on a thread of its own.
    std::vector<construction> built = constructions_so_far();
    ASSERT_EQ(built.size(), 2u);
    for (const construction& c : built)
        EXPECT_FALSE(c.on_main_thread) << c.id;
    EXPECT_EQ(std::set<std::string>({built[0].id, built[1].id}),
              std::set<std::string>({"meadow.cfg", "cave.cfg"}));

    // Taken: the name is constructed anew on the main thread.
    const level_ptr direct(load_level("meadow.cfg"));
    text = log.take();
    EXPECT_NE(text.find("START LOAD LEVEL\n"), std::string::npos);
    EXPECT_NE(text.find("LOADED LEVEL: 0x"), std::string::npos) << text;
    ASSERT_EQ(constructions_so_far().size(), 3u);
    EXPECT_TRUE(constructions_so_far()[2].on_main_thread);
    ASSERT_NE(meadow, direct);

    EXPECT_EQ(describe(*meadow), describe(*direct));
    EXPECT_EQ(with_numbered_addresses(written_text(*meadow)),
              with_numbered_addresses(written_text(*direct)));
    expect_levels_equal(*meadow, *direct);
    EXPECT_EQ(meadow->gui(), gui_algorithm::get("default"));
    // Drawn alike, textures included: the uploads queued on the preload thread were made.
    for (int x : {0, 480, 960}) {
        const std::string label = std::to_string(x);
        const std::vector<std::uint32_t> preloaded_frame =
            draw(*meadow, x, 160, "preloaded-" + label);
        const std::vector<std::uint32_t> direct_frame = draw(*direct, x, 160, "direct-" + label);
        EXPECT_GT(colours_of(preloaded_frame).size(), 500u);
        EXPECT_TRUE(preloaded_frame == direct_frame) << "the views at " << x << " differ";
    }

    // Preloading the taken name again starts a new thread.
    preload_level("meadow.cfg");
    const level_ptr again(load_level("meadow.cfg"));
    EXPECT_NE(log.take().find("FINISH LOAD LEVEL\n"), std::string::npos);
    ASSERT_EQ(constructions_so_far().size(), 4u);
    EXPECT_FALSE(constructions_so_far()[3].on_main_thread);
    EXPECT_EQ(describe(*again), describe(*direct));
}

// With no GL names made yet in the test's process, a preload thread cannot take one for the tile
// sheets.
TEST_F(LevelPreload, APreloadThatNeedsTheMainThreadIsConstructedThereWhenLoaded) {
    diagnostics::capture log;
    preload_level("meadow.cfg");
    const level_ptr lvl(load_level("meadow.cfg"));
    const std::string text = log.take();
    const size_t failure = text.find("LOAD LEVEL FAILURE: 0 MUST LOAD IN MAIN THREAD\n");
    ASSERT_NE(failure, std::string::npos) << text;
    EXPECT_LT(text.find("START LOAD LEVEL\n"), text.find("FINISH LOAD LEVEL\n"));
    const std::vector<construction> built = constructions_so_far();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(built[0].on_main_thread);

    const level_ptr direct(new level("meadow.cfg", level::from_file()));
    direct->finish_loading();
    EXPECT_EQ(describe(*lvl), describe(*direct));
    EXPECT_GT(colours_of(draw(*lvl, 0, 160, "meadow")).size(), 500u);
}

// Every failure of a preload but the texture one reaches the caller of load_level, and the name
// may be preloaded again afterwards.
TEST_F(LevelPreload, OtherFailuresOfAPreloadAreThrownByLoadLevel) {
    write(preferences::save_file_path(), "[level]\n");
    preload_level("../outside.cfg");
    EXPECT_THROW(load_level("../outside.cfg"), level_name_error);
    preload_level("save.cfg");
    EXPECT_THROW(load_level("save.cfg"), ksn::parse_error);
    write(preferences::save_file_path(), "[level]\ntitle=\"saved\"\n[/level]\n");
    preload_level("save.cfg");
    EXPECT_EQ(level_ptr(load_level("save.cfg"))->title(), "saved");
}

TEST_F(LevelPreload, TheExitDeletesTheLevelsNobodyTook) {
    write("user/packages/pkg/level/keeper.cfg",
          "[level]\n[character]\ntype=\"frog\"\n[/character]\n[/level]\n");
    const ksn::const_node_ptr frog = load_level_ksn("pkg/keeper.cfg")->get_child("character");
    const long unheld = frog.use_count();
    // The HUD of the level being played, two cycles in.
    const level_ptr title(load_level("titlescreen.cfg"));
    const gui_algorithm_ptr hud = title->gui();
    hud->process(*title);
    hud->process(*title);
    for (int round = 0; round < 2; ++round) {
        preload_level("pkg/keeper.cfg");
        // The finished preload holds the level, and the level its character's node.
        for (int waited = 0; frog.use_count() == unheld && waited < 10000; ++waited)
            SDL_Delay(1);
        EXPECT_GT(frog.use_count(), unheld);
        // The preloaded level shares the HUD, which starts anew only when a level is taken.
        EXPECT_EQ(hud->cycle(), 2);
        wait_for_level_loaders();
        EXPECT_EQ(frog.use_count(), unheld);
    }
    EXPECT_EQ(constructions_so_far().size(), 3u);
}

level_entity_ptr build_labelled(ksn::const_node_ptr node) {
    return test_entity::make(0, 0, node->attr("label").str());
}

// The saved game's variable names one of its serialized objects; another level finishes loading
// on the main thread while the saved game is preloaded, and must leave that reference alone.
TEST_F(LevelPreload, APreloadedVariableReadsItsOwnLevelsSerializedObject) {
    level_hooks hooks = get_level_hooks();
    hooks.build_character = &build_labelled;
    set_level_hooks(hooks);
    write(preferences::save_file_path(),
          "[level]\n[vars]\ncarried=\"deserialize('0x1a')\"\n[/vars]\n[serialized_objects]\n"
          "[character]\nlabel=\"lantern\"\n_addr=\"0x1a\"\n[/character]\n"
          "[/serialized_objects]\n[/level]\n");
    preload_level("save.cfg");
    for (int waited = 0; constructions_so_far().empty() && waited < 10000; ++waited)
        SDL_Delay(1);
    ASSERT_EQ(constructions_so_far().size(), 1u);
    const level_ptr played(load_level("titlescreen.cfg"));

    const level_ptr saved(load_level("save.cfg"));
    const variant carried = saved->get_value("carried");
    ASSERT_TRUE(carried.is_callable()) << "null: another level's loading took the reference";
    const test_entity* lantern = dynamic_cast<const test_entity*>(carried.as_callable());
    ASSERT_TRUE(lantern);
    EXPECT_EQ(lantern->label(), "lantern");
}

// Preload threads take the document cache's lock inside the level constructor and the preload
// lock at their end; the main thread holds the preload lock while it constructs a level that was
// not preloaded, and empties and reads ahead the cache meanwhile. Every round must end, with
// every level as its file says.
TEST_F(LevelPreload, PreloadsAndDirectLoadsInterleaveWithoutDeadlock) {
    const level_ptr title(load_level("titlescreen.cfg"));
    play(*title, 1);
    const std::vector<std::string> meadow = describe(*level_ptr(load_level("meadow.cfg")));
    const std::vector<std::string> cave = describe(*level_ptr(load_level("cave.cfg")));
    const std::vector<std::string> titles = describe(*title);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        clear_level_ksn_cache();
        preload_level(round % 2 ? "cave.cfg" : "meadow.cfg");
        preload_level(round % 2 ? "meadow.cfg" : "cave.cfg");
        preload_level_ksn("titlescreen.cfg");
        const level_ptr direct(load_level("titlescreen.cfg"));
        clear_level_ksn_cache();
        play(*direct, 2);
        EXPECT_EQ(describe(*direct), titles);
        EXPECT_EQ(describe(*level_ptr(load_level("cave.cfg"))), cave);
        EXPECT_EQ(describe(*level_ptr(load_level("meadow.cfg"))), meadow);
    }
}

TEST(LevelPreloadDeathTest, AnEmptyNameEndsTheProgram) {
    EXPECT_DEATH(preload_level(""), "ASSERTION FAILED: !lvl.empty\\(\\)");
}

}  // namespace
