// Cuts formula text into tokens, one at a time, for the formula constructor: the lexical classes
// of the language (operators, strings, comments, numbers, keywords, constants, identifiers).
#pragma once

#include <string>
#include <utility>

namespace formula_tokenizer {

typedef std::string::const_iterator iterator;

// ORDER MATTERS: the grammar and the registered test compare these by value, and the tokenizer's
// character table keeps the kind of each one-character token in a byte, with the value after
// TOKEN_ARROW meaning none; new kinds go after TOKEN_ARROW.
enum TOKEN_TYPE {
    TOKEN_OPERATOR,
    TOKEN_STRING,
    TOKEN_CONSTANT,
    TOKEN_IDENTIFIER,
    TOKEN_INTEGER,
    TOKEN_DECIMAL,
    TOKEN_OPEN_PAREN,
    TOKEN_CLOSE_PAREN,
    TOKEN_OPEN_SQUARE,
    TOKEN_CLOSE_SQUARE,
    TOKEN_OPEN_BRACE,
    TOKEN_CLOSE_BRACE,
    TOKEN_COMMA,
    TOKEN_SEMICOLON,
    TOKEN_COLON,
    TOKEN_WHITESPACE,
    TOKEN_KEYWORD,
    TOKEN_COMMENT,
    TOKEN_ARROW,
};

// Points into the formula text, which outlives the token.
struct token {
    TOKEN_TYPE type;
    iterator begin, end;
};

// A lexical error. The message is the report already written to the diagnostics stream, without
// its final line break.
struct token_error {
    explicit token_error(std::string m) : message(std::move(m)) {}
    std::string message;
};

// The token that starts at the cursor, which must be before end; the cursor is left at the
// token's end. Never looks at or past end.
token get_token(iterator& cursor, iterator end);

}  // namespace formula_tokenizer
