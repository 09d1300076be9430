// The built-ins that make, place, remove and find objects and steer one: spawn, spawn_player and
// object, add_object and remove_object, get_object, die, animation, facing, set_var, teleport,
// schedule, execute, fire_event, swallow_event, group_size, set_group, time and
// move_to_standing.
#include <climits>
#include <ctime>
#include <string>

#include "formula/formula_callable.hpp"
#include "formula/formula_optimizer.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/function_arguments.hpp"
#include "objects/collision_utils.hpp"
#include "objects/command_callable.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"
#include "objects/playable_custom_object.hpp"

namespace {

// Spawns and adds of formulas stop at this many characters in a level, so that a handler
// spawning every cycle cannot grow the level without end.
const std::size_t max_formula_level_characters = 100000;

// Compares addresses, so two objects of the same type and label count as different ones. The walk
// covers the whole character list, so its cost grows with the level.
bool in_level(const level& lvl, const entity& e) {
    for (const level_entity_ptr& c : lvl.get_chars()) {
        if (c.get() == &e) return true;
    }
    return false;
}

// Whether the level may take one more character from a formula; reported when not.
bool room_for_one_more(const level& lvl, const char* function, const std::string& type) {
    // The limit is the greatest size a formula may bring the level to: at 99999 characters one
    // more is let in, at 100000 it is refused. Nothing is blocked here, so a caller has to stop by
    // itself when the answer is false.
    if (lvl.get_chars().size() < max_formula_level_characters) return true;
    diagnostics::out() << "ERROR: " << function << "('" << type << "') IN LEVEL " << lvl.id()
                       << ", WHICH HOLDS " << lvl.get_chars().size()
                       << " CHARACTERS, THE MOST FORMULAS MAY ADD ("
                       << max_formula_level_characters << "); IT IS NOT ADDED\n";
    return false;
}

// An object of the type whose current frame has its centre at (x, y); null after a report when
// the position lies out of range.
custom_object_ptr object_at_midpoint(const char* function, const std::string& type, int x, int y,
                                     bool face_right, bool playable) {
    // The constructors stand inside the try along with the two conversions, so a position refused
    // at any of these steps ends in the same report and a null pointer.
    try {
        // The object is first made with the midpoint as its position, because the size of its
        // frame is known only once it exists. The steps below then move it left and up by half the
        // frame.
        custom_object_ptr ob(new custom_object(type, x, y, face_right));
        // The playable object is a copy that replaces the first one. The switch comes before the
        // frame is read and the position set, so that those steps work on the object that is
        // returned.
        if (playable) ob = custom_object_ptr(new playable_custom_object(*ob));
        const frame& f = ob->current_frame();
        // With x at 100 and a frame 33 wide, 33 / 2 is 16 and the object's x becomes 84. The
        // subtraction is done in long long, so a position near the lowest int does not overflow
        // before centipixels() receives it.
        ob->set_centi_x(entity::centipixels(static_cast<long long>(ob->x()) - f.width() / 2,
                                            "the midpoint x"));
        ob->set_centi_y(entity::centipixels(static_cast<long long>(ob->y()) - f.height() / 2,
                                            "the midpoint y"));
        // Called once both coordinates are final, so that the solid rectangle matches the place
        // where the object ends up.
        ob->calculate_solid_rect();
        return ob;
    } catch (const entity::position_error& e) {
        diagnostics::out() << "ERROR: " << function << "('" << type << "', " << x << ", " << y
                           << "): " << e.what() << "; NO OBJECT IS MADE\n";
        return custom_object_ptr();
    }
}

// Holds only the description of the child and makes the object when it runs, so running one
// command twice gives two children. The order inside execute() is fixed: room, creation,
// placement, adding, commands, the two events and a last collision test.
class spawn_command : public entity_command_callable {
public:
    spawn_command(const std::string& type, int x, int y, const variant& commands, bool face_right,
                  bool playable)
        : type_(type), x_(x), y_(y), commands_(commands), face_right_(face_right),
          playable_(playable) {}

