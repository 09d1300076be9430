// The game state functions in the meadow: the save file and the checkpoint, the saved game asked
// for, can_load_game's answer fixed when compiled, the end of the game, achievements awarded once,
// movement scripts begun and ended by formulas, eval's formula language and get_document's
// documents of the game's data.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "level/draw_scene.hpp"
#include "level/load_level.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/object_events.hpp"
#include "runtime/sound.hpp"
#include "dialog_test_support.hpp"

namespace {

class GameStateFunctions : public meadow_with_host {
protected:
    static std::string save_file() { return preferences::save_file_path(); }
    static std::string handler_text(const entity& o, int event) {
        const game_logic::const_formula_ptr h = o.get_event_handler(event);
        return h ? h->str() : "none";
    }
};

// The character node of the host in a written level.
ksn::const_node_ptr host_node(const ksn::node& lvl) {
    for (auto c = lvl.begin_child("character"); c != lvl.end_child("character"); ++c) {
        if (c->second->attr("type").str() == "host") return c->second;
    }
    return nullptr;
}

TEST_F(GameStateFunctions, SaveGameWritesTheLevelAndACheckpointNothing) {
    run("set(x, 333)");
    run("checkpoint_game()");
    EXPECT_FALSE(sys::file_exists(save_file())) << "a checkpoint writes no file";

    run("save_game()");
    ASSERT_TRUE(sys::file_exists(save_file()));
    const std::string saved = sys::read_file(save_file());
    EXPECT_EQ(saved, ksn::output(lvl_->write())) << "no music plays: the level's own";
    const ksn::const_node_ptr host = host_node(*ksn::parse_ksn(saved));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->attr("x").str(), "333");

    // The level loader finds the save under its name.
    const level_ptr loaded(load_level("save.cfg"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->title(), lvl_->title());

    // The playing track is saved with the level.
    const object_functions_hooks saved_hooks = get_object_functions_hooks();
    object_functions_hooks hooks = saved_hooks;
    hooks.current_music = [] () -> const std::string& {
        static const std::string track = "meadow-theme.ogg";
        return track;
    };
    set_object_functions_hooks(hooks);
    run("save_game()");
    set_object_functions_hooks(saved_hooks);
    EXPECT_EQ(ksn::parse_ksn(sys::read_file(save_file()))->attr("music").str(),
              "meadow-theme.ogg");
}

// A save that cannot be written is reported and the game goes on.
TEST_F(GameStateFunctions, ASaveThatCannotBeWrittenIsReported) {
    std::filesystem::create_directories(save_file() + "/in-the-way");
    diagnostics::capture report;
    run("save_game()");
    const std::string reported = report.take();
    EXPECT_NE(reported.find("ERROR: THE GAME COULD NOT BE SAVED TO '" + save_file() + "'\n"),
              std::string::npos)
        << reported;
    EXPECT_TRUE(std::filesystem::is_directory(save_file() + "/in-the-way"));
}

TEST_F(GameStateFunctions, LoadGameTakesTheLevelToTheSaveAtItsNextCycle) {
    EXPECT_FALSE(lvl_->get_active_portal());
    run("load_game()");
    const level::portal* p = lvl_->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->level_dest, "save.cfg");
    EXPECT_TRUE(p->dest_starting_pos);
    EXPECT_TRUE(p->saved_game);
    EXPECT_EQ(p->dest_label, "");
}

// The answer is the one of the moment the formula was compiled.
TEST_F(GameStateFunctions, CanLoadGameAnswersWhenCompiled) {
    const game_logic::formula before(ksn::value(std::string("can_load_game()")),
                                     get_custom_object_functions_symbol_table());
    EXPECT_EQ(before.execute(*host_), variant(0));
    run("save_game()");
    EXPECT_EQ(before.execute(*host_), variant(0));
    EXPECT_EQ(evaluate("can_load_game()"), variant(1));
}

TEST_F(GameStateFunctions, EndGameSetsTheLevelsFlag) {
    EXPECT_FALSE(lvl_->end_game());
    const variant command = evaluate("end_game()");
    EXPECT_FALSE(lvl_->end_game()) << "only when it runs";
    host_->execute_command(command);
    EXPECT_TRUE(lvl_->end_game());
}

