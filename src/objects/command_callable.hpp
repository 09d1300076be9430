// Command objects: what object functions return instead of changing the game while a formula is
// evaluated. A command holds the values of its arguments and does its work when the object that
// ran the formula executes the result; executing never changes it, so one command may run many
// times and on several objects. Main thread only.
#pragma once

#include "formula/formula_callable.hpp"
#include "formula/variant.hpp"

class level;
class entity;
class custom_object;

// Formulas see no keys on a command; it cannot be set or written out.
class command_callable : public game_logic::formula_callable {
public:
    command_callable() : game_logic::formula_callable(true) {}
    variant get_value(const std::string& /*key*/) const override { return variant(); }
};

// A command any object can run.
class entity_command_callable : public command_callable {
public:
    virtual void execute(level& lvl, entity& ob) const = 0;
};

// A command only a custom object runs; other objects ignore it.
class custom_object_command_callable : public command_callable {
public:
    virtual void execute(level& lvl, custom_object& ob) const = 0;
};

// The mark of a swallowed event: the type's handler does not run after the instance's.
class swallow_object_command_callable : public command_callable {};

// Command lists nested deeper than this are refused, so that a value wrapped in itself cycle after
// cycle cannot run the machine stack out.
const int max_command_nesting = 1000;

// Runs a handler's value on ob: null does nothing; a list runs every element in order, nested
// lists included; a custom object command runs on custom (ob itself as a custom object, or null
// when ob is none), then an entity command on ob, with the current level; a swallow mark runs
// nothing; any other value is ignored. False when the value or any element swallowed.
bool execute_command_value(const variant& cmd, entity& ob, custom_object* custom);