    void execute(level& lvl, entity& ob) const override {
        const char* function = playable_ ? "spawn_player" : "spawn";
        // Tested before the object is made, so a full level costs no construction and leaves
        // nothing to undo.
        if (!room_for_one_more(lvl, function, type_)) return;
        const custom_object_ptr child =
            object_at_midpoint(function, type_, x_, y_, face_right_, playable_);
        // Placement may shift the child away from the requested midpoint. If there is no child or
        // no free place, the command ends here: the child was never in the level, its commands do
        // not run and neither event is sent.
        if (!child || !place_entity_in_level_with_large_displacement(lvl, *child)) return;
        lvl.add_character(child);
        // The commands run with the child already in the level and before either event, so the
        // child's spawned handler finds what they have set, such as a variable given through
        // set_var(). When the fifth argument was left out this is a null value.
        child->execute_command(commands_);

        const game_logic::map_formula_callable_ptr spawned(new game_logic::map_formula_callable);
        // Both handlers receive this same map, so parent and child can each reach the other. The
        // parent's child_spawned handler runs first, and what it does to the child is in place
        // when the child's own handler starts.
        spawned->add("spawner", variant(&ob));
        spawned->add("child", variant(child.get()));
        ob.handle_event("child_spawned", spawned.get());
        child->handle_event("spawned", spawned.get());
        // The commands and the handlers may have moved the child or changed its shape since it was
        // placed, so the test is made again. A child that overlaps something now is taken out,
        // although both events have already been sent.
        if (entity_collides(lvl, *child, MOVE_NONE)) lvl.remove_character(child);
    }

private:
    std::string type_;
    int x_, y_;
    variant commands_;
    bool face_right_;
    bool playable_;
};

// The flag picks the name and is handed to the command, where it decides between a plain and a
// playable object. Everything else is common to the two functions.
template <bool Playable>
class spawn_function : public object_function {
public:
    explicit spawn_function(const args_list& args)
        : object_function(Playable ? "spawn_player" : "spawn", args, 4, 5) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string type = string_arg(variables, 0);
        const int x = integer_arg(variables, 1);
        const int y = integer_arg(variables, 2);
        // Only the sign counts: 1 faces right, while 0 and -1 both face left.
        const bool face_right = integer_arg(variables, 3) > 0;
        const variant commands = has_arg(4) ? arg(variables, 4) : variant();
        return variant(new spawn_command(type, x, y, commands, face_right, Playable));
    }
};

// Makes the object while the formula is being evaluated and returns it outside any level, where
// spawn returns a command. Neither the limit on characters nor the search for a free place applies
// until the object is added to a level.
class object_function_ : public object_function {
public:
    explicit object_function_(const args_list& args) : object_function("object", args, 4, 5) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // With constant arguments, as in object('a', 0, 0, 1), the optimizer could otherwise
        // evaluate the call once and put the result in its place. Each evaluation would then give
        // the same object instead of a new one.
        game_logic::fail_if_static_evaluation();
        const std::string type = string_arg(variables, 0);
        const int x = integer_arg(variables, 1);
        const int y = integer_arg(variables, 2);
        const bool face_right = integer_arg(variables, 3) > 0;
        const custom_object_ptr ob = object_at_midpoint("object", type, x, y, face_right, false);
        // The reason has been reported by then, and the formula goes on with null as the value of
        // the call.
        if (!ob) return variant();
        if (has_arg(4)) {
            const variant properties = arg(variables, 4);
            // The properties are set after the object has been centred, one at a time in the order
            // get_keys() gives. They go through set_value(), so setting one may change what the
            // next one finds. A key that is not a string is a type error.
            const variant keys = properties.get_keys();
            for (std::size_t i = 0; i < keys.num_elements(); ++i)
                ob->set_value(keys[i].as_string(), properties[keys[i]]);
        }
        // The variant is made while ob still holds the object, so the object has a second holder
        // before ob goes out of scope and is not released.
        return variant(ob.get());
    }
};

