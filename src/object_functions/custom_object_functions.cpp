/*
 * Keeps two registries, help texts and creators by name, which static initialisers fill, and turns
 * a parsed call into an expression node by trying set and add, then the creators, then the base
 * table. Evaluating a set or add node only records the assignment in a command; the object changes
 * when that command is executed. Formula functions read from a node at start-up are compiled
 * against the same table and then added to it, so they must be loaded before any formula that
 * calls them is compiled.
 */
#include "object_functions/custom_object_functions.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_grammar.hpp"
#include "foundation/asserts.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "objects/command_callable.hpp"
#include "objects/entity.hpp"

namespace {

// Both are filled by static initialisers and only read once the program runs.
std::vector<std::string>& function_helpstrings() {
    // Built on the first call, so an initialiser in any file can register a text whatever order
    // the files are initialised in.
    static std::vector<std::string> texts;
    return texts;
}

// Never destroyed, so that the creators, which live for the whole run, stay reachable.
std::map<std::string, function_creator*>& function_creators() {
    static std::map<std::string, function_creator*>& creators =
        *new std::map<std::string, function_creator*>;
    return creators;
}

// The assignments. By slot: the key was a property of the definition the formula was compiled
// against. By key: a name, a member (vars.n: the object vars, the key n), or computed, with three
// arguments on a named object.
class set_by_slot_command : public entity_command_callable {
public:
    set_by_slot_command(int slot, const variant& value) : slot_(slot), value_(value) {}
    // A slot has a meaning only for objects laid out by the definition the formula was compiled
    // against; the command carries no name to check it by.
    void execute(level& /*lvl*/, entity& ob) const override { ob.set_value_by_slot(slot_, value_); }

    // Refilled by the function that made it, only while nobody else holds it.
    void refill(const variant& value) { value_ = value; }

protected:
    int slot_;
    variant value_;
};

// The sum is formed on execution, from the value the slot holds then. With 5 in the slot, add(x,
// 2) followed by add(x, 3) in one list gives 7 and then 10.
class add_by_slot_command : public set_by_slot_command {
public:
    using set_by_slot_command::set_by_slot_command;
    void execute(level& /*lvl*/, entity& ob) const override {
        ob.set_value_by_slot(slot_, ob.get_value_by_slot(slot_) + value_);
    }
};

class set_command : public entity_command_callable {
public:
    set_command(const variant& target, const std::string& attr, const variant& val)
        : target_(target), attr_(attr), val_(val) {}

    void execute(level& /*lvl*/, entity& ob) const override { receiver(ob).set_value(attr_, val_); }

protected:
    game_logic::formula_callable& receiver(entity& ob) const {
        // A null target, as the by-name path passes, means the executing object itself. The second
        // test covers a callable variant with a null pointer inside.
        if (target_.is_callable() && target_.as_callable()) {
            return const_cast<game_logic::formula_callable&>(*target_.as_callable());
        }
        return ob;
    }

    variant target_;
    std::string attr_;
    variant val_;
};

class add_command : public set_command {
public:
    using set_command::set_command;

    void execute(level& /*lvl*/, entity& ob) const override {
        game_logic::formula_callable& r = receiver(ob);
        r.set_value(attr_, r.query_value(attr_) + val_);
    }
};

// The constructor settles what it can at compile time: a known slot, else a known name. What
// remains, such as vars.n or a computed key, is worked out on each evaluation.
template <typename Command, typename SlotCommand>
class assignment_function : public game_logic::function_expression {
public:
    assignment_function(const std::string& name, const args_list& args,
                        const game_logic::formula_callable_definition* def)
        : function_expression(name, args, 2, 3) {
        // A call with three arguments leaves the key empty and the slot at -1, so execute goes on
        // to its last form.
        if (args.size() != 2) return;
        // The key may be quoted or bare: set('hp', 3) and set(hp, 3) both leave "hp" in key_.
        const variant literal = args[0]->literal_string();
        if (literal.is_string()) {
            key_ = literal.as_string();
        } else {
            args[0]->is_identifier(&key_);
        }
        if (key_.empty() || !def) return;
        slot_ = def->get_slot(key_);
        // Made here with a null value, so cmd_ is set whenever slot_ is not -1; execute uses it
        // without a test.
        if (slot_ != -1) cmd_.reset(new SlotCommand(slot_, variant()));
    }

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        if (slot_ != -1) {
            // Evaluated before the count is read, because in a recursive function the value may
            // reach this same node and hand its command out.
            const variant value = args()[1]->evaluate(variables);
            // A command handed out earlier and still held (in a list, a schedule) keeps its
            // value: the node makes itself a new one.
            if (cmd_->refcount() == 1) {
                cmd_->refill(value);
            } else {
                cmd_.reset(new SlotCommand(slot_, value));
            }
            return variant(cmd_.get());
        }
        if (!key_.empty()) {
            return variant(new Command(variant(), key_, args()[1]->evaluate(variables)));
        }
        if (args().size() == 2) {
            // Not a member reference: the general form evaluates the arguments again.
            try {
                std::string member;
                const variant target = args()[0]->evaluate_with_member(variables, member);
                return variant(new Command(target, member, args()[1]->evaluate(variables)));
            } catch (const game_logic::formula_error&) {
            }
        }
        // Counting from the end serves both forms: with two arguments the key is argument 0 and
        // the value 1; with three they are 1 and 2, after the target.
        variant target;
        if (args().size() == 3) target = args()[0]->evaluate(variables);
        const variant key = args()[args().size() - 2]->evaluate(variables);
        const variant value = args().back()->evaluate(variables);
        return variant(new Command(target, key.as_string(), value));
    }

