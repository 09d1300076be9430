// The sound built-ins of object formulas reach the game's sound, which refuses names that would
// lead out of "sounds/" and "music/" whoever gives them.
#include <gtest/gtest.h>

#include <string>

#include "formula/formula.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/command_callable.hpp"
#include "objects/test_entity.hpp"
#include "runtime/sound.hpp"

namespace {

// Each formula yields a command value, and executing that on the entity is what reaches the sound
// code. The refusal is then read back from the captured diagnostics.
TEST(ObjectSound, NamesFromFormulasThatLeadOutAreRefused) {
    preferences::parse_arg("--sound");
    preferences::parse_arg("--music");
    const level_ptr lvl(new level("sounds"));
    lvl->set_as_current_level();
    const entity_ptr e(new test_entity);
    // Built after both flags are parsed, and alive while the commands run.
    sound::manager audio;
    // The names cover absolute paths and climbing ones. 'a/../../theme.ogg' starts inside the
    // folder, but its second '..' steps above music/.
    const struct {
        const char *text, *report;
    } cases[] = {
        {"sound('../../etc/passwd')",
         "ERROR: SOUND NAME LEADS OUTSIDE sounds/ (absolute or with '..'): '../../etc/passwd'\n"},
        {"sound_loop('/tmp/hum.wav')",
         "ERROR: SOUND NAME LEADS OUTSIDE sounds/ (absolute or with '..'): '/tmp/hum.wav'\n"},
        {"music('a/../../theme.ogg')",
         "ERROR: MUSIC NAME LEADS OUTSIDE music/ (absolute or with '..'): 'a/../../theme.ogg'\n"},
        {"music_onetime('/theme.ogg')",
         "ERROR: MUSIC NAME LEADS OUTSIDE music/ (absolute or with '..'): '/theme.ogg'\n"},
    };
    for (const auto& c : cases) {
        const game_logic::formula f(ksn::value(c.text), get_custom_object_functions_symbol_table());
        // Capturing starts once the formula is parsed, so the text searched holds what executing
        // it printed.
        diagnostics::capture printed;
        execute_command_value(f.execute(*e), *e, nullptr);
        const std::string out = printed.take();
        EXPECT_NE(out.find(c.report), std::string::npos) << c.text << ": " << out;
    }
    // Neither refused music name may be left behind as the current track.
    EXPECT_EQ(sound::current_music(), "");
}

}  // namespace
