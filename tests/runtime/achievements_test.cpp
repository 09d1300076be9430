/*
 * Checks how achievements are defined, attained, saved and shown. Attained ids are kept as one
 * comma-separated string in the game registry, while definitions come from data/achievements.cfg.
 * Both are read once per process, so the cases do their work inside in_fresh_process, and whatever
 * a case wants stored or written must be there before the first attain or get. The award case adds
 * sound and the banner, and the last one carries the ids through a preferences file.
 */
#include "runtime/achievements.hpp"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "level/draw_scene.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/sound.hpp"

namespace {

// The definitions are read once and the attained ids taken from the registry once for the whole
// process, so each case runs in a process of its own, made for its statement.
void in_fresh_process(const std::function<void()>& body) {
    // In this style the child starts the test program anew and runs the test up to this statement,
    // so setup before it is repeated there and nothing in the parent's memory carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed checks in the child do not reach the parent's results, so they travel as exit code 1.
    // A failed ASSERT returns from body alone and still gets to the exit.
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The text for a missing or non-string value differs from an empty string, so a check cannot
// confuse the two.
std::string attained() {
    const variant v = game_registry::instance()->get_value("achievements");
    return v.is_string() ? v.as_string() : "(not a string)";
}

TEST(Achievements, AttainingRecordsEachIdOnceInOrder) {
    // Ids are kept sorted, not in the order attained: b then a gives "a,b". The stored " b , ,a,,c
    // " is split at commas, trimmed and rid of empty entries, so a is already there and gives
    // false, while d is new.
    const struct {
        // The registry value before the first attain; null for none.
        const char* stored;
        std::vector<std::string> ids;
        std::vector<bool> results;
        const char* after;
    } cases[] = {
        {nullptr, {"a", "a"}, {true, false}, "a"},
        {nullptr, {"b", "a"}, {true, true}, "a,b"},
        {" b , ,a,,c ", {"d", "a"}, {true, false}, "a,b,c,d"},
        {"", {"x"}, {true}, "x"},
    };
    for (const auto& c : cases) {
        in_fresh_process([&] {
            // Must come before the first attain, which is when the registry is read.
            if (c.stored) game_registry::instance()->set_value("achievements", variant(c.stored));
            for (size_t i = 0; i < c.ids.size(); ++i)
                EXPECT_EQ(achievement::attain(c.ids[i]), c.results[i]) << c.ids[i];
            EXPECT_EQ(attained(), c.after);
        });
    }
}

TEST(Achievements, AStoredValueOfAnotherKindCountsAsNone) {
    in_fresh_process([] {
        game_registry::instance()->set_value("achievements", variant(5));
        EXPECT_TRUE(achievement::attain("a"));
        EXPECT_EQ(attained(), "a");
    });
}

// The list is read from the registry once: a formula's later change is overwritten.
TEST(Achievements, TheRegistryIsReadOnlyOnce) {
    in_fresh_process([] {
        // This call reads the registry, so the z set next is not seen, and attaining b writes the
        // whole list from memory.
        EXPECT_TRUE(achievement::attain("a"));
        game_registry::instance()->set_value("achievements", variant("z"));
        EXPECT_TRUE(achievement::attain("b"));
        EXPECT_EQ(attained(), "a,b");
    });
}

TEST(Achievements, AtMostSoManyIdsAreKept) {
    in_fresh_process([] {
        for (size_t i = 0; i < achievement::max_attained; ++i)
            ASSERT_TRUE(achievement::attain("id" + std::to_string(i)));
        // Starts after the loop so that it holds nothing but the refusal. The id7 below gives
        // false too, but for being attained already.
        diagnostics::capture printed;
        EXPECT_FALSE(achievement::attain("one_more"));
        EXPECT_EQ(printed.take(),
                  "ERROR: ACHIEVEMENT 'one_more' NOT RECORDED: 1024 ACHIEVEMENTS ARE ATTAINED "
                  "ALREADY\n");
        EXPECT_FALSE(achievement::attain("id7"));
        EXPECT_EQ(attained().find("one_more"), std::string::npos);
    });
}

// For cases that write their own data/achievements.cfg through folder_, in place of the shipped
// one.
class AchievementFile : public in_test_folder {};

TEST_F(AchievementFile, DefinitionsAreReadOnceAndLaterOnesWin) {
    in_fresh_process([this] {
        folder_.put("data/achievements.cfg",
                    "[achievements]\n"
                    "[achievement]\nid=\"gold\"\nname=\"Gold\"\ndescription=\"Shiny\"\n"
                    "points=\"25\"\nof_id=\"7\"\n[/achievement]\n"
                    "[achievement]\nid=\"plain\"\n[/achievement]\n"
                    "[achievement]\nid=\"gold\"\nname=\"Gold again\"\n[/achievement]\n"
                    "[/achievements]\n");
        const const_achievement_ptr plain = achievement::get("plain");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->name(), "");
        EXPECT_EQ(plain->points(), 0);
        EXPECT_EQ(plain->of_id(), 0);
        const const_achievement_ptr gold = achievement::get("gold");
        ASSERT_TRUE(gold);
        // The later gold replaces the earlier one whole: the description and the 25 points are
        // gone, not merged in.
        EXPECT_EQ(gold->name(), "Gold again");
        EXPECT_EQ(gold->description(), "");
        EXPECT_EQ(gold->points(), 0);

        // Read once: a changed file is not read again, whatever is asked for.
        folder_.put("data/achievements.cfg",
                    "[achievements]\n[achievement]\nid=\"new\"\n[/achievement]\n"
                    "[/achievements]\n");
        EXPECT_FALSE(achievement::get("new"));
        EXPECT_FALSE(achievement::get("missing"));
        EXPECT_TRUE(achievement::get("plain"));
        // An id need not be defined to be attained.
        EXPECT_TRUE(achievement::attain("missing"));
    });
}

TEST_F(AchievementFile, AMissingOrBrokenFileDefinesNone) {
    // The broken text lacks closing tags; only the start of its report is compared, which leaves
    // the parser's wording open.
    const struct {
        const char* text;  // null: no file
        const char* report;
    } cases[] = {
        {nullptr, "ERROR: NO ACHIEVEMENTS: data/achievements.cfg cannot be read\n"},
        {"[achievements]\n[achievement]\nid=\"a\"\n", "ERROR: NO ACHIEVEMENTS: "},
    };
    for (const auto& c : cases) {
        in_fresh_process([&] {
            if (c.text) folder_.put("data/achievements.cfg", c.text);
            diagnostics::capture printed;
            EXPECT_FALSE(achievement::get("a"));
            EXPECT_FALSE(achievement::get("b"));
            const std::string report = printed.take();
            EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
            // The first line break is also the last character, so two lookups gave one line. For
            // an empty report both sides would be npos and agree, but the check above rules that
            // out.
            EXPECT_EQ(report.find('\n'), report.size() - 1) << "reported once: " << report;
        });
    }
}

// The shipped achievements, which object types award by these ids.
TEST(Achievements, TheShippedOnes) {
    const struct {
        const char* id;
        const char* name;
    } shipped[] = {
        {"first_coin", "First Coin"},
        {"meadow_gems", "Meadow Jeweller"},
        {"cave_reached", "Into the Dark"},
        {"ten_ants", "Ant Squasher"},
    };
    in_fresh_process([&] {
        for (const auto& s : shipped) {
            const const_achievement_ptr a = achievement::get(s.id);
            ASSERT_TRUE(a) << s.id;
            EXPECT_EQ(a->id(), s.id);
            EXPECT_EQ(a->name(), s.name);
            EXPECT_FALSE(a->description().empty()) << s.id;
            EXPECT_GT(a->points(), 0) << s.id;
        }
    });
}

// Runs with the dummy audio driver: the jingle is on a channel while it plays.
TEST(Achievements, AnAwardPlaysTheJingleAndShowsTheBannerOnce) {
    in_fresh_process([] {
        // Lives until the body returns, which is before std::exit ends the child.
        const sound::manager audio;
        ASSERT_TRUE(sound::ok());
        set_displayed_achievement(nullptr);

        EXPECT_TRUE(award_achievement("first_coin"));
        EXPECT_EQ(Mix_Playing(-1), 1);
        EXPECT_TRUE(is_achievement_displayed());
        EXPECT_EQ(attained(), "first_coin");

        // Stops the first jingle and clears the banner, so anything playing or shown below would
        // come from the second award.
        Mix_HaltChannel(-1);
        set_displayed_achievement(nullptr);
        EXPECT_FALSE(award_achievement("first_coin"));
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_FALSE(is_achievement_displayed());

        // Attained, but without a definition there is nothing to show.
        EXPECT_TRUE(award_achievement("undefined"));
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_FALSE(is_achievement_displayed());
        EXPECT_EQ(attained(), "first_coin,undefined");
    });
}

// What is attained lasts from run to run in the registry of "preferences.cfg".
TEST(Achievements, AttainedIdsAreSavedWithThePreferences) {
    test_folder folder;
    in_fresh_process([&] {
        preferences::set_preferences_path(folder.path());
        game_registry::instance()->set_value("coins", variant(12));
        ASSERT_TRUE(achievement::attain("cave_reached"));
        ASSERT_TRUE(achievement::attain("first_coin"));
        preferences::save_preferences();
        const ksn::const_node_ptr saved =
            ksn::parse_ksn(sys::read_file(folder / "preferences.cfg"));
        ASSERT_TRUE(saved->get_child("registry"));
        // The string is saved with quotes of its own inside the attribute.
        EXPECT_EQ(saved->get_child("registry")->attr("achievements").str(),
                  "'cave_reached,first_coin'");

        // Emptying the registry makes sure that what is found afterwards came from the file and
        // not from memory.
        game_registry::instance()->set_contents(std::make_shared<ksn::node>("registry"));
        EXPECT_TRUE(game_registry::instance()->get_value("coins").is_null());
        preferences::load_preferences();
        EXPECT_EQ(game_registry::instance()->get_value("coins").as_int(), 12);
        EXPECT_EQ(attained(), "cave_reached,first_coin");
    });
}

}  // namespace