// Puts an object that already exists into the level, such as one made by object() or taken out by
// remove_object(). It holds a reference, so the object stays alive between the evaluation and the
// run.
class add_object_command : public entity_command_callable {
public:
    explicit add_object_command(const entity_ptr& e) : e_(e) {}

    void execute(level& lvl, entity& ob) const override {
        // Added twice it would be processed and written twice.
        if (in_level(lvl, *e_)) return;
        // Without room no placement is tried, and the command goes on to the failure events below.
        // A handler therefore gets the same event for a full level as for a spot with no free
        // place.
        const bool room = room_for_one_more(lvl, "add_object", e_->debug_description());
        if (room && place_entity_in_level(lvl, *e_)) {
            lvl.add_character(e_);
            return;
        }
        collision_info info;
        entity_collides(level::current(), *e_, MOVE_NONE, &info);
        const game_logic::map_formula_callable_ptr failed(new game_logic::map_formula_callable);
        // This value is null when the collision test names no entity, so a handler has to allow
        // for that.
        failed->add("collide_with", variant(info.collide_with.get()));
        // The object hears of the failure before the caller does, and at this point the map does
        // not hold the object key yet.
        e_->handle_event(OBJECT_EVENT_ADD_OBJECT_FAIL, failed.get());
        // The handler just run may have destroyed the object. The caller then gets no event, as it
        // would be handed an object that is already gone.
        if (e_->destroyed()) return;
        failed->add("object", variant(e_.get()));
        ob.handle_event(OBJECT_EVENT_ADD_OBJECT_FAIL, failed.get());
    }

private:
    entity_ptr e_;
};

class add_object_function : public object_function {
public:
    explicit add_object_function(const args_list& args)
        : object_function("add_object", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // A null pointer comes back for null and for values that are not entities, so a wrong
        // argument leads to a report and a null result here, not to the type error that
        // entity_arg() would raise.
        entity* e = arg(variables, 0).try_convert<entity>();
        if (!e) {
            diagnostics::out() << "OBJECT NOT VALID!\n";
            return variant();
        }
        return variant(new add_object_command(entity_ptr(e)));
    }
};

// The reference held here keeps the object alive through the removal, even when the level was its
// only other holder. It can be released once the command goes too.
class remove_object_command : public entity_command_callable {
public:
    explicit remove_object_command(const entity_ptr& e) : e_(e) {}
    void execute(level& lvl, entity& /*ob*/) const override { lvl.remove_character(e_); }

private:
    entity_ptr e_;
};

class remove_object_function : public object_function {
public:
    explicit remove_object_function(const args_list& args)
        : object_function("remove_object", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        entity* e = arg(variables, 0).try_convert<entity>();
        // Says nothing, unlike add_object. In remove_object(get_object(lvl, 'door')) a label that
        // is not found gives null, and that null simply becomes the result.
        if (!e) return variant();
        return variant(new remove_object_command(entity_ptr(e)));
    }
};

class get_object_function : public object_function {
public:
    explicit get_object_function(const args_list& args)
        : object_function("get_object", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const level* lvl = arg(variables, 0).try_convert<level>();
        // A value that is not a level gives null at once, and the label argument is not even
        // evaluated.
        if (!lvl) return variant();
        const level_entity_ptr e = lvl->get_entity_by_label(string_arg(variables, 1));
        // The level hands back its own, more general pointer type, and entity::of() leads from it
        // to the entity that formulas work with. A label with no match gives null, so callers have
        // to test the result.
        return e ? variant(&entity::of(*e)) : variant();
    }
};

// Acts on the object that runs the command, which need not be the one whose formula made it:
// execute(other, die()) makes other die.
class die_command : public custom_object_command_callable {
public:
    void execute(level& /*lvl*/, custom_object& ob) const override { ob.die(); }
};

class die_function : public object_function {
public:
    explicit die_function(const args_list& args) : object_function("die", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new die_command);
    }
};