    std::string key_;
    int slot_ = -1;
    // The one by-slot command the node refills; main thread only.
    mutable boost::intrusive_ptr<SlotCommand> cmd_;
};

typedef assignment_function<set_command, set_by_slot_command> set_function;
typedef assignment_function<add_command, add_by_slot_command> add_function;

}  // namespace

int register_function_helpstring(const std::string& text) {
    function_helpstrings().push_back(text);
    return static_cast<int>(function_helpstrings().size());
}

int register_function_creator(const std::string& name, function_creator* creator) {
    // A repeated name replaces the pointer, leaves the count as it was and does not delete the
    // earlier creator.
    function_creators()[name] = creator;
    return static_cast<int>(function_creators().size());
}

game_logic::expression_ptr custom_object_function_symbol_table::create_function(
    const std::string& name, const game_logic::function_expression::args_list& args,
    const game_logic::formula_callable_definition* def) const {
    // These two need the definition to find slots, which a creator is not given. Being tested
    // first, they also win over anything registered under the same names.
    if (name == "set") return game_logic::expression_ptr(new set_function(name, args, def));
    if (name == "add") return game_logic::expression_ptr(new add_function(name, args, def));
    const std::map<std::string, function_creator*>& creators = function_creators();
    const auto found = creators.find(name);
    if (found != creators.end()) return game_logic::expression_ptr(found->second->create(args));
    return function_symbol_table::create_function(name, args, def);
}

game_logic::function_symbol_table* get_custom_object_functions_symbol_table() {
    static custom_object_function_symbol_table table;
    return &table;
}

// The text is compiled twice: the first result is thrown away and serves only to raise the error.
// The inner block ends the stored-value reading before the second, ordinary compilation.
game_logic::const_formula_ptr compile_console_formula(const std::string& text) {
    {
        // Read as a stored value first, where a text that is no formula is a formula error.
        const game_logic::stored_value_reading as_stored_value;
        const game_logic::formula check(ksn::value(text), get_custom_object_functions_symbol_table());
    }
    return game_logic::const_formula_ptr(
        new game_logic::formula(ksn::value(text), get_custom_object_functions_symbol_table()));
}

void init_custom_object_functions(ksn::const_node_ptr node) {
    FATAL_CHECK(node, "px != 0");
    game_logic::function_symbol_table* table = get_custom_object_functions_symbol_table();
    for (const ksn::const_node_ptr& fn : ksn::child_nodes(node, "function")) {
        const std::string& name = fn->attr("name").str();
        const std::vector<std::string> args = util::split(fn->attr("args").str());
        const game_logic::formula_callable_definition_ptr def =
            game_logic::create_formula_callable_definition(args.begin(), args.end());
        // Wraps the table so that the body can call its own name before it exists; such calls stay
        // open until resolve_recursive_calls is given the finished body.
        game_logic::recursive_function_symbol_table recursive(name, args, table);
        const game_logic::formula_ptr body(
            new game_logic::formula(fn->attr("formula"), &recursive, def.get()));
        // The formula was compiled with a bare pointer, and def goes out of scope with this
        // iteration; the body has to keep the definition alive itself.
        body->hold_definition(def);
        table->add_formula_function(name, body, args);
        recursive.resolve_recursive_calls(body);
        const std::vector<std::string> names = table->get_function_names();
        // The binary search relies on get_function_names returning the names in sorted order.
        FATAL_CHECK(std::binary_search(names.begin(), names.end(), name),
                    "the object-functions table holds the function " << name);
    }
}

UTILITY(document_object_functions) {
    (void)args;
    std::vector<std::string>& texts = function_helpstrings();
    // Registration order depends on how the files were initialised; sorting makes the listing
    // independent of it.
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) {
        const size_t colon = text.find(':');
        if (colon == std::string::npos) {
            std::cout << "  * " << text << "\n";
        } else {
            // The second part starts at the colon, so "f(x): does y" prints as "{{{ f(x) }}}: does
            // y".
            std::cout << "  * {{{ " << text.substr(0, colon) << " }}}" << text.substr(colon)
                      << "\n";
        }
    }
}
