/*
 * Cuts formula text into tokens, one per call: get_token looks at the character under the cursor,
 * chooses a rule, and returns the token with the cursor moved past it. A table settles the
 * characters that are always a token by themselves; the rest need a look at the next character or
 * a scan over a character class. Nothing is kept between calls, so a caller walks a text by
 * calling again until the cursor reaches the end. Tokens are iterators into the caller's text,
 * which must outlive them. Text that fits no rule raises token_error.
 */
#include "formula/formula_tokenizer.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

namespace formula_tokenizer {

namespace {

// A byte that is not a one-character token on its own; no token kind has this value.
const int OTHER = TOKEN_ARROW + 1;

// Character classes of the "C" locale, whatever locale the program has chosen since.
enum { LETTER = 1, DIGIT = 2, SPACE = 4, HEX = 8, LOWER = 16, WORD = 32 };

// Both arrays are indexed by byte value: kind gives the token type of a byte that is complete by
// itself, or OTHER, and flags the classes it belongs to.
struct char_tables {
    int kind[256];
    unsigned char flags[256];
};

constexpr char_tables make_tables() {
    char_tables t{};
    // Bytes that no later step touches, such as those above 127, keep OTHER and no class, so
    // get_token rejects them outside strings and comments.
    for (int i = 0; i < 256; ++i) {
        t.kind[i] = OTHER;
        t.flags[i] = 0;
    }
    // The order must match the token enum from TOKEN_OPEN_PAREN on, since the position is added to
    // it: '[' at position 2 becomes TOKEN_OPEN_PAREN + 2.
    const char singles[] = "()[]{},;:";
    for (int i = 0; singles[i]; ++i) {
        t.kind[static_cast<unsigned char>(singles[i])] = TOKEN_OPEN_PAREN + i;
    }
    // Only operators that never depend on what follows. '-', '<', '>', '!' and 'd' are left out
    // because get_token has to see the next character first.
    const char operators[] = ".+*/=%^";
    for (int i = 0; operators[i]; ++i) {
        t.kind[static_cast<unsigned char>(operators[i])] = TOKEN_OPERATOR;
    }
    for (int c = 'a'; c <= 'z'; ++c)
        t.flags[c] |= LETTER | LOWER | WORD;
    for (int c = 'A'; c <= 'Z'; ++c)
        t.flags[c] |= LETTER | WORD;
    for (int c = '0'; c <= '9'; ++c)
        t.flags[c] |= DIGIT | HEX | WORD;
    // Added to the bits set above: 'a' to 'f' end up as LETTER, LOWER, WORD and HEX together.
    for (int c = 'a'; c <= 'f'; ++c)
        t.flags[c] |= HEX;
    for (int c = 'A'; c <= 'F'; ++c)
        t.flags[c] |= HEX;
    t.flags[static_cast<unsigned char>('_')] |= WORD;
    const char spaces[] = " \t\n\v\f\r";
    for (int i = 0; spaces[i]; ++i)
        t.flags[static_cast<unsigned char>(spaces[i])] |= SPACE;
    return t;
}

// Constant-initialised, so it is ready even for formulas parsed by other static initialisers.
constexpr char_tables tables = make_tables();

inline unsigned flags_of(char c) {
    // char may be signed, and without the cast a byte above 127 would give a negative index.
    return tables.flags[static_cast<unsigned char>(c)];
}

// The flag may combine several classes; one match is enough.
inline bool has(char c, unsigned flag) {
    return (flags_of(c) & flag) != 0;
}

inline iterator skip_while(iterator i, iterator end, unsigned flag) {
    while (i != end && has(*i, flag))
        ++i;
    return i;
}

template <size_t N>
inline bool word_is(const char* word, size_t length, const char (&name)[N]) {
    // N counts the terminating NUL, hence N - 1. The length is compared first, so "index" does not
    // match "in" and memcmp never reads past the word.
    return length == N - 1 && std::memcmp(word, name, N - 1) == 0;
}

bool is_keyword(const char* w, size_t n) {
    return word_is(w, n, "functions") || word_is(w, n, "def");
}

bool is_word_operator(const char* w, size_t n) {
    return word_is(w, n, "not") || word_is(w, n, "and") || word_is(w, n, "or") ||
           word_is(w, n, "where") || word_is(w, n, "in");
}

// Moves the caller's cursor as well as building the token. The start is taken by value, so it is
// unaffected when the cursor changes.
token make(TOKEN_TYPE type, iterator begin, iterator& cursor, iterator token_end) {
    cursor = token_end;
    return token{type, begin, token_end};
}

// The message ends in a line break on the diagnostics stream only.
[[noreturn]] void fail(const std::string& message) {
    diagnostics::out() << message << "\n";
    throw token_error(message);
}

// The message quotes everything from the bad character to the end of the text, not just that
// character. The cursor is left where it was.
[[noreturn]] void unrecognized(iterator begin, iterator end) {
    fail("Unrecognized token: '" + std::string(begin, end) + "'");
}

// A string or comment runs to the next occurrence of its own first character.
token delimited(TOKEN_TYPE type, iterator& cursor, iterator end) {
    const iterator begin = cursor;
    const char* text = &*begin;
    // Searches the text after the opening character; for 'ab' the match is at offset 3, so the
    // token has four characters and includes both quotes. There is no escape, but a ' may stand
    // inside a string delimited by ~. If the opening character is the last one, the search length
    // is 0 and finds nothing.
    const void* close = std::memchr(text + 1, *begin, end - begin - 1);
    if (!close) {
        // Only this failure uses up the text; the other errors leave the cursor on the offending
        // character, so a caller that catches them must move on by itself.
        cursor = end;
        fail("Unterminated string or comment");
    }
    return make(type, begin, cursor, begin + (static_cast<const char*>(close) - text) + 1);
}

token word(iterator& cursor, iterator end) {
    const iterator begin = cursor;
    // Collects the classes of all characters in the word, so that one test afterwards tells
    // whether it held a lower-case letter.
    unsigned seen = 0;
    iterator i = begin;
    while (i != end && has(*i, WORD))
        seen |= flags_of(*i++);
    const char* text = &*begin;
    const size_t length = i - begin;
    // One lower-case letter is enough for an identifier: "Max" is one, while "MAX_SPEED" is a
    // constant. The reserved words below replace this first choice and are matched in lower case
    // only, so "AND" stays a constant.
    TOKEN_TYPE type = (seen & LOWER) ? TOKEN_IDENTIFIER : TOKEN_CONSTANT;
    if (is_keyword(text, length)) {
        type = TOKEN_KEYWORD;
    } else if (is_word_operator(text, length)) {
        type = TOKEN_OPERATOR;
    }
    return make(type, begin, cursor, i);
}

}  // namespace

// Whitespace and comments are returned as tokens too, so the tokens of a text join up without
// gaps. The cursor must not be at the end, because the first character is read unconditionally.
token get_token(iterator& cursor, iterator end) {
    FATAL_CHECK(cursor != end, "get_token called at the end of the formula text");
    const iterator begin = cursor;
    const char c = *cursor;
    const int kind = tables.kind[static_cast<unsigned char>(c)];
    if (kind != OTHER) return make(static_cast<TOKEN_TYPE>(kind), begin, cursor, begin + 1);

    const bool has_next = end - begin > 1;
    // No token test below matches a NUL, so it stands for "no next character".
    const char next = has_next ? begin[1] : '\0';
    switch (c) {
        // "0x4" is one integer token. Any other 0 leaves the switch and is scanned as an ordinary
        // number below.
        case '0':
            if (next == 'x')
                return make(TOKEN_INTEGER, begin, cursor, skip_while(begin + 2, end, HEX));
            break;
        case '#':
            return delimited(TOKEN_COMMENT, cursor, end);
        case '\'':
        case '~':
            return delimited(TOKEN_STRING, cursor, end);
        case '-':
            if (next == '>') return make(TOKEN_ARROW, begin, cursor, begin + 2);
            return make(TOKEN_OPERATOR, begin, cursor, begin + 1);
        case '!':
        case '<':
        case '>':
            // "<=", ">=" and "!=" are taken whole. '<' and '>' are also operators alone, but '!'
            // is not, since negation is written "not".
            if (next == '=') return make(TOKEN_OPERATOR, begin, cursor, begin + 2);
            if (c == '!') {
                fail("Unexpected character in formula: '!'");
            }
            return make(TOKEN_OPERATOR, begin, cursor, begin + 1);
        // In "1d6" the d is followed by a digit and becomes an operator between two integers,
        // while in "def" it is followed by a letter and the word rule applies. A d further inside
        // a word never gets here, because word() takes the whole word at once.
        case 'd':
            // The dice operator, unless the d begins a word or ends the text.
            if (has_next && !has(next, LETTER))
                return make(TOKEN_OPERATOR, begin, cursor, begin + 1);
            break;
        default:
            break;
    }

    if (has(c, SPACE)) return make(TOKEN_WHITESPACE, begin, cursor, skip_while(begin, end, SPACE));
    if (has(c, DIGIT)) {
        iterator i = skip_while(begin, end, DIGIT);
        // "12" is an integer and "0.35" a decimal. The scan takes one point only, so "1.5.2" gives
        // 1.5, then the operator '.', then 2. A leading point is also an operator, as the table
        // lookup comes first.
        if (i == end || *i != '.') return make(TOKEN_INTEGER, begin, cursor, i);
        return make(TOKEN_DECIMAL, begin, cursor, skip_while(i + 1, end, DIGIT));
    }
    // Digits may continue a word but not begin one; they were handled just above.
    if (has(c, LETTER) || c == '_') return word(cursor, end);
    unrecognized(begin, end);
}

namespace {

UNIT_TEST(tokenizer_test) {
    const std::string text = "(abc + 0x4 * (5+3))*2 in [4,5]";
    const std::vector<std::string> texts = {"(", "abc", " ", "+", " ", "0x4", " ", "*",
                                            " ", "(",   "5", "+", "3", ")",   ")", "*",
                                            "2", "in",  "[", "4", ",", "5",   "]"};
    const std::vector<TOKEN_TYPE> kinds = {
        TOKEN_OPEN_PAREN, TOKEN_IDENTIFIER, TOKEN_WHITESPACE, TOKEN_OPERATOR,    TOKEN_WHITESPACE,
        TOKEN_INTEGER,    TOKEN_WHITESPACE, TOKEN_OPERATOR,   TOKEN_WHITESPACE,  TOKEN_OPEN_PAREN,
        TOKEN_INTEGER,    TOKEN_OPERATOR,   TOKEN_INTEGER,    TOKEN_CLOSE_PAREN, TOKEN_CLOSE_PAREN,
        TOKEN_OPERATOR,   TOKEN_INTEGER};
    // get_token moves this cursor itself, so each pass picks up where the last token ended. The
    // loop makes 17 passes, the last on the 2 after the closing parentheses.
    iterator cursor = text.begin();
    // The text holds more tokens than are compared.
    for (size_t i = 0; i < kinds.size(); ++i) {
        const token t = get_token(cursor, text.end());
        CHECK_EQ(std::string(t.begin, t.end), texts[i]);
        CHECK_EQ(t.type, kinds[i]);
    }
}

// Object-type formula text of the usual mix: def functions, comments, nested calls, lists of
// quoted names and word operators.
const char bench_sample[] =
    "{\n"
    "\tdef is_enemy(obj) obj.type in ['ant_black', 'ant_red', 'bat', 'spider', 'crow'] and\n"
    "\t\tnot obj.hitpoints <= 0 #enemies that are already dying do not count#;\n"
    "\tdef distance(a, b) abs(a.midpoint_x - b.midpoint_x) + abs(a.midpoint_y - "
    "b.midpoint_y);\n"
    "\tdef nearest(objs) choose(objs, -distance(self, value)) #closest first#;\n"
    "\tdef facing_towards(obj) if(obj.midpoint_x < midpoint_x, facing = -1, facing = 1);\n"
    "\tdef attack_strength(level) if(level > 3, 2 * level + 1d6, level + 1d4) "
    "#dice add a little chance#;\n"
    "\tdef jump_speed(weight) -(1200 + weight * 3) / 2;\n"
    "\tdef can_see(obj) abs(obj.midpoint_x - midpoint_x) < 400 and abs(obj.midpoint_y - "
    "midpoint_y) < 200;\n"
    "\tdef drop_kind(roll) if(roll < 20, 'coin_gold', roll < 60, 'coin_silver', "
    "'heart_small');\n"
    "\tdef hurt(obj, amount) [set(obj.hitpoints, obj.hitpoints - amount), "
    "sound('hit.wav'),\n"
    "\t\tspawn('hit_particles', obj.midpoint_x, obj.midpoint_y, facing)];\n"
    "\tdef patrol(left_edge, right_edge) if(x < left_edge, [facing(1), set(velocity_x, 200)],\n"
    "\t\tx > right_edge, [facing(-1), set(velocity_x, -200)], []);\n"
    "\tdef fade(time_left) set(alpha, max(0, min(255, time_left * 8)));\n"
    "\tdef wobble(cycle) sin(cycle * 12) * 0.35 + cos(cycle * 7) * 0.15;\n"
    "\tdef pick_target(candidates) if(size(candidates) = 0, null, "
    "nearest(filter(candidates, is_enemy(value))));\n"
    "\tdef score_for(kind) if(kind = 'ant_black', 50, kind = 'ant_red', 75, kind = 'bat', 100,\n"
    "\t\tkind in ['spider', 'crow'], 150, 10);\n"
    "\tdef arc(start, height, t) start - height * 4 * t * (1000 - t) / 1000000;\n"
    "\tdef clamp_speed(v, limit) max(-limit, min(limit, v));\n"
    "\tdef in_water(obj) obj.midpoint_y > level.water_level and not obj.type in ['fish', "
    "'frog'];\n"
    "\tdef bounce(v) if(abs(v) < 50, 0, -v * 3 / 4) #lose a quarter on each bounce#;\n"
    "\tdef colour_for(state) if(state = 'angry', 0xFF0000, state = 'calm', 0x00FF00, "
    "0xFFFFFF);\n"
    "\tdef message(name, count) ~Well done, {name}! You found {count} of them.~\n"
    "}\n"
    "#process runs every cycle; keep it cheap#\n"
    "if(is_enemy(level.player) or not can_see(level.player), [],\n"
    "\t[facing_towards(level.player),\n"
    "\t set(velocity_x, clamp_speed(velocity_x + facing * 40, 600)),\n"
    "\t if(is_standing and level.cycle % 50 = 0, set(velocity_y, jump_speed(mass)), []),\n"
    "\t if(distance(self, level.player) < 64, hurt(level.player, attack_strength(difficulty)),\n"
    "\t\t[]),\n"
    "\t map(filter(level.chars, is_enemy(value) and distance(self, value) < 128),\n"
    "\t\t'enemy', set(enemy.velocity_x, enemy.velocity_x + wobble(cycle) * 100)),\n"
    "\t if(hitpoints < max_hitpoints / 4 and not (type in ['boss_ant', 'boss_bat']),\n"
    "\t\t[fade(time_in_animation), spawn(drop_kind(1d100), midpoint_x, midpoint_y, 1)], []),\n"
    "\t set(brightness, 255 + wobble(cycle) * 20) #pulse while close#,\n"
    "\t patrol(start_x - 320, start_x + 320)\n"
    "\t] where start_x = 512 where MAX_SPEED = 900\n";

// Keeps the benchmark's work from being optimised away.
volatile int bench_sink;

// Each iteration walks the whole sample from its start, and the walk ends because every token
// takes at least one character. The token types are summed so that each result is used.
BENCHMARK(tokenizer_bench) {
    static const std::string text(bench_sample);
    int sink = 0;
    BENCHMARK_LOOP {
        iterator cursor = text.begin();
        while (cursor != text.end())
            sink += get_token(cursor, text.end()).type;
    }
    bench_sink = sink;
}

}  // namespace

}  // namespace formula_tokenizer