// The name is not looked up until the command runs, because only then is it known which object,
// and so which set of animations, it applies to.
class animation_command : public custom_object_command_callable {
public:
    explicit animation_command(const std::string& id) : id_(id) {}
    void execute(level& /*lvl*/, custom_object& ob) const override { ob.set_frame(id_); }

private:
    std::string id_;
};

class animation_function : public object_function {
public:
    explicit animation_function(const args_list& args)
        : object_function("animation", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new animation_command(string_arg(variables, 0)));
    }
};

class facing_command : public custom_object_command_callable {
public:
    explicit facing_command(int facing) : facing_(facing) {}
    void execute(level& /*lvl*/, custom_object& ob) const override {
        // The same rule as in spawn: above zero is right, zero and below are left.
        ob.set_face_right(facing_ > 0);
    }

private:
    int facing_;
};

class facing_function : public object_function {
public:
    explicit facing_function(const args_list& args) : object_function("facing", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new facing_command(integer_arg(variables, 0)));
    }
};

// The value is worked out when the command is made, not when it runs. With n at 4, a stored
// set_var('n', vars.n + 1) holds 5, and running it twice sets 5 both times.
class set_var_command : public custom_object_command_callable {
public:
    set_var_command(const std::string& name, const variant& value) : name_(name), value_(value) {}
    void execute(level& /*lvl*/, custom_object& ob) const override {
        ob.vars()->set_value(name_, value_);
    }

private:
    std::string name_;
    variant value_;
};

class set_var_function : public object_function {
public:
    explicit set_var_function(const args_list& args) : object_function("set_var", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string name = string_arg(variables, 0);
        return variant(new set_var_command(name, arg(variables, 1)));
    }
};

// The player goes, whichever object runs it.
class teleport_command : public entity_command_callable {
public:
    // An empty destination means the level the player is in. An empty label or transition means
    // that none was asked for.
    teleport_command(const std::string& dest, const std::string& label,
                     const std::string& transition)
        : dest_(dest), label_(label), transition_(transition) {}

    void execute(level& lvl, entity& /*ob*/) const override {
        // Refused as a level file naming it is: the level loader would not open it either.
        const std::string problem = dest_.empty() ? std::string() : level_name_problem(dest_);
        // The empty name has skipped the check above and goes on. A refused name is reported and
        // the command ends before a portal exists, so the player stays and the running level is
        // not disturbed.
        if (!problem.empty()) {
            diagnostics::out() << "ERROR: teleport('" << dest_ << "') NAMES THE LEVEL '" << dest_
                               << "', WHICH IS REFUSED: " << problem << "; NOTHING IS DONE\n";
            return;
        }
        level::portal p;
        // The area is empty because the player does not have to touch this portal: the level is
        // made to enter it at the end of the function.
        p.area = rect(0, 0, 0, 0);
        p.level_dest = dest_;
        p.dest_label = label_;
        p.dest_starting_pos = true;
        p.automatic = true;
        p.transition = transition_;
        lvl.force_enter_portal(p);
    }

private:
    std::string dest_, label_, transition_;
};

class teleport_function : public object_function {
public:
    explicit teleport_function(const args_list& args) : object_function("teleport", args, 1, 3) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string label = string_arg(variables, 1, "");
        const std::string transition = string_arg(variables, 2, "");
        // Null is kept apart from the other values because it stands for the current level and is
        // not a string. It becomes an empty name, and anything else goes through
        // string_argument(), where a number, for example, is a type error.
        const variant dest = arg(variables, 0);
        return variant(
            new teleport_command(dest.is_null() ? std::string() : string_argument(dest), label,
                                 transition));
    }
};

