#include "formula/expression_nodes.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_constants.hpp"
#include "formula/formula_function.hpp"
#include "foundation/i18n.hpp"

namespace game_logic {

namespace {

const std::string& self_key() {
    static const std::string key = "self";
    return key;
}

// A slice bound: a negative value read as unsigned 64 bits, so that it wraps far beyond the end.
uint64_t slice_bound(const expression_ptr& bound, const formula_callable& variables, size_t n,
                     uint64_t absent) {
    if (!bound) return absent;
    const int64_t i = bound->evaluate(variables).as_int();
    return static_cast<uint64_t>(i) % (static_cast<uint64_t>(n) + 1);
}

// Replaces every backslash-n by a newline and drops every tab.
void unescape(std::string& str) {
    std::string::size_type pos = 0;
    while ((pos = str.find("\\n", pos)) != std::string::npos) {
        str.replace(pos, 2, "\n");
        ++pos;
    }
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
    const formula_callable_definition::entry* e =
        callable_def_->get_entry(callable_def_->get_slot(id_));
    return e ? e->type_definition : nullptr;
}

variant identifier_expression::execute_member(const formula_callable& variables,
                                              std::string& id) const {
    id = id_;
    return variables.query_value(self_key());
}

variant identifier_expression::execute(const formula_callable& variables) const {
    return self_ ? variables.query_value(id_) : variables.get_value(id_);
}

slot_identifier_expression::slot_identifier_expression(int slot, const std::string& id,
                                                       const formula_callable_definition* def)
    : formula_expression("_id"), slot_(slot), id_(id), callable_def_(def) {}

bool slot_identifier_expression::is_identifier(std::string* id) const {
    if (id) *id = id_;
    return true;
}

const formula_callable_definition* slot_identifier_expression::get_type_definition() const {
    const formula_callable_definition::entry* e = callable_def_->get_entry(slot_);
    return e ? e->type_definition : nullptr;
}

variant slot_identifier_expression::execute_member(const formula_callable& variables,
                                                   std::string& id) const {
    id = id_;
    return variables.query_value(self_key());
}

const_identifier_expression::const_identifier_expression(const std::string& id)
    : held_value_expression("_const_id", get_constant(id)) {}

bool variant_expression::can_reduce_to_variant(variant& v) const {
    v = value();
    return true;
}

string_expression::string_expression(std::string str, bool translate)
    : formula_expression("_string") {
    if (verbatim_strings()) {
        if (translate) str = "~" + str + "~";
        str_ = variant(str);
        return;
    }
    unescape(str);
    if (translate) str = i18n::tr(str);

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
    std::reverse(subs_.begin(), subs_.end());
    str_ = variant(str);
}

variant string_expression::literal_string() const {
    return subs_.empty() ? str_ : variant();
}

variant string_expression::execute(const formula_callable& variables) const {
    if (subs_.empty()) return str_;
    std::string res = str_.as_string();
    for (const substitution& sub : subs_) {
        res.insert(sub.pos, sub.calculation->execute(variables).string_cast());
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

variant map_expression::execute(const formula_callable& variables) const {
    std::map<variant, variant> res;
    for (size_t i = 0; i + 1 < items_.size(); i += 2) {
        variant key = items_[i]->evaluate(variables);
        variant value = items_[i + 1]->evaluate(variables);
        res[key] = value;
    }
    return variant(&res);
}

dot_expression::dot_expression(const expression_ptr& left, const expression_ptr& right)
    : formula_expression("_dot"), left_(left), right_(right), map_key_(right->str()) {}

const formula_callable_definition* dot_expression::get_type_definition() const {
    return right_->get_type_definition();
}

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
            const const_formula_callable_ptr view(new list_callable(left));
            return right_->evaluate(*view);
        }
        case variant::TYPE_MAP:
            // The key is the right side's text, not its value.
            return left[map_key_];
        default:
            return left;
    }
}

square_bracket_expression::square_bracket_expression(const expression_ptr& left,
                                                     const expression_ptr& key)
    : formula_expression("_sqbr"), left_(left), key_(key) {}

variant square_bracket_expression::execute(const formula_callable& variables) const {
    const variant left = left_->evaluate(variables);
    const variant key = key_->evaluate(variables);
    if (left.is_list() || left.is_map()) return left[key];
    print_current_formula();
    std::cerr << "illegal usage of operator []: called on " << left.to_debug_string()
              << " value: " << left_->str() << "'\n";
    throw formula_error();
}

slice_square_bracket_expression::slice_square_bracket_expression(const expression_ptr& left,
                                                                 const expression_ptr& start,
                                                                 const expression_ptr& end)
    : formula_expression("_slice_sqbr"), left_(left), start_(start), end_(end) {}

variant slice_square_bracket_expression::execute(const formula_callable& variables) const {
    const variant left = left_->evaluate(variables);
    const size_t n = left.num_elements();
    const uint64_t begin = slice_bound(start_, variables, n, 0);
    const uint64_t end = slice_bound(end_, variables, n, n);
    if (!left.is_list()) {
        std::cerr << "illegal usage of operator [:]'\n";
        throw formula_error();
    }
    if (n == 0 || begin > end) return variant();
    variant result;
    std::vector<variant>& res = result.make_empty_list();
    res.reserve(end - begin);
    for (uint64_t i = begin; i != end; ++i)
        res.push_back(left[static_cast<size_t>(i)]);
    return result;
}

where_expression::where_expression(const expression_ptr& body,
                                   const const_expression_table_ptr& clauses)
    : formula_expression("_where"), body_(body), clauses_(clauses) {}

variant where_expression::execute(const formula_callable& variables) const {
    const const_formula_callable_ptr scope(new where_variables(variables, clauses_));
    return body_->evaluate(*scope);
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
        std::cerr << "ERROR: " << function_->str() << " IS NOT A VALID FUNCTION\n";
    }
    const function_call_depth depth(*this);
    return fn(args);
}

