#include "formula/user_function.hpp"

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula/formula_optimizer.hpp"
#include "formula/int_program.hpp"
#include "foundation/asserts.hpp"

namespace game_logic {

namespace {

// An argument scope. One that a value made during the call still holds keeps the parameter names
// it reads alive, so that it stays readable after the call node is gone.
class argument_scope : public slot_formula_callable {
public:
    // A value that outlives the call keeps the names, and the body it was made in with the calls
    // of the function inside that body, which hold the body only weakly.
    void keep(const boost::shared_ptr<const std::vector<std::string>>& names,
              const const_formula_ptr& body) {
        names_ = names;
        body_ = body;
    }

private:
    boost::shared_ptr<const std::vector<std::string>> names_;
    const_formula_ptr body_;
};

typedef boost::intrusive_ptr<argument_scope> argument_scope_ptr;

// The argument scope of the call running at each depth, emptied and kept for the next call at
// that depth while nothing else holds it: each level of a recursion has its own.
argument_scope_ptr& scope_at(int depth) {
    // One set per evaluating thread (the main thread, level preload threads).
    static thread_local std::vector<argument_scope_ptr> scopes(max_function_call_depth + 1);
    argument_scope_ptr& scope = scopes[depth];
    if (!scope) scope.reset(new argument_scope);
    return scope;
}

boost::shared_ptr<const std::vector<std::string>> strip_star(std::vector<std::string> names,
                                                             int* star) {
    *star = -1;
    for (size_t i = 0; i != names.size(); ++i) {
        std::string& name = names[i];
        if (!name.empty() && name[name.size() - 1] == '*') {
            name.resize(name.size() - 1);
            *star = static_cast<int>(i);
            break;
        }
    }
    return boost::shared_ptr<const std::vector<std::string>>(
        new std::vector<std::string>(std::move(names)));
}

}  // namespace

formula_function_expression::formula_function_expression(const std::string& name,
                                                         const args_list& args,
                                                         const const_formula_ptr& body,
                                                         const std::vector<std::string>& arg_names)
    : function_expression(name, args, static_cast<int>(arg_names.size()),
                          static_cast<int>(arg_names.size())),
      body_(body),
      arg_names_(strip_star(arg_names, &star_arg_)),
      arg_naming_(formula_callable::take_slot_naming()) {}

formula_function_expression::~formula_function_expression() {}

bool formula_function_expression::compile_int(int_compiler& compiler) const {
    // A starred argument is an object.
    return star_arg_ == -1 && compiler.compile_call(*this, args());
}

variant formula_function_expression::execute(const formula_callable& variables) const {
    if (!not_int_) {
        int int_result;
        if (evaluate_int(variables, &int_result)) return variant(int_result);
        not_int_ = true;
    }
    return execute_values(variables);
}

variant formula_function_expression::execute_values(const formula_callable& variables) const {
    const function_call_depth depth(*this);
    const formula* body = this->body();
    // A call of a function from inside its own body while that body is still being parsed: only
    // constant folding evaluates one, and it must leave the call as it is.
    if (!body) fail_if_static_evaluation();
    FATAL_CHECK(body, "CALL OF FUNCTION " << function_name() << " BEFORE ITS BODY WAS PARSED");

    // A scope that a value made during the call still holds (a closure, "self") is left intact
    // for it, however the call ends; the next call at this depth makes another.
    struct lease {
        const formula_function_expression& call;
        argument_scope_ptr& scope;
        ~lease() {
            if (scope->refcount() == 1) {
                scope->clear();
                return;
            }
            scope->keep(call.arg_names_, call.body_ ? call.body_ : call.recursive_body_.lock());
            scope.reset();
        }
    } held{*this, scope_at(function_call_depth::depth())};
    argument_scope& scope = *held.scope;

    scope.set_names(arg_names_.get(), arg_naming_);
    const args_list& call_args = args();
    const size_t star = star_arg_ < 0 ? call_args.size() : static_cast<size_t>(star_arg_);
    for (size_t i = 0; i != star; ++i)
        scope.add(call_args[i]->evaluate(variables));
    if (star != call_args.size()) {
        const variant value = call_args[star]->evaluate(variables);
        if (!value.is_callable()) value.must_be(variant::TYPE_OBJECT);
        scope.add(value);
        scope.set_fallback(value.as_callable());
        for (size_t i = star + 1; i != call_args.size(); ++i)
            scope.add(call_args[i]->evaluate(variables));
    }
    return body->execute(scope);
}

}  // namespace game_logic
