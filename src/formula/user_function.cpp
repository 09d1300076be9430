#include "formula/user_function.hpp"

#include "formula/formula.hpp"
#include "formula/formula_optimizer.hpp"
#include "foundation/asserts.hpp"

namespace game_logic {

namespace {

// An argument scope that keeps the parameter names it reads alive, so that a scope which a value
// made during the call still holds stays readable after the call node is gone.
class argument_scope : public slot_formula_callable {
public:
    explicit argument_scope(const boost::shared_ptr<const std::vector<std::string>>& names)
        : names_(names) {}

    // A value that outlives the call keeps the body it was made in, and with it the calls of the
    // function inside that body, which hold the body only weakly.
    void keep_body(const const_formula_ptr& body) { body_ = body; }

private:
    boost::shared_ptr<const std::vector<std::string>> names_;
    const_formula_ptr body_;
};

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
    const_formula_ptr recursive_body;
    if (!body_) recursive_body = recursive_body_.lock();
    const const_formula_ptr& body = body_ ? body_ : recursive_body;
    // A call of a function from inside its own body while that body is still being parsed: only
    // constant folding evaluates one, and it must leave the call as it is.
    if (!body) fail_if_static_evaluation();
    FATAL_CHECK(body, "CALL OF FUNCTION " << function_name() << " BEFORE ITS BODY WAS PARSED");

    // The node holds no reference while the call runs, so a recursive call makes its own scope.
    slot_formula_callable_ptr scope;
    if (callable_ && callable_->refcount() == 1) {
        scope.swap(callable_);
    } else {
        callable_.reset();
        scope.reset(new argument_scope(arg_names_));
    }

    scope->set_names(arg_names_.get());
    const args_list& call_args = args();
    for (size_t i = 0; i != call_args.size(); ++i) {
        const variant value = call_args[i]->evaluate(variables);
        scope->add(value);
        if (static_cast<int>(i) == star_arg_) {
            if (!value.is_callable()) value.must_be(variant::TYPE_OBJECT);
            scope->set_fallback(value.as_callable());
        }
    }

    variant result = body->execute(*scope);

    // A scope that a value made during the call still holds (a closure, "self") is left intact
    // for it; only a scope nothing else holds is emptied and kept for the next call.
    if (scope->refcount() == 1) {
        scope->clear();
        callable_.swap(scope);
    } else {
        static_cast<argument_scope&>(*scope).keep_body(body);
    }
    return result;
}

}  // namespace game_logic