// The cycles are counted from the moment the command runs, not from when the formula made it. A
// command stored for a while before it runs still waits the full count.
class schedule_command : public entity_command_callable {
public:
    schedule_command(int cycles, const variant& commands) : cycles_(cycles), commands_(commands) {}
    void execute(level& lvl, entity& ob) const override {
        // A count far ahead never comes due rather than wrapping around into the past.
        const long long due = static_cast<long long>(lvl.cycle()) + cycles_;
        // The sum is formed in long long and cut to the greatest int. At cycle 1000 a count of
        // 2147483647 gives 2147484647, which is stored as 2147483647; the same sum wrapped to an
        // int would be negative and so lie in the past.
        ob.add_scheduled_command(int(due > INT_MAX ? INT_MAX : due), commands_);
    }

private:
    int cycles_;
    variant commands_;
};

class schedule_function : public object_function {
public:
    explicit schedule_function(const args_list& args) : object_function("schedule", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const int cycles = integer_arg(variables, 0);
        return variant(new schedule_command(cycles, arg(variables, 1)));
    }
};

// Passes the commands on to the target and ignores the object that runs this one. The target
// cannot be null, since entity_arg() has raised the type error before the command is made.
class execute_on_command : public entity_command_callable {
public:
    execute_on_command(const entity_ptr& target, const variant& commands)
        : target_(target), commands_(commands) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        target_->execute_command(commands_);
    }

private:
    entity_ptr target_;
    variant commands_;
};

class execute_function : public object_function {
public:
    explicit execute_function(const args_list& args) : object_function("execute", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // Read first and held by a counted pointer, so a bad target is reported before the
        // commands are evaluated, and a good one stays alive until the command is dropped.
        const entity_ptr target = entity_arg(variables, 0);
        return variant(new execute_on_command(target, arg(variables, 1)));
    }
};

// A null target stands for the object that runs the command, and a null argument for an event sent
// without one. Both pointers are counted, so what they refer to lasts at least until the event has
// been handled.
class fire_event_command : public entity_command_callable {
public:
    fire_event_command(const entity_ptr& target, const std::string& event,
                       const game_logic::const_formula_callable_ptr& argument)
        : target_(target), event_(event), argument_(argument) {}
    void execute(level& /*lvl*/, entity& ob) const override {
        (target_ ? *target_ : ob).handle_event(event_, argument_.get());
    }

private:
    entity_ptr target_;
    std::string event_;
    game_logic::const_formula_callable_ptr argument_;
};

class fire_event_function : public object_function {
public:
    explicit fire_event_function(const args_list& args)
        : object_function("fire_event", args, 1, 3) {}

private:
    // Anything but an object, null included, is the type error.
    static game_logic::const_formula_callable_ptr callable(const variant& v) {
        return game_logic::const_formula_callable_ptr(v.as_callable());
    }

    variant execute(const game_logic::formula_callable& variables) const override {
        // Evaluated once and kept, because its kind decides what the call means. Evaluating it
        // again in each branch could repeat side effects or give a different value.
        const variant first = arg(variables, 0);
        entity_ptr target;
        std::string event;
        game_logic::const_formula_callable_ptr argument;
        if (args().size() == 1) {
            // The short form: the event goes to the object that runs the command and carries no
            // argument.
            event = string_argument(first);
        } else if (args().size() == 2) {
            // A target that is null makes the whole call null instead of raising an error, and the
            // remaining arguments are not evaluated. A formula can thus fire at an object that may
            // not exist without testing for it first.
            if (first.is_null()) return variant();
            // Two arguments can mean two things, and the first value settles which. In
            // fire_event('hit', info) a string comes first, so info is the event's argument; in
            // fire_event(other, 'hit') an object comes first, so it is the target.
            if (first.is_string()) {
                event = first.as_string();
                argument = callable(arg(variables, 1));
            } else {
                target = entity_argument(first);
                event = string_arg(variables, 1);
            }
        } else {
            if (first.is_null()) return variant();
            // With three arguments the order is fixed as target, event and argument, so a string
            // in first place is not taken as the event name here.
            target = entity_argument(first);
            event = string_arg(variables, 1);
            argument = callable(arg(variables, 2));
        }
        return variant(new fire_event_command(target, event, argument));
    }
};

class swallow_event_function : public object_function {
public:
    explicit swallow_event_function(const args_list& args)
        : object_function("swallow_event", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new swallow_object_command_callable);
    }
};

