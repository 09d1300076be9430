// Forward declarations of the formula object and its shared pointers, for headers that only hold
// one.
#pragma once

#include <boost/shared_ptr.hpp>

namespace game_logic {

class formula;
typedef boost::shared_ptr<formula> formula_ptr;
typedef boost::shared_ptr<const formula> const_formula_ptr;

}  // namespace game_logic