// The attained achievements and the jingle's channels are the process's.
TEST_F(GameStateFunctions, AnAchievementPlaysItsSoundAndShowsItsBannerOnce) {
    RUN_IN_OWN_PROCESS();
    std::filesystem::create_symlink(root_ + "/data/achievements.cfg", "data/achievements.cfg");
    std::filesystem::create_symlink(root_ + "/sounds", "sounds");
    const sound::manager audio;
    ASSERT_TRUE(sound::ok());
    set_displayed_achievement(nullptr);
    run("achievement('first_coin')");
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_TRUE(is_achievement_displayed());

    Mix_HaltChannel(-1);
    set_displayed_achievement(nullptr);
    run("achievement('first_coin')");
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_FALSE(is_achievement_displayed());
}

// The save file holds a level of our own with a script: "walk" gives both its objects the
// "process" handler until end_script.
TEST_F(GameStateFunctions, AScriptReplacesHandlersUntilEndScript) {
    sys::write_file(save_file(), "[level]\nid=stage\n[script]\nid=walk\n[modification]\n"
                                 "target=\"level.chars\"\non_process=\"'walk'\"\n"
                                 "[/modification]\n[/script]\n[/level]\n");
    const level_ptr stage(load_level("save.cfg"));
    ASSERT_TRUE(stage);
    const custom_object_ptr other(new custom_object("host", 100, 300, true));
    stage->add_character(other);
    stage->add_character(host_);
    stage->set_as_current_level();
    const int process = OBJECT_EVENT_PROCESS;
    host_->set_event_handler(process, game_logic::const_formula_ptr(
                                          new game_logic::formula(ksn::value(std::string("1")))));

    run("begin_script('none such')");
    EXPECT_EQ(stage->num_active_movement_scripts(), 0);
    run("begin_script('walk')");
    EXPECT_EQ(stage->num_active_movement_scripts(), 1);
    EXPECT_EQ(handler_text(*host_, process), "'walk'");
    EXPECT_EQ(handler_text(*other, process), "'walk'");
    run("end_script()");
    EXPECT_EQ(handler_text(*host_, process), "1");
    EXPECT_EQ(handler_text(*other, process), "none");
    run("end_script()");
    EXPECT_EQ(stage->num_active_movement_scripts(), 0) << "none running: nothing changes";

    // Begun and never ended, scripts stop at the level's limit, reported once.
    diagnostics::capture report;
    for (int i = 0; i <= max_movement_scripts + 5; ++i)
        run("begin_script('walk')");
    EXPECT_EQ(stage->num_active_movement_scripts(), max_movement_scripts);
    EXPECT_EQ(report.take(), "ERROR: LEVEL stage RUNS AT MOST 64 MOVEMENT SCRIPTS AT ONCE: 'walk' "
                             "IS NOT BEGUN\n");
    for (int i = 0; i != max_movement_scripts; ++i)
        run("end_script()");
    EXPECT_EQ(handler_text(*host_, process), "1");
    lvl_->set_as_current_level();
}

TEST_F(GameStateFunctions, EvalRunsTheFormulaLanguageInTheContextGiven) {
    run("set(x, 77)");
    EXPECT_EQ(evaluate("eval('1 + 2')"), variant(3));
    EXPECT_EQ(evaluate("eval('x', self)"), variant(77));
    EXPECT_TRUE(evaluate("eval('x')").is_null()) << "an empty context";
    // Not the object functions: eval's formula knows no end_game.
    EXPECT_DEATH(evaluate("eval('end_game()')"), "end_game");
}

typedef GameStateFunctions GameStateFunctionsDeathTest;

TEST_F(GameStateFunctionsDeathTest, EvalOfNoFormulaEndsTheProgram) {
    EXPECT_DEATH(evaluate("eval('')"), "INVALID FORMULA PASSED TO EVAL: ");
}

// Documents of the game's data, each read once per name and schema.
TEST_F(GameStateFunctions, GetDocumentReadsAFileOfTheDataOnce) {
    std::filesystem::create_directories("data/notes");
    std::ofstream("data/notes/a.cfg") << "[note]\ntext=\"first\"\n[/note]\n";
    const variant first = evaluate("get_document('data/notes/a.cfg')");
    ASSERT_TRUE(first.is_callable());
    EXPECT_EQ(first.as_callable()->query_value("text"), variant(std::string("first")));
    std::ofstream("data/notes/a.cfg") << "[note]\ntext=\"second\"\n[/note]\n";
    EXPECT_EQ(evaluate("get_document('data/notes/a.cfg')").as_callable(), first.as_callable());
}