class group_size_function : public object_function {
public:
    explicit group_size_function(const args_list& args)
        : object_function("group_size", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // Null or an object that is not a level is a type error here, whereas get_object() answers
        // the same values with null.
        const level_ptr lvl = level_arg(variables, 0);
        return variant(lvl->group_size(integer_arg(variables, 1)));
    }
};

class set_group_command : public entity_command_callable {
public:
    explicit set_group_command(int group) : group_(group) {}
    void execute(level& lvl, entity& ob) const override {
        // The level's group calls take a counted pointer. This one is made from the plain
        // reference and only adds a holder for the length of the call.
        const entity_ptr self(&ob);
        // A negative number, which includes the -1 of a call without an argument, asks for a group
        // of one's own. An object in no group gets a newly made one; an object that is already in
        // a group stays in it.
        if (group_ < 0) {
            if (ob.group() < 0) lvl.set_character_group(self, lvl.add_group());
            return;
        }
        // The level holds only the groups it made; the object stays where it is.
        if (group_ >= lvl.num_groups()) {
            diagnostics::out() << "ERROR: set_group(" << group_ << ") IN LEVEL " << lvl.id()
                               << ", WHICH HAS " << lvl.num_groups()
                               << " GROUPS; THE OBJECT STAYS IN ITS GROUP\n";
            return;
        }
        // Reached only with a number from 0 up to one less than the count of groups. In a level
        // with 3 groups, 0 to 2 arrive here and 3 has been refused above.
        lvl.set_character_group(self, group_);
    }

private:
    int group_;
};

class set_group_function : public object_function {
public:
    explicit set_group_function(const args_list& args)
        : object_function("set_group", args, 0, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The -1 given for an absent argument selects the branch for negative numbers in the
        // command, so set_group() and set_group(-1) do the same.
        return variant(new set_group_command(integer_arg(variables, 0, -1)));
    }
};

class time_function : public object_function {
public:
    explicit time_function(const args_list& args) : object_function("time", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        // Drawing a number keeps the constant folder from folding the call.
        rng::generate();
        return variant(static_cast<int>(std::time(nullptr)));
    }
};

// The level is known only when the command runs, so the move waits until then; the object finds
// its own place in it.
class move_to_standing_command : public entity_command_callable {
public:
    void execute(level& lvl, entity& ob) const override { ob.move_to_standing(lvl); }
};

class move_to_standing_function : public object_function {
public:
    explicit move_to_standing_function(const args_list& args)
        : object_function("move_to_standing", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new move_to_standing_command);
    }
};

// Each of these constants registers one function, with its help text, while the file's static
// objects are initialised. The call is what matters, and the constants are not read again here. A
// new built-in needs its class above and one more entry of this kind.
const int time_registered = register_object_function<time_function>(
    "time", "time() -> timestamp: returns the current real time");
const int move_to_standing_registered = register_object_function<move_to_standing_function>(
    "move_to_standing",
    "move_to_standing(): tries to move the object downwards if it's in the air, or upwards if "
    "it's in solid space, until it's standing on solid ground.");
const int execute_registered = register_object_function<execute_function>(
    "execute",
    "execute(object context, command cmd): this function will execute the command or list of "
    "commands given by cmd on the object given by context. For instance, animation('foo') will "
    "set the current object to animation 'foo'. execute(obj, animation('foo')) can be used to set "
    "the object given by obj to the animation 'foo'.");
const int spawn_registered = register_object_function<spawn_function<false>>(
    "spawn",
    "spawn(string type_id, int midpoint_x, int midpoint_y, int facing, (optional) list of "
    "commands cmd): will create a new object of type given by type_id with the given midpoint "
    "and facing. Immediately after creation the object will have any commands given by cmd "
    "executed on it. The child object will have the spawned event sent to it, and the parent "
    "object will have the child_spawned event sent to it.");
