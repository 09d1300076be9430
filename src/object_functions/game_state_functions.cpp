// The game state functions: the saved game, the end of the game, achievements, the level's
// movement scripts, formula text evaluated at run time and KSN documents read as values.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "formula/formula.hpp"
#include "formula/ksn_node_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/function_arguments.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/command_callable.hpp"
#include "objects/custom_object.hpp"

namespace {

// Serves both save_game() and checkpoint_game(). Either way save_game() is called on the player's
// entity first, when the level has a player. With the flag false the command ends there; only with
// it true is the level written to the save file.
class save_game_command : public entity_command_callable {
public:
    explicit save_game_command(bool save) : save_(save) {}

    void execute(level& lvl, entity& /*ob*/) const override {
        if (lvl.player()) entity::of(*lvl.player()).save_game();
        if (!save_) return;
        // The level is written out after the player's save_game() call, so the file shows the
        // state that call left behind.
        const ksn::node_ptr node = lvl.write();
        const object_functions_hooks& hooks = get_object_functions_hooks();
        // The name is empty when no hook is installed or the hook returns an empty text. The save
        // then carries no music attribute at all, rather than an empty one.
        const std::string music = hooks.current_music ? hooks.current_music() : std::string();
        if (!music.empty()) node->set_attr("music", ksn::value(music));
        const char* const path = preferences::save_file_path();
        // The earlier save stays whole when this one cannot be written.
        if (!sys::write_file(path, ksn::output(node))) {
            diagnostics::out() << "ERROR: THE GAME COULD NOT BE SAVED TO '" << path << "'\n";
        }
    }

private:
    bool save_;
};

// Nothing is read here. The command describes the saved game as the destination of a portal and
// makes the level enter it, so loading takes the same way as a change of level.
class load_game_command : public entity_command_callable {
public:
    void execute(level& lvl, entity& /*ob*/) const override {
        level::portal p;
        p.level_dest = "save.cfg";
        p.dest_starting_pos = true;
        p.saved_game = true;
        lvl.force_enter_portal(p);
    }
};

class end_game_command : public custom_object_command_callable {
public:
    void execute(level& lvl, custom_object& /*ob*/) const override { lvl.set_end_game(); }
};

// The hook is looked up when the command runs, not when it is made. With none installed the
// command does nothing.
class achievement_command : public entity_command_callable {
public:
    explicit achievement_command(std::string id) : id_(std::move(id)) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        const object_functions_hooks& hooks = get_object_functions_hooks();
        if (hooks.award_achievement) hooks.award_achievement(id_);
    }

private:
    std::string id_;
};

class begin_script_command : public entity_command_callable {
public:
    explicit begin_script_command(std::string id) : id_(std::move(id)) {}
    void execute(level& lvl, entity& ob) const override { lvl.begin_movement_script(id_, ob); }

private:
    std::string id_;
};

class end_script_command : public entity_command_callable {
public:
    void execute(level& lvl, entity& /*ob*/) const override { lvl.end_movement_script(); }
};

// A function of no arguments whose value is a new command of type C made from the flag.
template <typename C>
class command_function : public object_function {
public:
    // The two zeros are the least and the greatest number of arguments the function takes.
    command_function(const char* name, const args_list& args) : object_function(name, args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        // Evaluating the formula only makes the command. Its effect comes when the command's own
        // execute() is called with a level and an object, so a command can be stored first and run
        // later. C needs a constructor without arguments.
        return variant(new C);
    }
};

// The one template flag picks the function's name and is also passed to the command, so the two
// cannot disagree: true is save_game with a file written, false is checkpoint_game without one.
template <bool Save>
class save_function : public object_function {
public:
    explicit save_function(const args_list& args)
        : object_function(Save ? "save_game" : "checkpoint_game", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new save_game_command(Save));
    }
};

// Each of these structs ties a name to a command type and leaves a constructor that takes the
// argument list alone, as the other functions registered below have.
struct load_game_function : command_function<load_game_command> {
    explicit load_game_function(const args_list& args) : command_function("load_game", args) {}
};
struct end_game_function : command_function<end_game_command> {
    explicit end_game_function(const args_list& args) : command_function("end_game", args) {}
};
struct end_script_function : command_function<end_script_command> {
    explicit end_script_function(const args_list& args) : command_function("end_script", args) {}
};

class can_load_game_function : public object_function {
public:
    explicit can_load_game_function(const args_list& args)
        : object_function("can_load_game", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        // Looks at the same path save_game_command writes to. It tests only that a file is there,
        // not that its content can be loaded.
        return variant(sys::file_exists(preferences::save_file_path()) ? 1 : 0);
    }
};

// A function of one text whose value is a new command of type C holding it.
template <typename C>
class text_command_function : public object_function {
public:
    text_command_function(const char* name, const args_list& args)
        : object_function(name, args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The text is evaluated here and stored in the command, so later changes to the variables
        // do not reach a command already made. A value that is not a string raises the type error
        // before any command exists.
        return variant(new C(string_arg(variables, 0)));
    }
};

struct achievement_function : text_command_function<achievement_command> {
    explicit achievement_function(const args_list& args)
        : text_command_function("achievement", args) {}
};
struct begin_script_function : text_command_function<begin_script_command> {
    explicit begin_script_function(const args_list& args)
        : text_command_function("begin_script", args) {}
};

