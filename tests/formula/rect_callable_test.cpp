/*
 * Checks that formulas can read a rectangle's position and size through its view, which keeps its
 * own copy and refuses writes.
 */
#include "formula/rect_callable.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"

namespace {

TEST(RectCallable, AnswersCornersAndSizesAsInts) {
    const variant view(rect(10, 20, 30, 40).callable());
    const struct {
        const char* key;
        int value;
    } cases[] = {{"x", 10}, {"y", 20}, {"x2", 40}, {"y2", 60}, {"w", 30}, {"h", 40}};
    // The far corner is position plus size: x2 is 10 + 30 = 40 and y2 is 20 + 40 = 60.
    for (const auto& c : cases) {
        const variant v = view.query_value(c.key);
        EXPECT_TRUE(v.is_int()) << c.key;
        EXPECT_EQ(v.as_int(), c.value) << c.key;
    }
    EXPECT_TRUE(view.query_value("z").is_null());
    EXPECT_TRUE(view.query_value("X").is_null());
}

TEST(RectCallable, HoldsACopyAndIsReadOnly) {
    rect r(1, 2, 3, 4);
    const boost::intrusive_ptr<rect_callable> view(r.callable());
    // Changes the rectangle after the view was made; the view still answers 1.
    r = rect(9, 9, 9, 9);
    EXPECT_EQ(view->query_value("x").as_int(), 1);

    diagnostics::capture printed;
    view->set_value("x", variant(5));
    EXPECT_EQ(printed.take(), "ERROR: cannot set key 'x' on object\n");
    EXPECT_EQ(view->query_value("x").as_int(), 1);
}

}  // namespace
