// The node classes of the expression tree: names, literals, lists, maps, member access, indexing,
// slices, where clauses, calls of function values, anonymous functions and the function list;
// and the two callables that evaluation makes on the fly.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formula/decimal.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_fwd.hpp"
#include "formula/variant.hpp"

namespace game_logic {

class function_symbol_table;

// A name read from the callable by name.
class identifier_expression : public formula_expression {
public:
    // def (may be null) is the definition of the callable the formula is compiled against.
    identifier_expression(const std::string& id, const formula_callable_definition* def);

    bool is_identifier(std::string* id) const override;
    // A slot read when the definition knows the name.
    expression_ptr optimize() const override;
    const formula_callable_definition* get_type_definition() const override;
    variant execute_member(const formula_callable& variables, std::string& id) const override;
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

    const std::string& id() const { return id_; }

private:
    std::string id_;
    const formula_callable_definition* callable_def_;
    // Only "self" can be answered by the callable itself; every other name goes to get_value.
    bool self_;
};

// A name of the callable's definition, read by slot.
class slot_identifier_expression : public formula_expression {
public:
    slot_identifier_expression(int slot, const std::string& id,
                               const formula_callable_definition* def);

    bool is_identifier(std::string* id) const override;
    const formula_callable_definition* get_type_definition() const override;
    variant execute_member(const formula_callable& variables, std::string& id) const override;
    variant execute(const formula_callable& variables) const override {
        return variables.get_value_by_slot(slot_);
    }

private:
    int slot_;
    std::string id_;
    const formula_callable_definition* callable_def_;
};

// A node that gives a copy of the value it holds.
class held_value_expression : public formula_expression {
public:
    held_value_expression(const char* name, const variant& value)
        : formula_expression(name), value_(value) {}
    variant execute(const formula_callable&) const override { return value_; }
    bool compile_int(int_compiler& compiler) const override;

    const variant& value() const { return value_; }

private:
    variant value_;
};

// A named constant, whose value is looked up when the node is made.
class const_identifier_expression : public held_value_expression {
public:
    explicit const_identifier_expression(const std::string& id);
};

class integer_expression : public held_value_expression {
public:
    explicit integer_expression(int n) : held_value_expression("_int", variant(n)) {}
};

class decimal_expression : public held_value_expression {
public:
    explicit decimal_expression(decimal d) : held_value_expression("_decimal", variant(d)) {}
};

// The value of a folded constant sub-expression.
class variant_expression : public held_value_expression {
public:
    explicit variant_expression(const variant& v) : held_value_expression("_var", v) {}
    bool can_reduce_to_variant(variant& v) const override;
};

class null_expression : public formula_expression {
public:
    null_expression() : formula_expression("_null") {}
    variant execute(const formula_callable&) const override { return variant(); }
};

// A string literal: the text with its {...} parts cut out, and one formula per part whose value
// is inserted where the part was.
class string_expression : public formula_expression {
public:
    // str is the text between the delimiters; translate is true for a ~text~ literal.
    explicit string_expression(std::string str, bool translate = false);

    variant literal_string() const override;
    variant execute(const formula_callable& variables) const override;

private:
    struct substitution {
        int pos;
        const_formula_ptr calculation;
    };

    variant str_;
    // From the last part of the text to the first, so inserting in order keeps positions valid.
    std::vector<substitution> subs_;
};

class list_expression : public formula_expression {
public:
    explicit list_expression(const std::vector<expression_ptr>& items);

    // A list keeps only its items' texts on the call stack, not its own.
    variant execute_with_call_stack(const formula_callable& variables) const override;
    variant execute(const formula_callable& variables) const override {
        return execute_with_call_stack(variables);
    }

private:
    std::vector<expression_ptr> items_;
};

// Items are key, value, key, value, ...; a later equal key replaces the earlier value.
class map_expression : public formula_expression {
public:
    explicit map_expression(const std::vector<expression_ptr>& items);
    variant execute(const formula_callable& variables) const override;

private:
    std::vector<expression_ptr> items_;
};

class dot_expression : public formula_expression {
public:
    // right already carries its source text, the key it reads from a map.
    dot_expression(const expression_ptr& left, const expression_ptr& right);

