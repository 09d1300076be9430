// Calls of user-defined ("def") functions: the call's argument values are bound to the parameter
// names in an argument scope, and the body formula is executed against it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_function.hpp"

namespace game_logic {

class formula_function_expression final : public function_expression {
public:
    // Demands exactly as many arguments as there are parameter names. The first name ending in
    // "*" loses the mark; that argument's object answers the names that are no parameters.
    formula_function_expression(const std::string& name, const args_list& args,
                                const const_formula_ptr& body,
                                const std::vector<std::string>& arg_names);
    ~formula_function_expression() override;

    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;
    // The call in ints with these arguments, counted already, which may be where the result goes.
    bool call_int(const int* arguments, int* result) const {
        const formula* const body = this->body();
        return body && body->call_int(arguments, static_cast<int>(args().size()), result);
    }

    // Gives a call made inside the function's own body the finished body. That body holds the
    // call, so the call holds the body weakly: whoever runs the body keeps it alive.
    void set_formula(const const_formula_ptr& body) {
        recursive_body_ = body;
        recursive_formula_ = body.get();
    }

private:
    // The call with values, out of line so that the one in ints stays small.
    __attribute__((noinline)) variant execute_values(const formula_callable& variables) const;

    const_formula_ptr body_;
    boost::weak_ptr<const formula> recursive_body_;
    // The body recursive_body_ refers to, read without locking it while it is alive.
    const formula* recursive_formula_ = nullptr;

    const formula* body() const {
        if (body_) return body_.get();
        return recursive_body_.expired() ? nullptr : recursive_formula_;
    }
    // Shared with the scopes, which may outlive the node when a value made in a call keeps one.
    boost::shared_ptr<const std::vector<std::string>> arg_names_;
    int star_arg_;
    // The naming of arg_names_ in the argument scopes.
    uint64_t arg_naming_;
    // Set once a call could not be made in ints (see evaluate_int).
    mutable bool not_int_ = false;
};

}  // namespace game_logic
