/*
 * Checks the string helpers, the seeded random generator and the byte clamp against exact expected
 * results. Most cases sit in tables of input and expected output, and a loop runs each row and
 * prints its input on failure, so a new edge case is usually one more row. Where a helper prints,
 * a diagnostics capture is opened before the call and its text compared word for word. The tests
 * share no data of their own.
 */
#include "foundation/string_utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

namespace {

typedef std::vector<std::string> pieces;

TEST(Split, FlagsDecideStrippingAndEmptyPieces) {
    struct split_case {
        std::string text;
        char sep;
        int flags;
        pieces expected;
    };
    const int both = util::REMOVE_EMPTY | util::STRIP_SPACES;
    // Stripping comes before the test for emptiness: the middle piece of " a , ,b " is a single
    // blank, which both flags together drop, stripping alone turns into "", and no flags keep as
    // it is.
    const split_case cases[] = {
        {" a , ,b ", ',', both, {"a", "b"}},
        {" a , ,b ", ',', util::STRIP_SPACES, {"a", "", "b"}},
        {" a , ,b ", ',', 0, {" a ", " ", "b "}},
        {"", ',', 0, {""}},
        {"", ',', both, {}},
        {"a,,b,", ',', util::REMOVE_EMPTY, {"a", "b"}},
        {"a,,b,", ',', 0, {"a", "", "b", ""}},
        // Only blanks are skipped after a separator; the stripping of a piece takes any white
        // space.
        {"a,\tb\n", ',', util::STRIP_SPACES, {"a", "b"}},
        // With a blank separator and stripping, a run of blanks is one separator.
        {"a   b", ' ', util::STRIP_SPACES, {"a", "b"}},
        {"a   b", ' ', 0, {"a", "", "", "b"}},
        {"x:y", ':', both, {"x", "y"}},
    };
    for (const split_case& c : cases) {
        EXPECT_EQ(util::split(c.text, c.sep, c.flags), c.expected) << "'" << c.text << "'";
    }

    // The pieces are appended, so what the vector already holds must survive the call.
    pieces out = {"kept"};
    util::split_into("1, 2", out, ',', both);
    EXPECT_EQ(out, (pieces{"kept", "1", "2"}));
}

// A run of delimiters counts as one separator. A leading run still ends an empty first piece,
// while a trailing run adds nothing, which is why ",," gives a single empty piece.
TEST(Split, OnRunsOfDelimiters) {
    const std::pair<std::string, pieces> cases[] = {
        {"a,,b", {"a", "b"}}, {",a", {"", "a"}}, {"a,", {"a"}}, {"a, ;b", {"a", "b"}}, {"", {}},
        {",,", {""}},         {"abc", {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::split_on_chars(c.first, ", ;"), c.second) << c.first;
}

TEST(Join, PiecesAndIntegers) {
    EXPECT_EQ(util::join({"a", "b", "c"}, ','), "a,b,c");
    EXPECT_EQ(util::join({"a"}, ','), "a");
    EXPECT_EQ(util::join({}, ','), "");
    EXPECT_EQ(util::join({"", ""}, ';'), ";");

    const int values[] = {1, -2, 3};
    EXPECT_EQ(util::join_ints(values, 3), "1,-2,3");
    EXPECT_EQ(util::join_ints(values, 0), "");
}

// The count goes in as the capacity and comes back as the number of integers found, which may be
// larger: with room for 1, "4,18,7,245" stores 4 but reports 4 numbers. In " -3,+4 ,5" the blank
// after +4 ends the list at offset 6, so the 5 is not read.
TEST(SplitIntoInts, CountsBeyondCapacityAndStopsWhereTheNumbersEnd) {
    struct ints_case {
        std::string text;
        int capacity;
        int found;
        std::string::size_type stop;  // offset of the returned pointer
        std::vector<int> stored;
    };
    const ints_case cases[] = {
        {"4,18,7,245", 6, 4, 10, {4, 18, 7, 245}},
        {"4,18,7,245", 1, 4, 10, {4}},
        {"1,2,", 4, 2, 4, {1, 2}},
        {"1,x", 4, 1, 2, {1}},
        {" -3,+4 ,5", 4, 2, 6, {-3, 4}},
        {"", 4, 0, 0, {}},
        {"x", 4, 0, 0, {}},
        {"7", 0, 1, 1, {}},
    };
    for (const ints_case& c : cases) {
        // The buffer is longer than the largest capacity in the table and filled with 99, so a
        // write past the capacity shows up as a changed slot.
        std::vector<int> buf(8, 99);
        int count = c.capacity;
        const char* end = util::split_into_ints(c.text.c_str(), buf.data(), count);
        EXPECT_EQ(count, c.found) << c.text;
        EXPECT_EQ(end, c.text.c_str() + c.stop) << c.text;
        for (size_t i = 0; i < buf.size(); ++i) {
            EXPECT_EQ(buf[i], i < c.stored.size() ? c.stored[i] : 99) << c.text << " [" << i << "]";
        }
    }
}

TEST(SplitIntoInts, RegisteredTestPasses) {
    const std::vector<std::string> name = {"test_split_into_ints"};
    diagnostics::capture printed;
    EXPECT_TRUE(test::run_tests(&name));
    EXPECT_EQ(printed.take(), "TEST test_split_into_ints PASSED\nALL 1 TESTS PASSED\n");
}

TEST(WhiteSpace, ClassesAndStripping) {
    for (char c : std::string(" \t\n\v\f\r"))
        EXPECT_TRUE(util::portable_isspace(c)) << int(c);
    // Bytes from 0x80 up are negative where char is signed, and must not be classed as white space
    // there either.
    for (char c : std::string("a0_\x01\x7f\x80\xa0\xff")) {
        EXPECT_FALSE(util::portable_isspace(c)) << int(c);
        EXPECT_TRUE(util::notspace(c)) << int(c);
    }
    EXPECT_TRUE(util::c_isnewline('\n'));
    EXPECT_TRUE(util::c_isnewline('\r'));
    EXPECT_FALSE(util::c_isnewline('\v'));

    const std::pair<std::string, std::string> cases[] = {
        {" \t\n \r\n", ""}, {"  a b\t", "a b"}, {"a", "a"}, {"", ""}, {"\xa0x\xa0", "\xa0x\xa0"}};
    for (const auto& c : cases) {
        // Stripping works in place, so each row is copied first.
        std::string s = c.first;
        util::strip(s);
        EXPECT_EQ(s, c.second);
    }
}

TEST(Prefixes, StartsWithAndSubstringAfter) {
    EXPECT_TRUE(util::string_starts_with("--tests", "--"));
    EXPECT_TRUE(util::string_starts_with("ab", "ab"));
    EXPECT_TRUE(util::string_starts_with("ab", ""));
    EXPECT_FALSE(util::string_starts_with("a", "ab"));
    EXPECT_FALSE(util::string_starts_with("xb", "ab"));

    EXPECT_EQ(util::substring_after("--utility=x", "--utility="), "x");
    EXPECT_EQ(util::substring_after("abcdef", "xyz"), "def");  // the prefix is not compared
    // A text shorter than the prefix gives an empty result.
    EXPECT_EQ(util::substring_after("ab", "abc"), "");
}

TEST(Random, SequenceIsReproducibleFromTheSeed) {
    diagnostics::capture printed;
    rng::set_seed(42);
    EXPECT_EQ(printed.take(), "RANDOM SEED: 42\n");
    EXPECT_EQ(rng::get_seed(), 42u);

    rng::set_seed(1);
    EXPECT_EQ(rng::generate(), 16838);
    EXPECT_EQ(rng::generate(), 5758);

    // The state wraps modulo 2^32 and results stay within 0..32767.
    rng::set_seed(0xffffffffu);
    // ASSERT ends the test at the first value out of range instead of reporting up to 1000 of
    // them.
    for (int i = 0; i < 1000; ++i) {
        const int r = rng::generate();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(ClampToByte, LimitsToZeroTo255) {
    const std::pair<int, int> cases[] = {{-5, 0},    {0, 0},     {128, 128},
                                         {255, 255}, {256, 255}, {300, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(clamp_to_byte(c.first), c.second) << c.first;
}

}  // namespace
