#include "formula/formula_grammar.hpp"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expression_nodes.hpp"
#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_function.hpp"
#include "formula/formula_operators.hpp"
#include "formula/formula_optimizer.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"

namespace game_logic {

using namespace formula_tokenizer;

namespace {

// Per thread: level preload threads parse formulas while the main thread does.
thread_local bool reading_stored_value = false;
thread_local int parse_depth = 0;

[[noreturn]] void nested_too_deeply() {
    throw_formula_error("formula nested too deeply: more than " + std::to_string(max_parse_depth) +
                        " levels\n");
}

struct parse_depth_guard {
    parse_depth_guard() {
        if (parse_depth >= max_parse_depth) nested_too_deeply();
        ++parse_depth;
    }
    ~parse_depth_guard() { --parse_depth; }
};

// One expression per piece between the commas outside every bracket; a trailing comma is allowed.
void parse_args(const token* i1, const token* i2, std::vector<expression_ptr>* res,
                function_symbol_table* symbols, const formula_callable_definition* def,
                bool* can_optimize);

std::string text_of(const token& t) {
    return std::string(t.begin, t.end);
}

// The source text from the first token's start to the last token's end.
std::string text_of(const token* i1, const token* i2) {
    if (i1 == i2) return std::string();
    return std::string(i1->begin, (i2 - 1)->end);
}

template <size_t N>
bool token_is(const token& t, const char (&text)[N]) {
    return static_cast<size_t>(t.end - t.begin) == N - 1 && std::equal(t.begin, t.end, text);
}

// The bracket kinds a scan counts. The scans differ on purpose: a range need not be balanced
// (the inside of "(a)(b)" is "a)(b"), and a slice colon inside braces counts as outside.
enum bracket_kinds {
    parens = 1,
    squares = 2,
    braces = 4,
    all_brackets = parens | squares | braces
};

// The change of depth the token makes over the counted kinds: 1 opening, -1 closing, else 0.
int bracket_step(const token& t, int kinds = all_brackets) {
    switch (t.type) {
        case TOKEN_OPEN_PAREN:
            return kinds & parens ? 1 : 0;
        case TOKEN_CLOSE_PAREN:
            return kinds & parens ? -1 : 0;
        case TOKEN_OPEN_SQUARE:
            return kinds & squares ? 1 : 0;
        case TOKEN_CLOSE_SQUARE:
            return kinds & squares ? -1 : 0;
        case TOKEN_OPEN_BRACE:
            return kinds & braces ? 1 : 0;
        case TOKEN_CLOSE_BRACE:
            return kinds & braces ? -1 : 0;
        default:
            return 0;
    }
}

[[noreturn]] void fail(const std::string& message) {
    throw_formula_error(message);
}

[[noreturn]] void fail_quoting(const char* message, const token* i1, const token* i2) {
    fail(message + text_of(i1, i2) + "'\n");
}

// How strongly "[", "(" and "." bind: more than every other operator.
const int postfix_precedence = 14;

struct operator_entry {
    std::string_view text;
    // A smaller number binds more weakly.
    int precedence;
    // Of the two-operand node: the first character, except for the word and two-character
    // operators. "not" inside a range keeps its 'n'; "where" and "." build nodes of their own.
    int code;
};

// Every operator token the tokenizer makes. "->" is a token kind of its own and never reaches the
// scan; its entry completes the order of precedence.
const operator_entry operators[] = {
    {"->", 1, '-'},     {"not", 2, 'n'},   {"where", 3, 'w'},  {"or", 4, OP_OR},
    {"and", 5, OP_AND}, {"in", 6, OP_IN},  {"=", 7, OP_EQ},    {"!=", 7, OP_NEQ},
    {"<", 7, OP_LT},    {">", 7, OP_GT},   {"<=", 7, OP_LTE},  {">=", 7, OP_GTE},
    {"+", 8, OP_ADD},   {"-", 8, OP_SUB},  {"*", 9, OP_MUL},   {"/", 10, OP_DIV},
    {"%", 11, OP_MOD},  {"^", 12, OP_POW}, {"d", 13, OP_DICE}, {".", postfix_precedence, '.'},
};

const operator_entry* find_operator(const token& t) {
    const size_t length = t.end - t.begin;
    for (const operator_entry& entry : operators) {
        if (entry.text[0] == *t.begin && entry.text.size() == length &&
            std::equal(t.begin, t.end, entry.text.begin())) {
            return &entry;
        }
    }
    return nullptr;
}

const operator_entry& operator_of(const token& t) {
    if (const operator_entry* entry = find_operator(t)) return *entry;
    fatal::report("src/formula", 925,
                  " ASSERTION FAILED: ", "precedence_map.count(std::string(t.begin,t.end))");
}

// The levels that parsing the tokens is sure to take, found in one pass. Each piece between
// separators (commas, colons, semicolons, arrows, keywords, "where") is split as the parser splits
// it, the rightmost of its weakest operators at the root. A bracketed group in operand place is an
// operand one level above its contents; after an operand it is an operator of the strongest
// precedence whose right operand is its contents, and a call's name alone is no level. Every form
// that the parser reads in another way counts for less here, never for more.
int certain_depth(const token* i1, const token* i2) {
    struct pending {
        int precedence;
        int left;
    };
    struct group {
        size_t first_pending;
        // The levels of the operand read last, 0 while there is none.
        int operand;
        bool after_operand;
        // The operand is one token.
        bool plain;
        bool postfix;
        // Of the pieces already closed.
        int deepest;
    };
    std::vector<pending> ops;
    std::vector<group> groups{{0, 0, false, false, false, 0}};
    const auto reduce = [&ops](group& g, int precedence) {
        int depth = g.operand;
        while (ops.size() > g.first_pending && ops.back().precedence >= precedence) {
            depth = 1 + std::max(ops.back().left, depth);
            ops.pop_back();
        }
        return depth;
    };
    const auto end_piece = [&](group& g) {
        g.deepest = std::max(g.deepest, reduce(g, INT_MIN));
        g.operand = 0;
        g.after_operand = g.plain = false;
    };
    const auto push_operator = [&](group& g, int precedence) {
        ops.push_back({precedence, reduce(g, precedence)});
        g.operand = 0;
        g.after_operand = g.plain = false;
    };
    for (const token* t = i1; t != i2; ++t) {
        group& g = groups.back();
        const int step = bracket_step(*t);
        if (step > 0) {
            const bool postfix = g.after_operand;
            if (postfix) {
                if (t->type == TOKEN_OPEN_PAREN && g.plain) g.operand = 0;
                push_operator(g, postfix_precedence);
            }
            groups.push_back({ops.size(), 0, false, false, postfix, 0});
            continue;
        }
        if (step < 0) {
            if (groups.size() == 1) {
                end_piece(g);
                continue;
            }
            end_piece(g);
            const group inner = g;
            groups.pop_back();
            group& outer = groups.back();
            outer.operand = inner.postfix ? inner.deepest : 1 + inner.deepest;
            outer.after_operand = true;
            outer.plain = false;
            continue;
        }
        switch (t->type) {
            case TOKEN_STRING:
            case TOKEN_CONSTANT:
            case TOKEN_IDENTIFIER:
            case TOKEN_INTEGER:
            case TOKEN_DECIMAL:
                g.plain = !g.after_operand;
                g.operand = std::max(g.after_operand ? g.operand : 0, 1);
                g.after_operand = true;
                break;
            case TOKEN_OPERATOR: {
                const operator_entry* entry = find_operator(*t);
                if (entry && !token_is(*t, "where")) {
                    push_operator(g, entry->precedence);
                } else {
                    end_piece(g);
                }
                break;
            }
            default:
                end_piece(g);
                break;
        }
    }
    while (groups.size() > 1) {
        end_piece(groups.back());
        const int inner = groups.back().deepest;
        groups.pop_back();
        groups.back().operand = std::max(groups.back().operand, inner);
    }
    end_piece(groups.back());
    return groups.back().deepest;
}

// Integer literal: C base detection, reading up to the first digit the base does not have, kept
// as the low 32 bits of the number.
int read_integer(const token& t) {
    std::string::const_iterator i = t.begin;
    unsigned base = 10;
    if (*i == '0') {
        base = 8;
        ++i;
        if (i != t.end && (*i == 'x' || *i == 'X')) {
            base = 16;
            ++i;
        }
    }
    uint32_t value = 0;
    for (; i != t.end; ++i) {
        const char c = *i;
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        if (digit >= base) break;
        value = value * base + digit;
    }
    return static_cast<int>(value);
}

// Decimal literal in thousandths: the whole part times 1000 plus the first three digits after the
// point; further digits are ignored.
int read_decimal(const token& t) {
    std::string::const_iterator i = t.begin;
    uint32_t whole = 0;
    for (; i != t.end && *i != '.'; ++i)
        whole = whole * 10 + static_cast<uint32_t>(*i - '0');
    if (i != t.end) ++i;
    uint32_t fraction = 0;
    for (int n = 0; n != 3; ++n) {
        fraction *= 10;
        if (i != t.end) fraction += static_cast<uint32_t>(*i++ - '0');
    }
    return static_cast<int>(whole * 1000u + fraction);
}

const char* const name_needed = "'where name=<expression>' was needed.\n";

[[noreturn]] void where_fault(const char* found, const char* needed = name_needed) {
    fail(std::string(found) + needed);
}

// The bindings of a where clause: name=expression pieces separated by commas at depth 0.
void parse_where_clauses(const token* i1, const token* i2, const expression_table_ptr& res,
                         function_symbol_table* symbols, const formula_callable_definition* def) {
    const token* const first = i1;
    const token* beg = i1;
    std::string name;
    int depth = 0;
    for (const token* i = i1; i != i2; ++i) {
        depth += bracket_step(*i);
        if (depth != 0) continue;
        if (i->type == TOKEN_COMMA) {
            if (name.empty()) {
                where_fault("There is 'where <expression>,; ",
                            "'where name=<expression>,' was needed.\n");
            }
            (*res)[name] = optimize_expression(beg, i, symbols, def, nullptr);
            beg = i + 1;
            name.clear();
        } else if (i->type == TOKEN_OPERATOR && token_is(*i, "=")) {
            if (beg->type != TOKEN_IDENTIFIER) {
                where_fault(i == first ? "There is 'where =<expression'; "
                                       : "There is 'where <expression>=<expression>'; ");
            }
            if (beg + 1 != i) where_fault("There is 'where name <expression>=<expression>'; ");
            if (!name.empty()) where_fault("There is 'where name=name=<expression>'; ");
            name = text_of(*beg);
            beg = i + 1;
        }
    }
    // A name with nothing after its "=" is dropped.
    if (beg == i2) return;
    // This message has no closing quote after the second ">".
    if (name.empty()) {
        where_fault("There is 'where <expression>'; ", "'where name=<expression> was needed.\n");
    }
    (*res)[name] = optimize_expression(beg, i2, symbols, def, nullptr);
}

[[noreturn]] void invalid_function_definition() {
    fail("Invalid function definition\n");
}

// def [name](args) body[; rest]
expression_ptr parse_function_def(const token* i1, const token* i2, function_symbol_table* symbols,
                                  const formula_callable_definition* def, bool* can_optimize) {
    const token* i = i1 + 1;
    std::string name;
    if (i->type == TOKEN_IDENTIFIER) name = text_of(*i++);
    if (i == i2 || i->type != TOKEN_OPEN_PAREN) invalid_function_definition();
    ++i;

    std::vector<std::string> args;
    // The type name of each argument; empty for an untyped one.
    std::vector<std::string> types;
    for (;;) {
        if (i == i2) invalid_function_definition();
        if (i->type == TOKEN_CLOSE_PAREN) {
            ++i;
            break;
        }
        if (i->type == TOKEN_COMMA) {
            ++i;
            continue;
        }
        if (i->type != TOKEN_IDENTIFIER) invalid_function_definition();
        const token* next = i + 1;
        if (next != i2 && next->type == TOKEN_OPERATOR && token_is(*next, "*")) {
            args.push_back(text_of(*i) + "*");
            types.push_back(std::string());
            i += 2;
        } else if (next != i2 && next->type == TOKEN_IDENTIFIER) {
            types.push_back(text_of(*i));
            args.push_back(text_of(*next));
            i += 2;
        } else {
            args.push_back(text_of(*i));
            types.push_back(std::string());
            ++i;
        }
    }

    const token* const body_begin = i;
    while (i != i2 && i->type != TOKEN_SEMICOLON)
        ++i;
    const token* const body_end = i;
    // An empty body has nothing to run.
    if (body_begin == body_end) invalid_function_definition();
    if (!name.empty() && !symbols) {
        fail("Function definition '" + name + "' where no function table is in force\n");
    }

    recursive_function_symbol_table recursive_symbols(name.empty() ? "recurse" : name, args,
                                                      symbols);
    formula_callable_definition_ptr args_def;
    if (!name.empty()) {
        args_def = create_formula_callable_definition(args.begin(), args.end());
        for (size_t n = 0; n != types.size(); ++n) {
            if (types[n].empty()) continue;
            formula_callable_definition::entry* entry = args_def->get_mutable_entry(n);
            if (!entry) {
                fatal::report("src/formula", 1235,
                              " ASSERTION FAILED: ", "FORMULA FUNCTION TYPE ARGS MIS-MATCH");
            }
            const formula_callable_definition* type_def = get_formula_callable_definition(types[n]);
            if (!type_def) {
                fatal::report("src/formula", 1238,
                              " ASSERTION FAILED: ", "TYPE NOT FOUND: " + types[n]);
            }
            entry->type_definition = type_def;
        }
    }

    formula_ptr body(
        new formula(ksn::value(text_of(body_begin, body_end)), &recursive_symbols, args_def.get()));
    body->hold_definition(args_def);
    recursive_symbols.resolve_recursive_calls(body);

    if (name.empty()) return boost::make_shared<lambda_function_expression>(args, body);

    symbols->add_formula_function(name, body, args);
    if (body_end == i2 || body_end + 1 == i2) {
        return boost::make_shared<function_list_expression>(symbols);
    }
    return optimize_expression(body_end + 1, i2, symbols, def, can_optimize);
}

// A string literal of a stored value. The writer quotes a text with '...' unless it holds an
// apostrophe, then with ~...~, so both read back exactly: no escapes, tab removal or
// interpolation. A ~text~ without an apostrophe was written by hand as a translatable text and
// keeps that meaning: its marks in verbatim mode, its translation otherwise.
variant stored_string(const std::string& text, bool tilde) {
    if (!tilde || text.find('\'') != std::string::npos) return variant(text);
    if (verbatim_strings()) return variant("~" + text + "~");
    return variant(i18n::tr(text));
}

// The node of one token, or null when a single token of this kind is no expression.
expression_ptr parse_single_token(const token& t, function_symbol_table* symbols,
                                  const formula_callable_definition* def, bool* can_optimize) {
    switch (t.type) {
        case TOKEN_STRING: {
            const std::string text(t.begin + 1, t.end - 1);
            const bool translate = *t.begin == '~';
            if (reading_stored_value) {
                return boost::make_shared<variant_expression>(stored_string(text, translate));
            }
            return boost::make_shared<string_expression>(text, translate);
        }
        case TOKEN_CONSTANT:
            return boost::make_shared<const_identifier_expression>(text_of(t));
        case TOKEN_IDENTIFIER:
            if (can_optimize) *can_optimize = false;
            return boost::make_shared<identifier_expression>(text_of(t), def);
        case TOKEN_INTEGER:
            return boost::make_shared<integer_expression>(read_integer(t));
        case TOKEN_DECIMAL:
            return boost::make_shared<decimal_expression>(decimal::from_raw_value(read_decimal(t)));
        case TOKEN_KEYWORD:
            if (token_is(t, "functions")) {
                return boost::make_shared<function_list_expression>(symbols);
            }
            return expression_ptr();
        default:
            return expression_ptr();
    }
}

// The [ that opens the ] ending the range, or null.
const token* find_opening_square(const token* i1, const token* i2) {
    int count = 0;
    const token* tok = i2 - 2;
    while ((tok->type != TOKEN_OPEN_SQUARE || count) && tok != i1) {
        count -= bracket_step(*tok, squares);
        --tok;
    }
    return tok->type == TOKEN_OPEN_SQUARE ? tok : nullptr;
}

// obj[key], obj[start:end] and [items] with match the [ opening the final ].
expression_ptr parse_square_brackets(const token* i1, const token* i2, const token* match,
                                     function_symbol_table* symbols,
                                     const formula_callable_definition* def, bool* can_optimize) {
    const token* const last = i2 - 1;
    if (match == i1) {
        std::vector<expression_ptr> items;
        parse_args(i1 + 1, last, &items, symbols, def, can_optimize);
        return boost::make_shared<list_expression>(items);
    }

    const token* colon = nullptr;
    int count = 0;
    for (const token* t = last - 1; t != match; --t) {
        count -= bracket_step(*t, parens | squares);
        if (t->type == TOKEN_COLON) {
            if (count == 0 && !colon) {
                colon = t;
            } else if (count == 0) {
                diagnostics::out()
                    << "more than one colon inside a slice [:]: '" << text_of(i1 + 1, i2) << "'\n";
            } else if (count < 0) {
                // Colons inside well-formed nested brackets (x[y[1:2]]) are not reported.
                diagnostics::out() << "mismatching brackets or parentheses inside [ ]: '"
                                   << text_of(i1 + 1, i2) << "'\n";
            }
        }
    }

    if (colon) {
        expression_ptr start, end;
        if (colon != match + 1)
            start = optimize_expression(match + 1, colon, symbols, def, can_optimize);
        if (colon + 1 != last)
            end = optimize_expression(colon + 1, last, symbols, def, can_optimize);
        expression_ptr left = optimize_expression(i1, match, symbols, def, can_optimize);
        return boost::make_shared<slice_square_bracket_expression>(left, start, end);
    }
    expression_ptr left = optimize_expression(i1, match, symbols, def, can_optimize);
    expression_ptr key = optimize_expression(match + 1, last, symbols, def, can_optimize);
    return boost::make_shared<square_bracket_expression>(left, key);
}

// {key -> value, ...}; keys and values read the callable by name.
expression_ptr parse_map(const token* i1, const token* i2, function_symbol_table* symbols) {
    const token* const last = i2 - 1;
    std::vector<expression_ptr> items;
    const token* beg = i1 + 1;
    bool arrow_seen = false;
    int depth = 0;
    for (const token* t = i1 + 1; t != last; ++t) {
        depth += bracket_step(*t);
        if (depth != 0) continue;
        if (t->type == TOKEN_ARROW) {
            if (arrow_seen) fail("Too many '->' operators\n");
            arrow_seen = true;
            items.push_back(optimize_expression(beg, t, symbols, nullptr, nullptr));
            beg = t + 1;
        } else if (t->type == TOKEN_COMMA) {
            arrow_seen = false;
            items.push_back(optimize_expression(beg, t, symbols, nullptr, nullptr));
            beg = t + 1;
        }
    }
    if (beg != last) items.push_back(optimize_expression(beg, last, symbols, nullptr, nullptr));
    return boost::make_shared<map_expression>(items);
}

// A call of the function value the range before the ( yields, with the arguments up to the final ).
expression_ptr parse_value_call(const token* i1, const token* i2, const token* paren,
                                function_symbol_table* symbols,
                                const formula_callable_definition* def, bool* can_optimize) {
    if (paren + 1 == i2) fail("MISSING PARENS IN FORMULA\n");
    std::vector<expression_ptr> args;
    parse_args(paren + 1, i2 - 1, &args, symbols, def, can_optimize);
    expression_ptr callee = optimize_expression(i1, paren, symbols, def, can_optimize);
    return boost::make_shared<function_call_expression>(callee, args);
}

// name(args) of a function some table or the built-ins know. For another name, when call is the
// ( after it, the call of the value the name has with the same arguments: they are parsed once
// only, so that nested calls cost linear time. Null when neither form fits.
expression_ptr parse_named_call(const token* i1, const token* i2, const token* call,
                                function_symbol_table* symbols,
                                const formula_callable_definition* def, bool* can_optimize) {
    if (i2 - i1 < 3 || i1->type != TOKEN_IDENTIFIER || (i1 + 1)->type != TOKEN_OPEN_PAREN ||
        (i2 - 1)->type != TOKEN_CLOSE_PAREN) {
        return expression_ptr();
    }
    int balance = 0;
    for (const token* t = i1; t != i2; ++t)
        balance += bracket_step(*t, parens);
    if (balance != 0) return expression_ptr();

    const std::string name = text_of(*i1);
    const bool own_scope = !optimize_function_arguments(name);
    std::vector<expression_ptr> args;
    parse_args(i1 + 2, i2 - 1, &args, symbols, own_scope ? nullptr : def, can_optimize);
    if (expression_ptr function = create_function(name, args, symbols, def)) return function;
    // Arguments read without the definition are read again by the value call.
    if (own_scope || call != i1 + 1) return expression_ptr();
    expression_ptr callee = optimize_expression(i1, call, symbols, def, can_optimize);
    return boost::make_shared<function_call_expression>(callee, args);
}

[[noreturn]] void no_form_fits(const token* i1, const token* i2) {
    if (i2 - i1 >= 2 && i1->type == TOKEN_IDENTIFIER && (i1 + 1)->type == TOKEN_OPEN_PAREN) {
        int depth = 0;
        for (const token* t = i1 + 1; t != i2; ++t) {
            const int step = bracket_step(*t, parens);
            depth += step;
            if (step < 0 && depth == 0) {
                fail_quoting("unexpected tokens after function call: '", t + 1, i2);
            }
        }
        fail_quoting("no closing parenthesis to function call: '", i1, i2);
    }
    fail_quoting("could not parse expression: '", i1, i2);
}

// The forms without a split point; call is the call position the scan kept, or null.
expression_ptr parse_primary(const token* i1, const token* i2, const token* call,
                             function_symbol_table* symbols, const formula_callable_definition* def,
                             bool* can_optimize) {
    const token* const last = i2 - 1;
    const bool several = i2 - i1 >= 2;
    if (several && i1->type == TOKEN_OPEN_PAREN && last->type == TOKEN_CLOSE_PAREN) {
        return optimize_expression(i1 + 1, last, symbols, def, can_optimize);
    }
    if (several && last->type == TOKEN_CLOSE_SQUARE) {
        if (const token* match = find_opening_square(i1, i2)) {
            return parse_square_brackets(i1, i2, match, symbols, def, can_optimize);
        }
    } else if (several && i1->type == TOKEN_OPEN_BRACE && last->type == TOKEN_CLOSE_BRACE) {
        return parse_map(i1, i2, symbols);
    } else if (!several) {
        if (expression_ptr e = parse_single_token(*i1, symbols, def, can_optimize)) return e;
    } else if (expression_ptr e = parse_named_call(i1, i2, call, symbols, def, can_optimize)) {
        return e;
    }

    if (call) return parse_value_call(i1, i2, call, symbols, def, can_optimize);
    no_form_fits(i1, i2);
}

// An operator form at its split point op.
expression_ptr parse_operator(const token* i1, const token* i2, const token* op,
                              function_symbol_table* symbols,
                              const formula_callable_definition* def, bool* can_optimize) {
    if (op == i1) {
        expression_ptr operand = optimize_expression(op + 1, i2, symbols, def, can_optimize);
        if (token_is(*op, "not"))
            return boost::make_shared<unary_operator_expression>(OP_NOT, operand);
        if (token_is(*op, "-"))
            return boost::make_shared<unary_operator_expression>(OP_NEGATE, operand);
        fail("illegal unary operator: '" + text_of(*op) + "'\n");
    }
    if (op->type == TOKEN_OPEN_PAREN) {
        return parse_value_call(i1, i2, op, symbols, def, can_optimize);
    }
    if (token_is(*op, ".")) {
        expression_ptr left = optimize_expression(i1, op, symbols, def, can_optimize);
        expression_ptr right =
            optimize_expression(op + 1, i2, symbols, left->get_type_definition(), can_optimize);
        return boost::make_shared<dot_expression>(left, right);
    }
    if (token_is(*op, "where")) {
        expression_table_ptr bindings(new expression_table);
        parse_where_clauses(op + 1, i2, bindings, symbols, def);
        // The body reads the clauses by slot, numbered after the enclosing definition's slots.
        std::vector<std::string> names;
        for (const auto& binding : *bindings)
            names.push_back(binding.first);
        const const_formula_callable_definition_ptr body_def =
            create_extended_definition(def, names);
        expression_ptr body = optimize_expression(i1, op, symbols, body_def.get(), can_optimize);
        return boost::make_shared<where_expression>(body, bindings, body_def);
    }
    expression_ptr left = optimize_expression(i1, op, symbols, def, can_optimize);
    expression_ptr right = optimize_expression(op + 1, i2, symbols, def, can_optimize);
    return boost::make_shared<operator_expression>(operator_of(*op).code, left, right);
}

}  // namespace

void check_nesting(const token* i1, const token* i2) {
    if (parse_depth + certain_depth(i1, i2) > max_parse_depth) nested_too_deeply();
}

expression_ptr parse_expression(const token* i1, const token* i2, function_symbol_table* symbols,
                                const formula_callable_definition* def, bool* can_optimize) {
    if (i1 == i2) fail("empty expression\n");
    parse_depth_guard depth_guard;

    if (i1->type == TOKEN_KEYWORD && token_is(*i1, "def") && i2 - i1 >= 2 &&
        ((i1 + 1)->type == TOKEN_IDENTIFIER || (i1 + 1)->type == TOKEN_OPEN_PAREN)) {
        return parse_function_def(i1, i2, symbols, def, can_optimize);
    }

    // The split point is the rightmost of the weakest operators at depth 0, so chains of one
    // level group from the left. A call position survives only when the range ends with the )
    // that closes it.
    const token* const last = i2 - 1;
    int depth = 0;
    const token* op = nullptr;
    int op_precedence = 0;
    const token* call = nullptr;
    for (const token* i = i1; i != i2; ++i) {
        if (call && i == last && i->type != TOKEN_CLOSE_PAREN) call = nullptr;
        const int step = bracket_step(*i);
        if (step > 0) {
            if (depth == 0 && i != i1) {
                if (i->type == TOKEN_OPEN_PAREN) {
                    call = i;
                } else if (i->type == TOKEN_OPEN_SQUARE && (i - 1)->type != TOKEN_OPERATOR &&
                           (!op || op_precedence >= postfix_precedence)) {
                    op = i;
                    op_precedence = postfix_precedence;
                }
            }
            ++depth;
        } else if (step < 0) {
            if (--depth == 0 && i != last) call = nullptr;
        } else if (depth == 0 && i->type == TOKEN_OPERATOR) {
            const int precedence = operator_of(*i).precedence;
            if (!op || op_precedence >= precedence) {
                op = i;
                op_precedence = precedence;
            }
        }
    }

    if (!op || op->type == TOKEN_OPEN_SQUARE) {
        return parse_primary(i1, i2, call, symbols, def, can_optimize);
    }
    if (call && op_precedence >= postfix_precedence) op = call;
    return parse_operator(i1, i2, op, symbols, def, can_optimize);
}

expression_ptr optimize_expression(const token* i1, const token* i2, function_symbol_table* symbols,
                                   const formula_callable_definition* def, bool* can_optimize) {
    bool can_fold = true;
    const expression_ptr parsed = parse_expression(i1, i2, symbols, def, &can_fold);
    // The text is on the node before folding, so that a report made while it is evaluated shows it.
    parsed->set_str(text_of(i1, i2));
    expression_ptr result = parsed;
    if (can_fold) {
        if (expression_ptr folded = fold_constant(result)) result = folded;
    }
    if (expression_ptr replacement = result->optimize()) result = replacement;
    if (result != parsed) result->set_str(parsed->str());
    if (can_optimize && !can_fold) *can_optimize = false;
    return result;
}

namespace {

void parse_args(const token* i1, const token* i2, std::vector<expression_ptr>* res,
                function_symbol_table* symbols, const formula_callable_definition* def,
                bool* can_optimize) {
    if (i1 > i2) fatal::report("src/formula", 978, " ASSERTION FAILED: ", "i1 > i2");
    int depth = 0;
    const token* beg = i1;
    for (const token* i = i1; i != i2; ++i) {
        depth += bracket_step(*i);
        if (depth == 0 && i->type == TOKEN_COMMA) {
            res->push_back(optimize_expression(beg, i, symbols, def, can_optimize));
            beg = i + 1;
        }
    }
    if (beg != i2) res->push_back(optimize_expression(beg, i2, symbols, def, can_optimize));
}

}  // namespace

stored_value_reading::stored_value_reading() : previous_(reading_stored_value) {
    reading_stored_value = true;
}

stored_value_reading::~stored_value_reading() {
    reading_stored_value = previous_;
}

bool stored_value_reading::active() {
    return reading_stored_value;
}

}  // namespace game_logic