// The Part's refusals keep their messages; a name that leads out of "data/" through a link, or to
// something that is not a regular file, is refused too.
TEST_F(GameStateFunctionsDeathTest, GetDocumentRefusesNamesOutsideTheData) {
    std::filesystem::create_directories("data/notes");
    std::ofstream("secret.cfg") << "[secret]\n[/secret]\n";
    std::filesystem::create_symlink("../../secret.cfg", "data/notes/link.cfg");
    std::filesystem::create_symlink("../..", "data/notes/out");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"", "DOCUMENT NAME GIVEN TO get_document\\(\\) IS EMPTY"},
        {"/etc/passwd", "DOCUMENT NAME BEGINS WITH / /etc/passwd"},
        {"data/../secret.cfg", "DOCUMENT NAME CONTAINS ADJACENT PERIODS data/../secret.cfg"},
        {"a..b", "DOCUMENT NAME CONTAINS ADJACENT PERIODS a..b"},
        {"secret.cfg", "DOCUMENT NAME LEADS OUTSIDE data/ secret.cfg"},
        {"data/notes/link.cfg", "DOCUMENT NAME LEADS OUTSIDE data/ data/notes/link.cfg"},
        {"data/notes/out/secret.cfg", "DOCUMENT NAME LEADS OUTSIDE data/ data/notes/out/secret"},
        {"data/notes", "DOCUMENT NAME IS NOT A REGULAR FILE data/notes"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(evaluate(std::string("get_document('") + c.name + "')"), c.message)
            << c.name;
    }
    EXPECT_DEATH(evaluate("get_document('data/notes/x.cfg', 'no_such_schema')"),
                 "COULD NOT FIND SCHEMA: no_such_schema");
}

}  // namespace

// A game saved after play loads back as it was left: the objects where they stood with the
// values their handlers gave their variables, and the player with the record of what it
// destroyed, the player's object made again as a player.
TEST_F(GameStateFunctions, ASavedGameLoadsBackWithItsObjectsVariablesAndPlayerRecord) {
    std::ofstream("data/objects/keeper.cfg")
        << type_text("keeper", "[vars]\ncoins=0\nmotto=\"none\"\n[/vars]\n");
    custom_object_type::invalidate_all_objects();
    sys::write_file(save_file(),
                    "[level]\nid=stage\ndimensions=\"0,0,799,599\"\n"
                    "[character]\ntype=keeper\nlabel=hero\nis_human=yes\nx=100\ny=200\n"
                    "[/character]\n[character]\ntype=keeper\nlabel=keeper\nx=300\ny=200\n"
                    "[/character]\n[/level]\n");
    const level_ptr stage(load_level("save.cfg"));
    ASSERT_TRUE(stage && stage->player());
    stage->set_as_current_level();
    const auto object = [](const level& l, const std::string& label) {
        return custom_object_ptr(dynamic_cast<custom_object*>(l.get_entity_by_label(label).get()));
    };
    const auto value = [](const custom_object& o, const std::string& text) {
        return game_logic::formula(ksn::value(text), get_custom_object_functions_symbol_table())
            .execute(o);
    };
    const custom_object_ptr keeper = object(*stage, "keeper"), hero = object(*stage, "hero");
    ASSERT_TRUE(keeper && hero);
    ASSERT_TRUE(hero->is_human());
    hero->is_human()->object_destroyed("meadow.cfg", 9);
    hero->is_human()->object_destroyed("meadow.cfg", 4);
    hero->is_human()->object_destroyed("cave.cfg", 2);
    hero->execute_command(value(*hero, "[set(vars.coins, 12), set(x, 140)]"));
    keeper->execute_command(
        value(*keeper, "[set(vars.coins, 7), set(vars.motto, 'kept'), set(x, 333), save_game()]"));
    stage->set_as_current_level();
    clear_level_ksn_cache();

    const level_ptr loaded(load_level("save.cfg"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id(), "stage");
    const custom_object_ptr kept = object(*loaded, "keeper"), player = object(*loaded, "hero");
    ASSERT_TRUE(kept && player);
    EXPECT_EQ(kept->x(), 333);
    EXPECT_EQ(value(*kept, "vars.coins").as_int(), 7);
    EXPECT_EQ(value(*kept, "vars.motto").as_string(), "kept");
    EXPECT_FALSE(kept->is_human());
    ASSERT_TRUE(player->is_human());
    EXPECT_EQ(loaded->player().get(), player.get());
    EXPECT_EQ(player->x(), 140);
    EXPECT_EQ(value(*player, "vars.coins").as_int(), 12);
    EXPECT_EQ(player->is_human()->get_objects_destroyed("meadow.cfg"), (std::vector<int>{4, 9}));
    EXPECT_EQ(player->is_human()->get_objects_destroyed("cave.cfg"), std::vector<int>{2});
    lvl_->set_as_current_level();
}