const int spawn_player_registered = register_object_function<spawn_function<true>>(
    "spawn_player",
    "spawn_player(string type_id, int midpoint_x, int midpoint_y, int facing, (optional) list of "
    "commands cmd): identical to spawn except that the new object is playable.");
const int object_registered = register_object_function<object_function_>(
    "object",
    "object(string type_id, int midpoint_x, int midpoint_y, int facing, (optional) map "
    "properties) -> object: constructs and returns a new object. Note that the difference "
    "between this and spawn is that spawn returns a command to actually place the object in the "
    "level. object only creates the object and returns it. It may be stored for later use.");
const int animation_registered = register_object_function<animation_function>(
    "animation",
    "animation(string id): changes the current object's animation to the given animation. "
    "time_in_animation is reset to 0.");
const int die_registered = register_object_function<die_function>(
    "die",
    "die(): causes the current object to die. The object will receive the on_die signal and may "
    "even use it to resurrect itself. Use remove_object() to remove an object from play without "
    "it receiving on_die.");
const int facing_registered = register_object_function<facing_function>(
    "facing",
    "facing(int new_facing): changes the current object's facing according to the value of "
    "new_facing (1 for right, otherwise left).");
const int set_var_registered = register_object_function<set_var_function>(
    "set_var",
    "set_var(string varname, variant value): sets the variable named varname within the current "
    "object. Note that you should generally use set(vars.blah, x) rather than set_var('blah', "
    "x). The only exception is if you want to create the command and save it for later "
    "execution on an object you don't yet have access to -- most useful with the spawn() "
    "function.");
const int group_size_registered = register_object_function<group_size_function>(
    "group_size",
    "group_size(level, int group_id) -> int: gives the number of objects in the object group "
    "given by group_id");
const int set_group_registered = register_object_function<set_group_function>(
    "set_group",
    "set_group((optional)int group_id): sets the current object to have the given group id, or "
    "to be in no group if group_id is not given");
const int fire_event_registered = register_object_function<fire_event_function>(
    "fire_event",
    "fire_event((optional) object target, string id, (optional)callable arg): fires the event "
    "with the given id. Targets the current object by default, or target if given. Sends arg as "
    "the event argument if given");
const int get_object_registered = register_object_function<get_object_function>(
    "get_object",
    "get_object(level, string label) -> object: returns the object that is present in the given "
    "level that has the given label");
const int add_object_registered = register_object_function<add_object_function>(
    "add_object",
    "add_object(object): inserts the given object into the level. The object should not "
    "currently be persent in the level. The position of the object is tweaked to make sure there "
    "are no solid overlaps, however if it is not possible to reasonably place the object without "
    "a solid overlap, then the object will not be placed and the object and caller will both "
    "receive the event add_object_fail.");
const int remove_object_registered = register_object_function<remove_object_function>(
    "remove_object",
    "remove_object(object): removes the given object from the level. If there are no references "
    "to the object stored, then the object will immediately be destroyed. However it is possible "
    "to keep a reference to the object and even insert it back into the level later using "
    "add_object()");
const int teleport_registered = register_object_function<teleport_function>(
    "teleport",
    "teleport(string dest_level, (optional)string dest_label, (optional)string transition): "
    "teleports the player to a new level. The level is given by dest_level, with null() for the "
    "current level. If dest_label is given then the player will be teleported to the object in "
    "the destination level with that label. If transition is given, it names are type of "
    "transition (such as 'flip' or 'fade') which indicates the kind of visual effect to use for "
    "the transition.");
const int schedule_registered = register_object_function<schedule_function>(
    "schedule",
    "schedule(int cycles_in_future, list of commands): schedules the given list of commands to "
    "be run on the current object the given number of cycles in the future. Note that the "
    "object must be valid (not destroyed) and still present in the level for the commands to be "
    "run.");
const int swallow_event_registered = register_object_function<swallow_event_function>(
    "swallow_event",
    "swallow_event(): when used in an instance-specific event handler, this causes the event to "
    "be swallowed and not passed to the object's main event handler.");

}  // namespace