lambda_function_expression::lambda_function_expression(const std::vector<std::string>& args,
                                                       const const_formula_ptr& fn)
    : formula_expression(nullptr), args_(args), fn_(fn) {}

variant lambda_function_expression::execute(const formula_callable& variables) const {
    return variant(fn_, args_, variables);
}

function_list_expression::function_list_expression(const function_symbol_table* symbols)
    : formula_expression("_function_list"), symbols_(symbols) {}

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

void list_callable::get_inputs(std::vector<formula_input>* inputs) const {
    for (const char* key : {"size", "empty", "first", "last"}) {
        inputs->push_back(formula_input(key, FORMULA_READ_WRITE));
    }
}

variant list_callable::get_value(const std::string& key) const {
    const size_t n = list_.num_elements();
    if (key == "size") return variant(static_cast<int>(n));
    if (key == "empty") return variant(n == 0 ? 1 : 0);
    if (key == "first") return n == 0 ? variant() : list_[0];
    if (key == "last") return n == 0 ? variant() : list_[n - 1];
    return variant();
}

where_variables::where_variables(const formula_callable& base,
                                 const const_expression_table_ptr& table)
    : formula_callable(false), base_(&base), table_(table) {}

void where_variables::get_inputs(std::vector<formula_input>* inputs) const {
    for (const auto& clause : *table_) {
        inputs->push_back(formula_input(clause.first, FORMULA_READ_ONLY));
    }
}

variant where_variables::get_value(const std::string& key) const {
    const expression_table::const_iterator clause = table_->find(key);
    if (clause == table_->end()) return base_->query_value(key);
    for (const auto& known : results_) {
        if (known.first == &*clause) return known.second;
    }
    // Against the enclosing callable: the clauses cannot see one another.
    variant value = clause->second->evaluate(*base_);
    results_.emplace_back(&*clause, value);
    return value;
}

variant where_variables::get_value_by_slot(int slot) const {
    return base_->get_value_by_slot(slot);
}

}  // namespace game_logic