class eval_function : public object_function {
public:
    explicit eval_function(const args_list& args) : object_function("eval", args, 1, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string text = string_arg(variables, 0);
        // The formula language's own functions only: no object function is reached this way.
        const game_logic::const_formula_ptr f =
            game_logic::formula::create_optional_formula(ksn::value(text));
        FATAL_CHECK(f, "INVALID FORMULA PASSED TO EVAL: " << text);
        if (!has_arg(1)) {
            // With one argument the formula sees an empty map, not the variables of the formula
            // that called eval(). Whatever it needs from there has to come in through the second
            // argument.
            const boost::intrusive_ptr<game_logic::map_formula_callable> empty(
                new game_logic::map_formula_callable);
            return f->execute(*empty);
        }
        // A context that is given must be an object: null is a type error here, not the same as
        // leaving the argument out. The local variant keeps the object referenced while the
        // formula runs.
        const variant context = arg(variables, 1);
        return f->execute(*context.as_callable());
    }
};

// Documents read once per name and schema; formulas may be compiled, and this folded, on level
// loader threads, hence the lock.
std::mutex documents_mutex;
// Callers hold documents_mutex for as long as they use the map or a reference into it. The map is
// allocated once and not deleted, so no destructor takes it away at exit from code that still uses
// it.
std::map<std::pair<std::string, std::string>, variant>& documents() {
    static std::map<std::pair<std::string, std::string>, variant>& cache =
        *new std::map<std::pair<std::string, std::string>, variant>;
    return cache;
}

// Formulas read documents of the game's data, nothing else: the name, once its links are
// followed, must lead to a regular file below "data/".
void check_document_in_data(const std::string& name) {
    std::error_code error;
    // The folder is found from the working directory and has its own links resolved, so that both
    // paths compared below are in the same resolved form.
    const std::filesystem::path data = std::filesystem::canonical("data", error);
    FATAL_CHECK(!error, "NO data/ FOLDER FOR THE DOCUMENT " << name);
    // Parts at the end of the path that do not exist are accepted by weakly_canonical(), so the
    // name of a missing file passes this step.
    const std::filesystem::path target = std::filesystem::weakly_canonical(name, error);
    FATAL_CHECK(!error, "DOCUMENT NAME CANNOT BE RESOLVED " << name << ": " << error.message());
    // The closing slash makes the prefix end at a folder boundary. With the folder at /game/data
    // the prefix is /game/data/, which admits /game/data/a.cfg but neither /game/database/a.cfg
    // nor /game/data itself.
    const std::string inside = data.string() + "/";
    FATAL_CHECK(target.string().compare(0, inside.size(), inside) == 0,
                "DOCUMENT NAME LEADS OUTSIDE data/ " << name);
    // A missing file passes here too and is left to the parser; a folder or a device that exists
    // under the name does not.
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    FATAL_CHECK(!std::filesystem::exists(status) || std::filesystem::is_regular_file(status),
                "DOCUMENT NAME IS NOT A REGULAR FILE " << name);
}

class get_document_function : public object_function {
public:
    explicit get_document_function(const args_list& args)
        : object_function("get_document", args, 1, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string name = string_arg(variables, 0);
        const std::string schema_name = string_arg(variables, 1, std::string());
        // Held through the parsing as well, so two threads asking for the same document cannot
        // both read it. The mutex is not recursive: nothing called below may evaluate
        // get_document() on the same thread.
        const std::lock_guard<std::mutex> lock(documents_mutex);
        // A pair not seen before gets a null entry, and null marks it as still to be read. The
        // reference stays valid while the map grows, since std::map does not move its elements.
        variant& entry = documents()[std::make_pair(name, schema_name)];
        if (!entry.is_null()) return entry;
        // The tests of the text come before the file system is touched, and the one for emptiness
        // comes first because name[0] needs a character. Adjacent periods are refused anywhere, so
        // data/a..cfg fails just as data/../a.cfg does.
        FATAL_CHECK(!name.empty(), "DOCUMENT NAME GIVEN TO get_document() IS EMPTY");
        FATAL_CHECK(name[0] != '/', "DOCUMENT NAME BEGINS WITH / " << name);
        FATAL_CHECK(name.find("..") == std::string::npos,
                    "DOCUMENT NAME CONTAINS ADJACENT PERIODS " << name);
        // Stays null when no schema is named, and the parser is then given null. A schema that is
        // named but not found stops the call before the file is opened.
        const ksn::schema* schema = nullptr;
        if (!schema_name.empty()) {
            schema = ksn::schema::get(schema_name);
            FATAL_CHECK(schema, "COULD NOT FIND SCHEMA: " << schema_name);
        }
        check_document_in_data(name);
        const ksn::node_ptr root = ksn::parse_ksn_from_file(name, schema, true);
        entry = variant(new ksn::node_callable(root));
        return entry;
    }
};

// The registrations run while this file's static objects are initialised. The constant exists to
// give the lambda a place to run from.
const int registered = [] {
    register_object_function<save_function<false>>("checkpoint_game",
                                            "checkpoint_game(): saves a checkpoint of the game");
    register_object_function<save_function<true>>("save_game", "save_game(): saves the current game state");
    register_object_function<load_game_function>("load_game", "load_game(): loads the saved game");
    register_object_function<can_load_game_function>(
        "can_load_game",
        "can_load_game(): returns true if there is a saved game available to load");
    register_object_function<end_game_function>("end_game", "end_game(): exits the game");
    register_object_function<achievement_function>(
        "achievement", "achievement(id): unlocks the achievement with the given id");
    register_object_function<begin_script_function>(
        "begin_script", "begin_script(string id): begins the script with the given ID.");
    register_object_function<end_script_function>(
        "end_script", "end_script(): ends the most recent script to have begun.");
    register_object_function<eval_function>(
        "eval",
        "eval(string formula, [obj context]): evaluate the given formula in the given context");
    return register_object_function<get_document_function>(
        "get_document",
        "get_document(string doc, [string schema]): return reference to the given KSN document, "
        "optionally using the given schema");
}();

}  // namespace
