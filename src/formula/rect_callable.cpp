/*
 * Lets formulas read a rect by key, with null for a key it does not know.
 */
#include "formula/rect_callable.hpp"

rect_callable::~rect_callable() {}

variant rect_callable::get_value(const std::string& key) const {
    if (key == "x") return variant(rect_.x());
    if (key == "y") return variant(rect_.y());
    if (key == "x2") return variant(rect_.x2());
    if (key == "y2") return variant(rect_.y2());
    if (key == "w") return variant(rect_.w());
    if (key == "h") return variant(rect_.h());
    return variant();
}

// The view copies the rect, so later changes to this one do not show.
rect_callable* rect::callable() const {
    return new rect_callable(*this);
}
