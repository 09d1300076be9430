/*
 * Evaluates the nodes of a formula's expression tree: names, constants, strings, lists, maps,
 * member access, slices, where clauses, calls and lambdas. A node evaluates its children against
 * the formula_callable it is given; a dot or a where puts another scope in its place, the
 * left-hand value or a where_variables. Some nodes can also be compiled to an int program, and
 * where_expression tries that way before it evaluates with variants. A where_variables works out a
 * clause on first read and remembers it until the next enter, so it must be entered before any
 * read and cleared or kept afterwards.
 */
#include "formula/expression_nodes.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula/formula_constants.hpp"
#include "formula/formula_function.hpp"
#include "formula/int_program.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"

namespace game_logic {

namespace {

// Built once, so that the member lookups that share it do not make a new string for each call.
const std::string& self_key() {
    static const std::string key = "self";
    return key;
}

// A slice bound: a negative value read as unsigned 64 bits, so that it wraps far beyond the end.
uint64_t slice_bound(const expression_ptr& bound, const formula_callable& variables, size_t n,
                     uint64_t absent) {
    if (!bound) return absent;
    const int64_t i = bound->evaluate(variables).as_int();
    // The result lies in 0..n, n included, so a slice cannot run past the end. With n = 5, a bound
    // of 7 gives 1, and -1 gives 3, because 2^64 - 1 leaves 3 modulo 6: a negative bound does not
    // in general count back from the end.
    return static_cast<uint64_t>(i) % (static_cast<uint64_t>(n) + 1);
}

// Replaces every backslash-n by a newline and drops every tab.
void unescape(std::string& str) {
    std::string::size_type pos = 0;
    while ((pos = str.find("\\n", pos)) != std::string::npos) {
        str.replace(pos, 2, "\n");
        ++pos;
    }
    // Compacts in place: out never gets ahead of the character being read. A backslash and an n
    // that meet only because a tab between them is dropped stay two characters, since the newline
    // pass is already over.
    std::string::size_type out = 0;
    for (const char c : str) {
        if (c != '\t') str[out++] = c;
    }
    str.resize(out);
}

}  // namespace

identifier_expression::identifier_expression(const std::string& id,
                                             const formula_callable_definition* def)
    : formula_expression("_id"), id_(id), callable_def_(def), self_(id == "self") {}

bool identifier_expression::is_identifier(std::string* id) const {
    if (id) *id = id_;
    return true;
}

// Trades the lookup by name for one by slot when the definition knows the name. An empty pointer
// means there is no such replacement: no definition, or slot -1.
expression_ptr identifier_expression::optimize() const {
    if (callable_def_) {
        const int slot = callable_def_->get_slot(id_);
        if (slot != -1) {
            return expression_ptr(new slot_identifier_expression(slot, id_, callable_def_));
        }
    }
    return expression_ptr();
}

const formula_callable_definition* identifier_expression::get_type_definition() const {
    if (!callable_def_) return nullptr;
    // An unknown name reaches get_entry as slot -1, so get_entry has to accept that value.
    const formula_callable_definition::entry* e =
        callable_def_->get_entry(callable_def_->get_slot(id_));
    return e ? e->type_definition : nullptr;
}

// Splits a member reference into its holder, which is returned, and its name, which goes to id. A
// bare name has no left side, so its holder is the scope's "self".
variant identifier_expression::execute_member(const formula_callable& variables,
                                              std::string& id) const {
    id = id_;
    return variables.query_value(self_key());
}

variant identifier_expression::execute(const formula_callable& variables) const {
    return self_ ? variables.query_value(id_) : variables.get_value(id_);
}

// "self" is refused before any code is emitted, because execute reads it through a different call
// than other names.
bool identifier_expression::compile_int(int_compiler& compiler) const {
    return !self_ && compiler.emit_name(id_);
}

slot_identifier_expression::slot_identifier_expression(int slot, const std::string& id,
                                                       const formula_callable_definition* def)
    : formula_expression("_id"), slot_(slot), id_(id), callable_def_(def) {
    set_slot_read(slot);
}

bool slot_identifier_expression::is_identifier(std::string* id) const {
    if (id) *id = id_;
    return true;
}

// The definition needs no null check here: identifier_expression::optimize makes this node only
// after finding a slot in one.
const formula_callable_definition* slot_identifier_expression::get_type_definition() const {
    const formula_callable_definition::entry* e = callable_def_->get_entry(slot_);
    return e ? e->type_definition : nullptr;
}

variant slot_identifier_expression::execute_member(const formula_callable& variables,
                                                   std::string& id) const {
    id = id_;
    return variables.query_value(self_key());
}

// Only an int can enter an int program; for any other value nothing is emitted and the answer is
// false.
bool held_value_expression::compile_int(int_compiler& compiler) const {
    if (!value_.is_int()) return false;
    compiler.emit_constant(value_.as_int());
    return true;
}

const_identifier_expression::const_identifier_expression(const std::string& id)
    : held_value_expression("_const_id", get_constant(id)) {}

bool variant_expression::can_reduce_to_variant(variant& v) const {
    v = value();
    return true;
}

string_expression::string_expression(std::string str, bool translate)
    : formula_expression("_string") {
    // Verbatim strings return early, so escapes and braces stay plain text and no substitutions
    // are made; the tildes keep the mark that the string is translatable.
    if (verbatim_strings()) {
        if (translate) str = "~" + str + "~";
        str_ = variant(str);
        return;
    }
    // The order matters: the translation is looked up with real newlines and without tabs, and the
    // braces are then searched in the translated text, so a translation may move its
    // substitutions.
    unescape(str);
    if (translate) str = i18n::tr(str);

    // Each pass cuts out the first {...} and records where it stood in the text that remains.
    // "a{x}b{y}c" becomes "ab{y}c" with x at 1, then "abc" with y at 2. An opening brace without a
    // closing one ends the loop and stays in the text.
    for (;;) {
        const std::string::size_type open = str.find('{');
        if (open == std::string::npos) break;
        const std::string::size_type close = str.find('}', open);
        if (close == std::string::npos) break;
        const std::string expr(str, open + 1, close - open - 1);
        str.erase(open, close - open + 1);
        subs_.push_back(
            substitution{static_cast<int>(open), const_formula_ptr(new formula(ksn::value(expr)))});
    }
    // Execution inserts from the last position to the first, so an insertion does not shift the
    // positions still to come: in "abc", y goes in at 2 before x goes in at 1.
    std::reverse(subs_.begin(), subs_.end());
    str_ = variant(str);
}

// Null tells the caller that the text depends on evaluation.
variant string_expression::literal_string() const {
    return subs_.empty() ? str_ : variant();
}

variant string_expression::execute(const formula_callable& variables) const {
    if (subs_.empty()) return str_;
    std::string res = str_.as_string();
    for (const substitution& sub : subs_) {
        res.insert(sub.pos, sub.calculation->execute(variables).string_cast());
        // Checked after each insertion, so that many large substitutions are stopped on the way
        // and not only once the whole string is built.
        check_string_size(res.size());
    }
    return variant(std::move(res));
}

list_expression::list_expression(const std::vector<expression_ptr>& items)
    : formula_expression("_list"), items_(items) {}

variant list_expression::execute_with_call_stack(const formula_callable& variables) const {
    variant result;
    std::vector<variant>& res = result.make_empty_list();
    res.reserve(items_.size());
    for (const expression_ptr& item : items_)
        res.push_back(item->evaluate(variables));
    return result;
}

map_expression::map_expression(const std::vector<expression_ptr>& items)
    : formula_expression("_map"), items_(items) {}

// Items alternate key and value, and a last key without a value is ignored. With duplicate keys
// the later pair wins, though both values are evaluated.
variant map_expression::execute(const formula_callable& variables) const {
    std::map<variant, variant> res;
    for (size_t i = 0; i + 1 < items_.size(); i += 2) {
        variant key = items_[i]->evaluate(variables);
        variant value = items_[i + 1]->evaluate(variables);
        res[key] = value;
    }
    return variant(&res);
}

// The key text and the plain-name test are worked out once here and not at each evaluation.
// right_name_ points into the node that right_ holds; it is null for any other kind of node,
// slot_identifier_expression included.
dot_expression::dot_expression(const expression_ptr& left, const expression_ptr& right)
    : formula_expression("_dot"),
      left_(left),
      right_(right),
      map_key_(right->str()),
      right_name_(dynamic_cast<const identifier_expression*>(right.get())) {}

const formula_callable_definition* dot_expression::get_type_definition() const {
    return right_->get_type_definition();
}

// For a.b the holder is the value of a and the name is b. Any other right side is resolved with
// the left value as its scope, so that value has to be an object.
variant dot_expression::execute_member(const formula_callable& variables, std::string& id) const {
    const variant left = left_->evaluate(variables);
    if (const identifier_expression* right =
            dynamic_cast<const identifier_expression*>(right_.get())) {
        id = right->id();
        return left;
    }
    if (!left.is_callable()) left.must_be(variant::TYPE_OBJECT);
    return right_->evaluate_with_member(*left.as_callable(), id);
}

variant dot_expression::execute(const formula_callable& variables) const {
    const variant left = left_->evaluate(variables);
    switch (left.type()) {
        case variant::TYPE_OBJECT:
            return right_->evaluate(*left.as_callable());
        case variant::TYPE_LIST: {
            // A plain name reads the member without the view, which could not answer it
            // otherwise: a list's view has no "self".
            if (right_name_) {
                // right_ itself is not evaluated on this path, so its text is put on the call
                // stack here for the duration of the read.
                const call_stack_entry entry(right_->str().c_str());
                return list_member(left, right_name_->id());
            }
            const const_formula_callable_ptr view(new list_callable(left));
            return right_->evaluate(*view);
        }
        case variant::TYPE_MAP:
            // The key is the right side's text, not its value.
            return left[map_key_];
        // Null, numbers, strings and the other remaining types come back unchanged, and the right
        // side is not evaluated.
        default:
            return left;
    }
}

square_bracket_expression::square_bracket_expression(const expression_ptr& left,
                                                     const expression_ptr& key)
    : formula_expression("_sqbr"), left_(left), key_(key) {}

// The key is evaluated before the left side's type is checked, so an error in the key comes up
// first.
variant square_bracket_expression::execute(const formula_callable& variables) const {
    const variant left = left_->evaluate(variables);
    const variant key = key_->evaluate(variables);
    if (left.is_list() || left.is_map()) return left[key];
    print_current_formula();
    throw_formula_error("illegal usage of operator []: called on " + left.to_debug_string() +
                        " value: " + left_->str() + "'\n");
}

slice_square_bracket_expression::slice_square_bracket_expression(const expression_ptr& left,
                                                                 const expression_ptr& start,
                                                                 const expression_ptr& end)
    : formula_expression("_slice_sqbr"), left_(left), start_(start), end_(end) {}

// The end is excluded: on [1,2,3,4], [1:3] gives [2,3]. Equal bounds give an empty list, while
// reversed bounds or an empty list give null.
variant slice_square_bracket_expression::execute(const formula_callable& variables) const {
    const variant left = left_->evaluate(variables);
    const size_t n = left.num_elements();
    const uint64_t begin = slice_bound(start_, variables, n, 0);
    const uint64_t end = slice_bound(end_, variables, n, n);
    if (!left.is_list()) {
        throw_formula_error("illegal usage of operator [:]'\n");
    }
    if (n == 0 || begin > end) return variant();
    // Charged before the result is allocated, so a slice beyond the budget does not first take the
    // memory.
    evaluation_budget::take(static_cast<long long>(end - begin));
    variant result;
    std::vector<variant>& res = result.make_empty_list();
    res.reserve(end - begin);
    for (uint64_t i = begin; i != end; ++i)
        res.push_back(left[static_cast<size_t>(i)]);
    return result;
}

namespace {

// Both vectors follow the table's order, so one index means the same clause in each, and also in
// values_ and known_ of where_variables. They hold plain pointers into the table, which must
// outlive the list and stay unchanged.
where_clause_list clause_list(const expression_table& table, int first_slot) {
    where_clause_list list;
    list.clauses.reserve(table.size());
    list.expressions.reserve(table.size());
    for (const expression_table::value_type& clause : table) {
        list.clauses.push_back(&clause);
        list.expressions.push_back(clause.second.get());
    }
    list.first_slot = first_slot;
    return list;
}

// A slot no body reads: the clauses of a scope made without a where expression are names only.
const int no_clause_slots = std::numeric_limits<int>::max();

// One per evaluating thread (the main thread, level preload threads).
scope_pool<where_variables>& where_scopes() {
    static thread_local scope_pool<where_variables> pool;
    return pool;
}

}  // namespace

// The clauses take the last slots of the body's definition: with 7 slots and 2 clauses, first_slot
// is 5 and the clauses are slots 5 and 6.
where_expression::where_expression(const expression_ptr& body,
                                   const const_expression_table_ptr& clauses,
                                   const const_formula_callable_definition_ptr& body_def)
    : formula_expression("_where"),
      body_(body),
      clauses_(clauses),
      body_def_(body_def),
      list_(clause_list(*clauses, body_def
                                      ? body_def->num_slots() - static_cast<int>(clauses->size())
                                      : no_clause_slots)),
      not_int_(false) {}

template <typename Body>
auto where_expression::with_scope(const formula_callable& variables, Body body) const {
    // The node keeps one scope for its next evaluation; one evaluated inside another (a where in
    // a recursive function) takes another from the pool. A scope that a value made in the body
    // still holds stays with it, however the body ends.
    struct lease {
        const where_expression& where;
        scope_pool<where_variables>::scope_ptr scope;
        ~lease() {
            // A count other than 1 means something made in the body still holds the scope. It must
            // not be cleared or reused, and keep gives it its own hold on the clauses so that it
            // can outlive this node.
            if (scope->refcount() != 1) {
                scope->keep(where.clauses_);
            } else if (!where.cached_) {
                // Cleared before it is cached, so that an idle scope does not keep the enclosing
                // callable or old values alive.
                scope->clear();
                where.cached_.swap(scope);
            } else {
                // The cache is taken when a nested evaluation ended first: the outer one emptied
                // cached_, the inner one took a pool scope and left it there, so the outer scope
                // goes to the pool.
                where_scopes().give_back(scope);
            }
        }
    } held{*this, cached_ ? std::move(cached_) : where_scopes().take()};
    held.scope->enter(variables, *clauses_, list_);
    // The return value is built before held is destroyed, so a result that refers to the scope is
    // already counted when the lease checks refcount.
    return body(*held.scope);
}

// not_int_ stays set after a failed int attempt, so later evaluations of this node go straight to
// variants. The fallback starts the body again from the beginning and uses nothing of the attempt.
variant where_expression::execute(const formula_callable& variables) const {
    if (!not_int_) {
        int result;
        if (evaluate_int(variables, &result)) return variant(result);
        not_int_ = true;
    }
    return execute_values(variables);
}

variant where_expression::execute_values(const formula_callable& variables) const {
    return with_scope(variables,
                      [this](const where_variables& scope) { return body_->evaluate(scope); });
}

bool where_expression::compile_int(int_compiler& compiler) const {
    // Without a definition the body reads the clauses by name.
    return body_def_ && compiler.compile_where(*body_, list_.expressions, list_.first_slot);
}

function_call_expression::function_call_expression(const expression_ptr& function,
                                                   const std::vector<expression_ptr>& args)
    : formula_expression("_fn"), function_(function), args_(args) {}

variant function_call_expression::execute(const formula_callable& variables) const {
    const variant fn = function_->evaluate(variables);
    std::vector<variant> args;
    args.reserve(args_.size());
    for (const expression_ptr& arg : args_)
        args.push_back(arg->evaluate(variables));
    if (!fn.is_function()) {
        diagnostics::out() << "ERROR: " << function_->str() << " IS NOT A VALID FUNCTION\n";
    }
    // A named object, so that it lasts until the call returns. The function and its arguments were
    // evaluated before it, so calls made in the arguments are not nested inside it.
    const function_call_depth depth(*this);
    return fn(args);
}

lambda_function_expression::lambda_function_expression(const std::vector<std::string>& args,
                                                       const const_formula_ptr& fn)
    : formula_expression(nullptr), args_(args), fn_(fn) {}

// Nothing of the body runs here; the value is made from the formula, its parameter names and the
// scope at this point.
variant lambda_function_expression::execute(const formula_callable& variables) const {
    return variant(fn_, args_, variables);
}

function_list_expression::function_list_expression(const function_symbol_table* symbols)
    : formula_expression("_function_list"), symbols_(symbols) {}

// Built-in names come first, then the user's when there is a symbol table. Duplicates are not
// removed, so a name in both appears twice.
variant function_list_expression::execute(const formula_callable&) const {
    std::vector<std::string> names = builtin_function_names();
    if (symbols_) {
        const std::vector<std::string> user = symbols_->get_function_names();
        names.insert(names.end(), user.begin(), user.end());
    }
    variant result;
    std::vector<variant>& res = result.make_empty_list();
    res.reserve(names.size());
    for (const std::string& name : names)
        res.push_back(variant(name));
    return result;
}

// These are the keys list_member answers; a key added to one has to be added to the other.
void list_callable::get_inputs(std::vector<formula_input>* inputs) const {
    for (const char* key : {"size", "empty", "first", "last"}) {
        inputs->push_back(formula_input(key, FORMULA_READ_WRITE));
    }
}

variant list_callable::get_value(const std::string& key) const {
    return list_member(list_, key);
}

// Serves both list_callable and the shortcut in dot_expression. On an empty list first and last
// give null, and the test also keeps n - 1 from wrapping round. An unknown key gives null too.
variant list_member(const variant& list, const std::string& key) {
    const size_t n = list.num_elements();
    if (key == "size") return variant(static_cast<int>(n));
    if (key == "empty") return variant(n == 0 ? 1 : 0);
    if (key == "first") return n == 0 ? variant() : list[0];
    if (key == "last") return n == 0 ? variant() : list[n - 1];
    return variant();
}

// For a scope made without a where_expression: it holds the table itself from the start, so keep
// has nothing to do. own_list_ must be filled before enter, which stores its address.
where_variables::where_variables(const formula_callable& base,
                                 const const_expression_table_ptr& table)
    : where_variables() {
    own_list_ = clause_list(*table, no_clause_slots);
    table_holder_ = table;
    enter(base, *table, own_list_);
}

where_variables::where_variables() : formula_callable(false), table_(nullptr), list_(nullptr) {}

// The table and the list are stored as plain addresses, so both must stay alive until clear, or
// until keep takes them over.
void where_variables::enter(const formula_callable& base, const expression_table& table,
                            const where_clause_list& list) {
    base_.reset(&base);
    table_ = &table;
    list_ = &list;
    // The values of the last evaluation were released by clear; only the flags need resetting.
    const size_t n = list.clauses.size();
    // Reuse with the same number of clauses allocates nothing.
    if (values_.size() != n) {
        values_.resize(n);
        known_.resize(n);
    }
    for (size_t i = 0; i != n; ++i)
        known_[i] = 0;
}

// Takes the table the scope was entered with. The list belongs to the where_expression, so it is
// copied before list_ is redirected; its pointers into the table stay valid because table_holder_
// now holds that table.
void where_variables::keep(const const_expression_table_ptr& table) {
    if (table_holder_) return;
    own_list_ = *list_;
    list_ = &own_list_;
    table_holder_ = table;
}

// The values become null but the vector keeps its size for the next enter. Until then the scope
// must not be read, as its pointers are null.
void where_variables::clear() {
    base_.reset();
    table_ = nullptr;
    list_ = nullptr;
    for (variant& value : values_)
        value = variant();
}

// Only the clauses are reported, not the names of the enclosing callable, although get_value
// answers those too.
void where_variables::get_inputs(std::vector<formula_input>* inputs) const {
    for (const auto& clause : *table_) {
        inputs->push_back(formula_input(clause.first, FORMULA_READ_ONLY));
    }
}

const variant& where_variables::clause_value(size_t i) const {
    if (!known_[i]) {
        // Against the enclosing callable: the clauses cannot see one another.
        values_[i] = list_->clauses[i]->second->evaluate(*base_);
        // Set only after evaluation has succeeded: if the clause throws, the next read tries it
        // again. A clause that is not read is not evaluated.
        known_[i] = 1;
    }
    return values_[i];
}

// Clauses are searched first, so a clause hides an outer name that is the same.
variant where_variables::get_value(const std::string& key) const {
    const std::vector<const expression_table::value_type*>& clauses = list_->clauses;
    for (size_t i = 0; i != clauses.size(); ++i) {
        if (clauses[i]->first == key) return clause_value(i);
    }
    return base_->query_value(key);
}

variant where_variables::get_value_by_slot(int slot) const {
    const int clause = clause_of_slot(slot);
    if (clause != -1) return clause_value(clause);
    // The slot is passed on unchanged, so the body's definition must number the enclosing scope's
    // slots just as that scope does.
    return base_->get_value_by_slot(slot);
}

bool where_variables::pure_int_by_slot(int slot, int* result) const {
    const int clause = clause_of_slot(slot);
    if (clause == -1) return base_->int_by_slot(slot, result);
    if (!known_[clause]) {
        // On failure nothing is stored, so clause_value can still evaluate the clause in the
        // ordinary way.
        if (!list_->clauses[clause]->second->evaluate_int(*base_, result)) return false;
        // Stored as a variant so that int and ordinary reads share one remembered value, and the
        // clause is not evaluated twice.
        values_[clause] = variant(*result);
        known_[clause] = 1;
        return true;
    }
    const variant& value = values_[clause];
    if (!value.is_int()) return false;
    *result = value.as_int();
    return true;
}

}  // namespace game_logic
