// The level model, a formula callable. So far only the end of its loading exists: the uploads that
// loader threads queued while the level was built.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "formula/formula_callable.hpp"

class level : public game_logic::formula_callable {
public:
    // The second loading phase, on the main thread.
    void finish_loading();

    // Formulas read no keys of a level yet.
    variant get_value(const std::string& key) const override;
};

typedef boost::intrusive_ptr<level> level_ptr;
typedef boost::intrusive_ptr<const level> const_level_ptr;
