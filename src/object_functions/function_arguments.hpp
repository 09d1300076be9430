// How the built-in object functions read their arguments: integers, texts, objects and levels,
// each of the one kind the function takes. A value of another kind raises the formula type
// error, which stops the program.
#pragma once

#include <cstddef>
#include <string>

#include "formula/formula_function.hpp"
#include "formula/variant.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "objects/entity.hpp"

// Null is 0, an int itself, a decimal truncated toward zero.
int integer_argument(const variant& v);
// The text of a string.
const std::string& string_argument(const variant& v);
// The entity behind an object; a null value or an object of another class raise "could not
// convert type".
entity_ptr entity_argument(const variant& v);
// The same for a level, and for a custom object.
level_ptr level_argument(const variant& v);
custom_object_ptr custom_object_argument(const variant& v);

// The base of the built-in object functions: the argument readers above, applied to argument n
// of the call evaluated against the formula's callable. The forms with a value for an absent
// argument serve the functions whose last arguments may be left out.
class object_function : public game_logic::function_expression {
public:
    using function_expression::function_expression;

protected:
    bool has_arg(std::size_t n) const { return n < args().size(); }
    variant arg(const game_logic::formula_callable& variables, std::size_t n) const {
        return args()[n]->evaluate(variables);
    }
    int integer_arg(const game_logic::formula_callable& variables, std::size_t n) const {
        return integer_argument(arg(variables, n));
    }
    int integer_arg(const game_logic::formula_callable& variables, std::size_t n,
                    int absent) const {
        return has_arg(n) ? integer_arg(variables, n) : absent;
    }
    std::string string_arg(const game_logic::formula_callable& variables, std::size_t n) const {
        return string_argument(arg(variables, n));
    }
    std::string string_arg(const game_logic::formula_callable& variables, std::size_t n,
                           const std::string& absent) const {
        return has_arg(n) ? string_arg(variables, n) : absent;
    }
    entity_ptr entity_arg(const game_logic::formula_callable& variables, std::size_t n) const {
        return entity_argument(arg(variables, n));
    }
    level_ptr level_arg(const game_logic::formula_callable& variables, std::size_t n) const {
        return level_argument(arg(variables, n));
    }
};
