#include "formula/user_function.hpp"

#include <boost/intrusive_ptr.hpp>
#include <utility>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula/formula_optimizer.hpp"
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

// Emptied scopes that nothing else holds, for the next calls of any function: recursion takes one
// per level, so as many are kept as calls may nest.
std::vector<argument_scope_ptr>& spare_scopes() {
    static std::vector<argument_scope_ptr> spares;
    return spares;
}

argument_scope_ptr take_scope() {
    std::vector<argument_scope_ptr>& spares = spare_scopes();
    if (spares.empty()) return argument_scope_ptr(new argument_scope);
    argument_scope_ptr scope = std::move(spares.back());
    spares.pop_back();
    return scope;
}

// A scope that a value made during the call still holds is left intact for it.
void give_back(argument_scope_ptr scope) {
    std::vector<argument_scope_ptr>& spares = spare_scopes();
    if (scope->refcount() != 1 || spares.size() == static_cast<size_t>(max_function_call_depth)) {
        return;
    }
    scope->clear();
    spares.push_back(std::move(scope));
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
      arg_names_(strip_star(arg_names, &star_arg_)) {}

formula_function_expression::~formula_function_expression() {}

variant formula_function_expression::execute(const formula_callable& variables) const {
    const function_call_depth depth(*this);
    const formula* body = body_.get();
    if (!body && !recursive_body_.expired()) body = recursive_formula_;
    // A call of a function from inside its own body while that body is still being parsed: only
    // constant folding evaluates one, and it must leave the call as it is.
    if (!body) fail_if_static_evaluation();
    FATAL_CHECK(body, "CALL OF FUNCTION " << function_name() << " BEFORE ITS BODY WAS PARSED");

    // Each call has a scope of its own, so a recursive call through this node makes another.
    argument_scope_ptr scope = take_scope();
    scope->set_names(arg_names_.get());
    const args_list& call_args = args();
    for (size_t i = 0; i != call_args.size(); ++i) {
        if (static_cast<int>(i) != star_arg_) {
            scope->add(call_args[i]->evaluate(variables));
            continue;
        }
        const variant value = call_args[i]->evaluate(variables);
        if (!value.is_callable()) value.must_be(variant::TYPE_OBJECT);
        scope->add(value);
        scope->set_fallback(value.as_callable());
    }

    variant result = body->execute(*scope);
    if (scope->refcount() != 1) {
        scope->keep(arg_names_, body_ ? body_ : recursive_body_.lock());
    }
    give_back(std::move(scope));
    return result;
}

}  // namespace game_logic
