// The sound built-ins run as handlers against a recording sound in place of the game runtime's:
// which names play, looped or not, for which object, the music looped or once, and the volume
// the object keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "object_functions/object_functions_hooks.hpp"
#include "object_functions_support.hpp"

namespace {

// One recorded hook call. The object is kept only as an address to compare with; it is null for
// the two music hooks, which are given no object.
struct heard {
    std::string call, name;
    const void* object;
};

// The hook lambdas capture nothing and reach the log through this function. The list outlives a
// single test, so both SetUp and TearDown empty it.
std::vector<heard>& calls() {
    static std::vector<heard> v;
    return v;
}

class SoundFunctions : public object_functions_fixture {
protected:
    void SetUp() override {
        object_functions_fixture::SetUp();
        // The hooks are shared by the whole program, so the ones in place are kept here for
        // TearDown to put back; otherwise later tests would go on recording.
        saved_ = get_object_functions_hooks();
        object_functions_hooks hooks;
        hooks.play = [](const std::string& name, const void* o) {
            calls().push_back({"play", name, o});
        };
        hooks.play_looped = [](const std::string& name, const void* o) {
            calls().push_back({"loop", name, o});
            return 0;
        };
        hooks.stop_sound = [](const std::string& name, const void* o) {
            calls().push_back({"stop", name, o});
        };
        hooks.play_music = [](const std::string& name) {
            calls().push_back({"music", name, nullptr});
        };
        hooks.play_music_interrupt = [](const std::string& name) {
            calls().push_back({"once", name, nullptr});
        };
        set_object_functions_hooks(hooks);
        calls().clear();
        put_object("thing");
        ob_ = place("thing", 0, 0);
    }
    void TearDown() override {
        set_object_functions_hooks(saved_);
        calls().clear();
        object_functions_fixture::TearDown();
    }

    custom_object_ptr ob_;

private:
    object_functions_hooks saved_;
};

// Each run picks anew, by the C library's generator: seeded, the picks repeat.
TEST_F(SoundFunctions, OneOfSeveralNamesPlaysAtEachRun) {
    const game_logic::const_formula_ptr f = compile("sound(' step1.wav, step2.wav ,step3.wav')");
    // Evaluates the formula once and runs that same command 60 times, so differing names show that
    // the pick is made when the command runs, not when it is evaluated.
    const auto picks = [&] {
        calls().clear();
        // Seeding comes before the evaluation, so whatever either step draws repeats from one call
        // of picks to the next.
        std::srand(34);
        const variant cmd = f->execute(*ob_);
        for (int i = 0; i < 60; ++i)
            ob_->execute_command(cmd);
        std::vector<std::string> names;
        for (const heard& h : calls()) {
            EXPECT_EQ(h.call, "play");
            EXPECT_EQ(h.object, ob_.get());
            names.push_back(h.name);
        }
        return names;
    };
    const std::vector<std::string> first = picks();
    // Comparing sets demands that all three names turn up and that nothing else does: ' step1.wav'
    // with its space kept would fail.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{"step1.wav", "step2.wav", "step3.wav"}));
    EXPECT_EQ(picks(), first);

    for (const char* text : {"sound('')", "sound(' , ,')", "sound_loop('')"}) {
        calls().clear();
        run(*ob_, text);
        EXPECT_TRUE(calls().empty()) << text;
    }
}

TEST_F(SoundFunctions, LoopsAndStopsAreTheObjectsOwn) {
    const custom_object_ptr other = place("thing", 100, 0);
    run(*ob_, "sound_loop('hum.wav')");
    // The recorder stops nothing, so a stop from an object that never started the loop is logged
    // too, under that object's own address.
    run(*other, "stop_sound('hum.wav')");
    run(*ob_, "stop_sound('hum.wav')");
    // Asserted rather than expected, because the indexing below would read past the end of a
    // shorter log.
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].call + " " + calls()[0].name, "loop hum.wav");
    EXPECT_EQ(calls()[0].object, ob_.get());
    EXPECT_EQ(calls()[1].call + " " + calls()[1].name, "stop hum.wav");
    EXPECT_EQ(calls()[1].object, other.get());
    EXPECT_EQ(calls()[2].object, ob_.get());
}

TEST_F(SoundFunctions, MusicLoopsOrPlaysOnceAndVolumesTruncate) {
    run(*ob_, "[music('cave.ogg'), music_onetime('fanfare.ogg')]");
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].call + " " + calls()[0].name, "music cave.ogg");
    EXPECT_EQ(calls()[1].call + " " + calls()[1].name, "once fanfare.ogg");

    // 2.9 gives 2, where rounding would give 3.
    run(*ob_, "sound_volume(2.9)");
    EXPECT_EQ(ob_->sound_volume(), 2);
    run(*ob_, "sound_volume(null)");
    EXPECT_EQ(ob_->sound_volume(), 0);

    // Without a sound nothing plays and nothing fails.
    set_object_functions_hooks(object_functions_hooks());
    // Drops the two music entries from above, so that an empty log speaks for the next run alone.
    calls().clear();
    run(*ob_, "[sound('a.wav'), sound_loop('b.wav'), stop_sound('b.wav'), music('c.ogg'), "
              "music_onetime('d.ogg')]");
    EXPECT_TRUE(calls().empty());
}

// Same fixture under a second name: googletest runs suites whose names end in DeathTest before the
// others.
typedef SoundFunctions SoundFunctionsDeathTest;

TEST_F(SoundFunctionsDeathTest, ANameThatIsNoTextStopsTheProgram) {
    // This style starts the test program afresh for the child process, which goes through SetUp
    // again before reaching the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char *text, *message;
    } cases[] = {
        {"sound(3)", "expected string but found int"},
        {"music(null)", "expected string but found null"},
        {"stop_sound([])", "expected string but found list"},
        {"sound_volume('x')", "expected int but found string"},
    };
    // Each statement dies in a child process, so the loop carries on with the next case; the
    // message is a pattern searched for in the child's error output.
    for (const auto& c : cases)
        EXPECT_DEATH(value(*ob_, c.text), c.message) << c.text;
}

}  // namespace
