#include "formula/formula_tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "registered_test_support.hpp"

namespace {

using namespace formula_tokenizer;

typedef std::vector<std::pair<std::string, TOKEN_TYPE>> token_list;

// Tokenizes [begin, end), checking that the tokens follow each other without gaps and that the
// cursor always stops at the token's end.
token_list tokenize(std::string::const_iterator begin, std::string::const_iterator end) {
    token_list result;
    iterator cursor = begin;
    while (cursor != end) {
        const iterator before = cursor;
        const token t = get_token(cursor, end);
        EXPECT_TRUE(t.begin == before);
        EXPECT_TRUE(t.end == cursor);
        EXPECT_TRUE(t.end > t.begin && t.end <= end);
        result.emplace_back(std::string(t.begin, t.end), t.type);
    }
    return result;
}

token_list tokenize(const std::string& text) {
    return tokenize(text.begin(), text.end());
}

const TOKEN_TYPE OP = TOKEN_OPERATOR, STR = TOKEN_STRING, CONST = TOKEN_CONSTANT,
                 ID = TOKEN_IDENTIFIER, INT = TOKEN_INTEGER, DEC = TOKEN_DECIMAL,
                 WS = TOKEN_WHITESPACE, KW = TOKEN_KEYWORD, COMMENT = TOKEN_COMMENT,
                 ARROW = TOKEN_ARROW;

struct token_case {
    std::string text;
    token_list tokens;
};

TEST(FormulaTokenizer, CutsTextIntoTokens) {
    const std::vector<token_case> cases = {
        {"", {}},
        // The one-character kinds, values fixed for the grammar.
        {"()[]{},;:",
         {{"(", TOKEN_OPEN_PAREN},
          {")", TOKEN_CLOSE_PAREN},
          {"[", TOKEN_OPEN_SQUARE},
          {"]", TOKEN_CLOSE_SQUARE},
          {"{", TOKEN_OPEN_BRACE},
          {"}", TOKEN_CLOSE_BRACE},
          {",", TOKEN_COMMA},
          {";", TOKEN_SEMICOLON},
          {":", TOKEN_COLON}}},
        {".+*/=%^", {{".", OP}, {"+", OP}, {"*", OP}, {"/", OP}, {"=", OP}, {"%", OP}, {"^", OP}}},
        // Dice: a d that neither begins a word nor ends the text.
        {"3d6", {{"3", INT}, {"d", OP}, {"6", INT}}},
        {"d6", {{"d", OP}, {"6", INT}}},
        {"d_x", {{"d", OP}, {"_x", ID}}},
        {"dx", {{"dx", ID}}},
        {"ad", {{"ad", ID}}},
        {"1+d", {{"1", INT}, {"+", OP}, {"d", ID}}},
        {"d d", {{"d", OP}, {" ", WS}, {"d", ID}}},
        // Arrow and the comparison operators.
        {"x->y", {{"x", ID}, {"->", ARROW}, {"y", ID}}},
        {"x - > y", {{"x", ID}, {" ", WS}, {"-", OP}, {" ", WS}, {">", OP}, {" ", WS}, {"y", ID}}},
        {"-", {{"-", OP}}},
        {"==", {{"=", OP}, {"=", OP}}},
        {"=<", {{"=", OP}, {"<", OP}}},
        {"<>", {{"<", OP}, {">", OP}}},
        {"a!=b<=c>=d",
         {{"a", ID}, {"!=", OP}, {"b", ID}, {"<=", OP}, {"c", ID}, {">=", OP}, {"d", ID}}},
        // Strings and comments end at their own delimiter; there is no escape.
        {"'it''s'", {{"'it'", STR}, {"'s'", STR}}},
        {"'~'", {{"'~'", STR}}},
        {"~it's~", {{"~it's~", STR}}},
        {"'a#b'#c'd#", {{"'a#b'", STR}, {"#c'd#", COMMENT}}},
        {"'line\nbreak'", {{"'line\nbreak'", STR}}},
        {"##", {{"##", COMMENT}}},
        // Numbers.
        {"0x", {{"0x", INT}}},
        {"0xFFg", {{"0xFF", INT}, {"g", ID}}},
        {"0x1aF", {{"0x1aF", INT}}},
        {"0", {{"0", INT}}},
        {"007", {{"007", INT}}},
        {"1.", {{"1.", DEC}}},
        {"1.5.2", {{"1.5", DEC}, {".", OP}, {"2", INT}}},
        {".5", {{".", OP}, {"5", INT}}},
        {"12abc", {{"12", INT}, {"abc", ID}}},
        // Words: constants have no lower-case letter; word operators and keywords by whole word.
        {"_", {{"_", CONST}}},
        {"A_B2", {{"A_B2", CONST}}},
        {"SCREEN_WIDTH", {{"SCREEN_WIDTH", CONST}}},
        {"aB", {{"aB", ID}}},
        {"Speed", {{"Speed", ID}}},
        {"not and or where in",
         {{"not", OP},
          {" ", WS},
          {"and", OP},
          {" ", WS},
          {"or", OP},
          {" ", WS},
          {"where", OP},
          {" ", WS},
          {"in", OP}}},
        {"functions def", {{"functions", KW}, {" ", WS}, {"def", KW}}},
        {"inside defs NOT org",
         {{"inside", ID},
          {" ", WS},
          {"defs", ID},
          {" ", WS},
          {"NOT", CONST},
          {" ", WS},
          {"org", ID}}},
        // Every "C" locale space character, in one run.
        {" \t\n\v\f\rx", {{" \t\n\v\f\r", WS}, {"x", ID}}},
    };
    for (const token_case& c : cases) {
        EXPECT_EQ(tokenize(c.text), c.tokens) << "text: " << c.text;
    }
}

// What get_token wrote, reading the first cut characters of text, before the token_error it must
// end in, which carries the same message; cursor receives where it left the cursor.
std::string error_output(const std::string& text, size_t cut, iterator* cursor = nullptr) {
    iterator at = text.begin();
    diagnostics::capture printed;
    std::string message;
    try {
        get_token(at, text.begin() + cut);
        ADD_FAILURE() << "no token_error: " << text;
    } catch (const token_error& e) {
        message = e.message;
    }
    if (cursor) *cursor = at;
    const std::string out = printed.take();
    EXPECT_EQ(out, message + "\n") << "text: " << text;
    return out;
}

struct error_case {
    std::string text;
    std::string message;
};

TEST(FormulaTokenizer, ReportsLexicalErrors) {
    const std::vector<error_case> cases = {
        {"'abc", "Unterminated string or comment\n"},
        {"~abc'", "Unterminated string or comment\n"},
        {"#comment", "Unterminated string or comment\n"},
        {"'", "Unterminated string or comment\n"},
        {"!x", "Unexpected character in formula: '!'\n"},
        {"!", "Unexpected character in formula: '!'\n"},
        {"$x + 1", "Unrecognized token: '$x + 1'\n"},
        {"&", "Unrecognized token: '&'\n"},
        {"|", "Unrecognized token: '|'\n"},
        {"?", "Unrecognized token: '?'\n"},
        {"\"s\"", "Unrecognized token: '\"s\"'\n"},
        {"\\", "Unrecognized token: '\\'\n"},
        {"\xc3\xa9t\xc3\xa9", "Unrecognized token: '\xc3\xa9t\xc3\xa9'\n"},
        {std::string(1, '\0'), std::string("Unrecognized token: '") + '\0' + "'\n"},
    };
    for (const error_case& c : cases)
        EXPECT_EQ(error_output(c.text, c.text.size()), c.message) << "text: " << c.text;
}

TEST(FormulaTokenizer, UnterminatedStringMovesTheCursorToTheEnd) {
    const std::string text = "'never closed";
    iterator cursor = text.begin();
    error_output(text, text.size(), &cursor);
    EXPECT_TRUE(cursor == text.end());
}

struct cut_case {
    std::string text;
    size_t cut;  // the end handed to the tokenizer lies this far into the text
    token_list tokens;
};

// The characters after the end would change the tokens if they were read.
TEST(FormulaTokenizer, NeverLooksPastTheEnd) {
    const std::vector<cut_case> cases = {
        {"0x1", 1, {{"0", INT}}},    {"0xff", 3, {{"0xf", INT}}}, {"->", 1, {{"-", OP}}},
        {"<=", 1, {{"<", OP}}},      {"d6", 1, {{"d", ID}}},      {"12.5", 2, {{"12", INT}}},
        {"12.5", 3, {{"12.", DEC}}}, {"abc", 1, {{"a", ID}}},     {"def", 2, {{"de", ID}}},
        {"inx", 2, {{"in", OP}}},    {"  x", 1, {{" ", WS}}},
    };
    for (const cut_case& c : cases) {
        EXPECT_EQ(tokenize(c.text.begin(), c.text.begin() + c.cut), c.tokens)
            << "text: " << c.text << " cut at " << c.cut;
    }

    EXPECT_EQ(error_output("'ab'", 3), "Unterminated string or comment\n");
    EXPECT_EQ(error_output("!=", 1), "Unexpected character in formula: '!'\n");
}

// Every prefix of a text with each kind of token ends somewhere inside a token.
TEST(FormulaTokenizer, EveryPrefixStaysInsideItsRange) {
    const std::string text =
        "def f(x) x->y where Z = 0x1F + 3d6 - 1.25 # note 'a' # ~s'~ 'q' != <= >= not_a in[1]";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const iterator end = text.begin() + cut;
        iterator cursor = text.begin();
        std::string joined;
        const diagnostics::capture quiet;
        try {
            while (cursor != end) {
                const token t = get_token(cursor, end);
                ASSERT_TRUE(t.end <= end) << "cut at " << cut;
                joined.append(t.begin, t.end);
            }
            EXPECT_EQ(joined, text.substr(0, cut));
        } catch (token_error&) {
            // Only a prefix that cuts a string, a comment or "!=" in two may fail.
            EXPECT_TRUE(cursor <= end);
        }
    }
}

TEST(FormulaTokenizerDeathTest, RefusesACursorAtTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string text = "x";
    iterator cursor = text.end();
    EXPECT_DEATH(get_token(cursor, text.end()),
                 "ASSERTION FAILED: get_token called at the end of the formula text");
}

TEST(FormulaTokenizer, RegisteredTestAndBenchmarkRun) {
    const registered_run run = run_registered_tests({"tokenizer_test"});
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(run.report, "TEST tokenizer_test PASSED\nALL 1 TESTS PASSED\n");

    // The sample text must tokenize cleanly, or the figure measures an exception.
    EXPECT_NO_THROW(run_registered_benchmark("tokenizer_bench", {3}));
}

}  // namespace
