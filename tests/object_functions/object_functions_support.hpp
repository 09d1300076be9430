// Custom objects of types written by the tests, in a level made current for them, whose formulas
// are compiled with the object-functions table: a formula's value read directly, or the formula
// run as a handler of the object, whose value the object executes as a handler's.
#pragma once

#include <string>

#include "formula/formula.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/custom_object_support.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

class object_functions_fixture : public custom_object_support::objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        objects_hooks hooks = get_objects_hooks();
        hooks.object_functions = &get_custom_object_functions_symbol_table;
        set_objects_hooks(hooks);
    }

    // Compiled as object handlers are, against the property table.
    static game_logic::const_formula_ptr compile(const std::string& text) {
        return game_logic::const_formula_ptr(new game_logic::formula(
            ksn::value(text), get_custom_object_functions_symbol_table(),
            &custom_object_callable::instance()));
    }
    static variant value(custom_object& ob, const std::string& text) {
        return compile(text)->execute(ob);
    }
    // The object's own handler of the event "test", fired.
    static void run(custom_object& ob, const std::string& text) {
        const int id = get_object_event_id("test");
        ob.set_event_handler(id, compile(text));
        ob.handle_event(id);
    }
};
