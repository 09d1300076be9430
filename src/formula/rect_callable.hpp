// The read-only formula view of a rect: its corners and sizes as ints.
#pragma once

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"

class rect_callable : public game_logic::formula_callable {
public:
    explicit rect_callable(const rect& r) : rect_(r) {}
    ~rect_callable();

    variant get_value(const std::string& key) const override;

private:
    rect rect_;
};
