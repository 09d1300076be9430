// Custom objects of types written by the tests, in a level made current for them, with handlers
// that call a few commands of the tests' own: note(text) records "type:text", swallow(), fire(name)
// fires an event on the object, put(key, value) sets a property or variable, fail() throws.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formula/formula_function.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/graphical_font.hpp"
#include "level/level.hpp"
#include "objects/command_callable.hpp"
#include "objects/custom_object.hpp"
#include "objects/objects_hooks.hpp"
#include "type_test_support.hpp"

namespace custom_object_support {

// What note() commands recorded, in order.
inline std::vector<std::string>& notes() {
    static std::vector<std::string> v;
    return v;
}

class note_command : public entity_command_callable {
public:
    explicit note_command(const std::string& text) : text_(text) {}
    void execute(level&, entity& ob) const override {
        notes().push_back(ob.debug_description() + ":" + text_);
    }

private:
    std::string text_;
};

class fire_command : public custom_object_command_callable {
public:
    explicit fire_command(const std::string& event) : event_(event) {}
    void execute(level&, custom_object& ob) const override { ob.handle_event(event_); }

private:
    std::string event_;
};

class put_command : public entity_command_callable {
public:
    put_command(const std::string& key, const variant& value) : key_(key), value_(value) {}
    void execute(level&, entity& ob) const override { ob.set_value(key_, value_); }

private:
    std::string key_;
    variant value_;
};

class fail_command : public entity_command_callable {
public:
    void execute(level&, entity&) const override { throw std::runtime_error("commanded failure"); }
};

class test_command_function : public game_logic::function_expression {
public:
    test_command_function(const std::string& name, const args_list& args, int n)
        : function_expression(name, args, n, n) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string& name = function_name();
        if (name == "note") return variant(new note_command(args()[0]->evaluate(variables).as_string()));
        if (name == "swallow") return variant(new swallow_object_command_callable);
        if (name == "fire") return variant(new fire_command(args()[0]->evaluate(variables).as_string()));
        if (name == "put") {
            return variant(new put_command(args()[0]->evaluate(variables).as_string(),
                                           args()[1]->evaluate(variables)));
        }
        return variant(new fail_command);
    }
};

class test_command_table : public game_logic::function_symbol_table {
public:
    game_logic::expression_ptr create_function(
        const std::string& name, const game_logic::function_expression::args_list& args,
        const game_logic::formula_callable_definition* def) const override {
        static const struct {
            const char* name;
            int args;
        } commands[] = {{"note", 1}, {"swallow", 0}, {"fire", 1}, {"put", 2}, {"fail", 0}};
        for (const auto& c : commands) {
            if (name == c.name) {
                return game_logic::expression_ptr(new test_command_function(name, args, c.args));
            }
        }
        return function_symbol_table::create_function(name, args, def);
    }
};

inline game_logic::function_symbol_table* test_commands() {
    static test_command_table table;
    return &table;
}

// A 32 x 48 frame whose solid is 20 wide and 40 high at (12, 0): a body over a funnel of legs
// whose feet are the middle of its bottom edge, at (22, 40) from the top-left.
inline std::string body_animation(const std::string& id = "stand", const std::string& more = "") {
    return "[animation]\nid=" + id + "\nrect=0,0,15,23\nsolid_area=6,0,15,19\n" + more +
           "[/animation]\n";
}

class objects_fixture : public type_files {
protected:
    void SetUp() override {
        saved_hooks_ = get_objects_hooks();
        objects_hooks hooks = saved_hooks_;
        hooks.object_functions = &test_commands;
        set_objects_hooks(hooks);
        type_files::SetUp();
        // The font texts are written in by default.
        graphical_font::init(ksn::parse_ksn_from_file(source_root() + "/data/fonts.cfg"));
        notes().clear();
        custom_object::events_handled = 0;
        lvl_.reset(new level("objects"));
        lvl_->set_boundaries(rect(0, 0, 1024, 640));
        lvl_->set_as_current_level();
    }
    void TearDown() override {
        lvl_.reset();
        type_files::TearDown();
        set_objects_hooks(saved_hooks_);
        notes().clear();
    }

    // A type of the body, with a body animation "stand" unless the body brings its own.
    void put_object(const std::string& id, const std::string& body = "",
                    bool add_animation = true) {
        put_type(id, "[object_type]\nid=" + id + "\n" + body +
                         (add_animation ? body_animation() : "") + "[/object_type]\n");
    }
    custom_object_ptr make(const std::string& type, int x = 0, int y = 0, bool right = true) {
        return custom_object_ptr(new custom_object(type, x, y, right));
    }
    // An object of the type added to the level.
    custom_object_ptr place(const std::string& type, int x, int y, bool right = true) {
        const custom_object_ptr o = make(type, x, y, right);
        lvl_->add_character(o);
        return o;
    }

    level_ptr lvl_;

private:
    objects_hooks saved_hooks_;
};

}  // namespace custom_object_support
