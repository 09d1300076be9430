// The base of everything placed in a level: its position and facing.
#pragma once

#include "formula/formula_callable.hpp"

class entity : public game_logic::formula_callable {
public:
    // Position in whole pixels.
    entity(int x, int y, bool face_right);

    // Whole pixels; the position is kept in hundredths, rounded down.
    int x() const;
    int y() const;
    bool face_right() const { return face_right_; }

    // The object's properties are not formula-visible yet: every key reads as null.
    variant get_value(const std::string& key) const override;

private:
    // In 1/100 pixel.
    int x_, y_;
    bool face_right_;
};
