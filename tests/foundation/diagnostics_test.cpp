/*
 * Checks that captures of the diagnostic stream nest, and that each one gives the stream back to
 * whatever was receiving it before.
 */
#include "foundation/diagnostics.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

TEST(Diagnostics, CapturesNestAndPutTheStreamBack) {
    EXPECT_EQ(&diagnostics::out(), &std::cerr);
    std::ostringstream harness;
    diagnostics::redirect(&harness);
    {
        diagnostics::capture outer;
        diagnostics::out() << "one\n";
        {
            diagnostics::capture inner;
            diagnostics::out() << "two\n";
            EXPECT_EQ(inner.take(), "two\n");
            // Taking the text also empties the capture.
            EXPECT_EQ(inner.take(), "");
        }
        diagnostics::out() << "three\n";
        // What the inner capture received does not reach the outer one.
        EXPECT_EQ(outer.take(), "one\nthree\n");
    }
    diagnostics::out() << "four\n";
    EXPECT_EQ(harness.str(), "four\n");
    // Has to happen while harness still exists, or the global stream would point to a destroyed
    // object.
    diagnostics::redirect(nullptr);
    EXPECT_EQ(&diagnostics::out(), &std::cerr);
}

}  // namespace
