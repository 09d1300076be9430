/*
 * Checks that the pool hands out one comparable handle per expression text, that handles match
 * whole ids, and that a leading bang inverts the match. Text that does not compile throws instead
 * of yielding a handle.
 */
#include "tiles/regex_pool.hpp"

#include <gtest/gtest.h>

namespace {

bool whole_match(regex_handle h, const std::string& id) {
    return h.matches(id.data(), id.data() + id.size());
}

TEST(RegexPool, OneHandlePerText) {
    EXPECT_EQ(get_regex_from_pool("gr[as]+"), get_regex_from_pool("gr[as]+"));
    EXPECT_NE(get_regex_from_pool("gr[as]+"), get_regex_from_pool("gr[as]*"));
}

TEST(RegexPool, LeadingBangIsAMarkedHandleOfItsOwn) {
    const regex_handle plain = get_regex_from_pool("ab");
    const regex_handle negated = get_regex_from_pool("!ab");
    EXPECT_TRUE(negated.negated());
    EXPECT_FALSE(plain.negated());
    // The positive side matches the same ids as the plain handle but still compares unequal to it,
    // so handle equality does not mean equal matching.
    EXPECT_NE(negated.positive(), plain);
    EXPECT_EQ(negated, get_regex_from_pool("!ab"));
    EXPECT_FALSE(whole_match(negated, "ab"));
    EXPECT_TRUE(whole_match(negated, "abc"));
    EXPECT_TRUE(whole_match(negated.positive(), "ab"));
}

TEST(RegexPool, EmptyTextMatchesOnlyTheEmptyId) {
    EXPECT_EQ(get_regex_from_pool(""), empty_regex());
    EXPECT_TRUE(whole_match(empty_regex(), ""));
    EXPECT_FALSE(whole_match(empty_regex(), "a"));
}

TEST(RegexPool, MatchesTheWholeId) {
    EXPECT_FALSE(whole_match(get_regex_from_pool("gr"), "grs"));
    EXPECT_TRUE(whole_match(get_regex_from_pool("gr."), "grs"));
}

TEST(RegexPool, ExpressionThatDoesNotCompileThrowsEachTime) {
    EXPECT_THROW(get_regex_from_pool("a("), boost::regex_error);
    // A failed first attempt must leave nothing behind in the pool that a second request could
    // return.
    EXPECT_THROW(get_regex_from_pool("a("), boost::regex_error);
    try {
        get_cell_regex("!b[");
        FAIL();
    } catch (const cell_expression_error& e) {
        // The error carries the cell's text with its bang.
        EXPECT_EQ(e.cell, "!b[");
        EXPECT_FALSE(e.reason.empty());
    }
}

}  // namespace