    const formula_callable_definition* get_type_definition() const override;
    variant execute_member(const formula_callable& variables, std::string& id) const override;
    variant execute(const formula_callable& variables) const override;

private:
    expression_ptr left_, right_;
    // The right side's text as a map key.
    variant map_key_;
    // The right side when it is a plain name, else null.
    const identifier_expression* right_name_;
};

class square_bracket_expression : public formula_expression {
public:
    square_bracket_expression(const expression_ptr& left, const expression_ptr& key);
    variant execute(const formula_callable& variables) const override;

private:
    expression_ptr left_, key_;
};

// start and end may be empty: from the first element, to the end.
class slice_square_bracket_expression : public formula_expression {
public:
    slice_square_bracket_expression(const expression_ptr& left, const expression_ptr& start,
                                    const expression_ptr& end);
    variant execute(const formula_callable& variables) const override;

private:
    expression_ptr left_, start_, end_;
};

// The bindings of a where clause, shared by the node and every scope it makes.
typedef std::map<std::string, expression_ptr> expression_table;
typedef boost::shared_ptr<expression_table> expression_table_ptr;
typedef boost::shared_ptr<const expression_table> const_expression_table_ptr;

// The clauses of a where expression in name order (the order of the table), and the slot at which
// the body reads the first: clause i is slot first_slot + i.
struct where_clause_list {
    std::vector<const expression_table::value_type*> clauses;
    // The expression of each clause, in the same order.
    std::vector<const formula_expression*> expressions;
    int first_slot = 0;
};

class where_variables;

class where_expression final : public formula_expression {
public:
    // body_def is the definition the body was compiled against: that of the enclosing callable
    // with the clause names after its slots (create_extended_definition), so that the body reads
    // the clauses by slot. Without one the body reads them by name.
    where_expression(const expression_ptr& body, const const_expression_table_ptr& clauses,
                     const const_formula_callable_definition_ptr& body_def =
                         const_formula_callable_definition_ptr());
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

private:
    // The evaluation with values, out of line so that the one in ints stays small.
    __attribute__((noinline)) variant execute_values(const formula_callable& variables) const;
    // Runs the body against a scope of this where over variables, with the scope handled as
    // evaluation needs it.
    template <typename Body>
    auto with_scope(const formula_callable& variables, Body body) const;

    expression_ptr body_;
    const_expression_table_ptr clauses_;
    const_formula_callable_definition_ptr body_def_;
    where_clause_list list_;
    // An emptied scope for the next evaluation.
    mutable boost::intrusive_ptr<where_variables> cached_;
    // Set once an evaluation of the body could not be made in ints (see evaluate_int).
    mutable bool not_int_;
};

// Calls the function value that the function expression yields.
class function_call_expression : public formula_expression {
public:
    function_call_expression(const expression_ptr& function,
                             const std::vector<expression_ptr>& args);
    variant execute(const formula_callable& variables) const override;

private:
    expression_ptr function_;
    std::vector<expression_ptr> args_;
};

// def(args) body: a function value whose closure is the callable it is evaluated against.
class lambda_function_expression : public formula_expression {
public:
    lambda_function_expression(const std::vector<std::string>& args, const const_formula_ptr& fn);
    variant execute(const formula_callable& variables) const override;

private:
    std::vector<std::string> args_;
    const_formula_ptr fn_;
};

// The names of the built-in functions, then those of the symbol table's user functions.
class function_list_expression : public formula_expression {
public:
    // symbols may be null; it is not owned.
    explicit function_list_expression(const function_symbol_table* symbols);
    variant execute(const formula_callable& variables) const override;

private:
    const function_symbol_table* symbols_;
};

// A member of a list reached through ".": size, empty, first and last; null for other keys.
variant list_member(const variant& list, const std::string& key);

// The members of a list reached through ".", as a callable.
class list_callable : public formula_callable {
public:
    explicit list_callable(const variant& list) : formula_callable(false), list_(list) {}

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;

private:
    variant list_;
};

// The scope of one evaluation of a where expression: each clause is computed against the
// enclosing callable when first read, at most once; other names go to the enclosing callable.
class where_variables : public formula_callable {
public:
    // A scope whose clauses are read by name only.
    where_variables(const formula_callable& base, const const_expression_table_ptr& table);
    // An empty scope, for reuse by where expressions (see enter).
    where_variables();

    // Begins an evaluation of the where expression whose clauses these are; the table and the list
    // are borrowed from the expression until keep.
    void enter(const formula_callable& base, const expression_table& table,
               const where_clause_list& list);
    // Lets the scope outlive the expression: a value made in the body still holds it.
    void keep(const const_expression_table_ptr& table);
    // Drops the enclosing callable and the values, for reuse of the scope.
    void clear();

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;
    // A clause computed in ints stays for the rest of the evaluation, as a value read would.
    bool pure_int_by_slot(int slot, int* result) const override;

private:
    const variant& clause_value(size_t i) const;
    // The position of the clause read as this slot in the list, or -1.
    int clause_of_slot(int slot) const {
        const size_t clause = static_cast<size_t>(slot) - static_cast<size_t>(list_->first_slot);
        return slot >= list_->first_slot && clause < list_->clauses.size()
                   ? static_cast<int>(clause)
                   : -1;
    }

    const_formula_callable_ptr base_;
    const expression_table* table_;
    const where_clause_list* list_;
    // Set when the scope owns its table and list.
    const_expression_table_ptr table_holder_;
    where_clause_list own_list_;
    // The value of each clause in list order, valid where known_ is set.
    mutable std::vector<variant> values_;
    mutable std::vector<char> known_;
};

}  // namespace game_logic
