/*
 * Turns formula text into an expression tree and handles the faults met on the way. The
 * constructor cuts the text into tokens, checks the brackets, then the nesting, and last builds
 * the optimized tree that execution walks. The ways of making a formula differ in what a fault
 * does: a bracket fault ends the program unless a stored value is being read or a checked formula
 * is being made, and an optional formula also ends it on other parse errors. Reading a stored
 * value falls back to the plain text when it is not a formula.
 */
#include "formula/formula.hpp"

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "formula/expression_nodes.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_grammar.hpp"
#include "formula/formula_tokenizer.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

namespace {

// The pointer refers to an element of the token vector that was searched, so the error must not be
// used after that vector is gone or has grown.
struct bracket_error {
    const token* at = nullptr;
    std::string message;
};

// The order of the arguments matters: the opening bracket comes first, and a swapped pair never
// matches.
bool brackets_match(const token& open, const token& close) {
    return (open.type == formula_tokenizer::TOKEN_OPEN_PAREN &&
            close.type == formula_tokenizer::TOKEN_CLOSE_PAREN) ||
           (open.type == formula_tokenizer::TOKEN_OPEN_SQUARE &&
            close.type == formula_tokenizer::TOKEN_CLOSE_SQUARE) ||
           (open.type == formula_tokenizer::TOKEN_OPEN_BRACE &&
            close.type == formula_tokenizer::TOKEN_CLOSE_BRACE);
}

// The last bracket fault of the list, each new one replacing the one before; false when the
// brackets balance.
bool find_bracket_error(const std::vector<token>& tokens, bracket_error* error) {
    std::vector<const token*> open;
    bool found = false;
    // May be called only while open is not empty, since it reads the innermost open bracket.
    const auto unmatched = [&] {
        error->at = open.back();
        error->message = "UNMATCHED BRACKET: " + std::string(open.back()->begin, open.back()->end);
        found = true;
    };
    for (const token& t : tokens) {
        switch (t.type) {
            case formula_tokenizer::TOKEN_OPEN_PAREN:
            case formula_tokenizer::TOKEN_OPEN_SQUARE:
            case formula_tokenizer::TOKEN_OPEN_BRACE:
                open.push_back(&t);
                break;
            case formula_tokenizer::TOKEN_CLOSE_PAREN:
            case formula_tokenizer::TOKEN_CLOSE_SQUARE:
            case formula_tokenizer::TOKEN_CLOSE_BRACE:
                if (open.empty()) {
                    error->at = &t;
                    error->message = "UNEXPECTED TOKEN: " + std::string(t.begin, t.end);
                    found = true;
                } else if (brackets_match(*open.back(), t)) {
                    open.pop_back();
                } else {
                    // The opening bracket stays on the stack and the wrong closing one is skipped.
                    // In "(])" the last token still closes the first, but the fault already found
                    // stands; in "(]" the opening bracket is reported a second time after the
                    // loop.
                    unmatched();
                }
                break;
            default:
                break;
        }
    }
    if (!open.empty()) unmatched();
    return found;
}

// The offending line with a caret under the token, then the end of the program.
[[noreturn]] void report_bracket_error(const std::vector<token>& tokens, const bracket_error& error,
                                       const std::string* filename, int line) {
    // The tokens are iterators into the formula's text, so the line can be found by walking from
    // one token to another. There is at least one token here, because a fault always points at
    // one.
    typedef std::string::const_iterator iterator;
    const iterator first = tokens.front().begin;
    const iterator at = error.at->begin;
    iterator line_begin = first;
    for (iterator i = first; i != at; ++i) {
        if (*i == '\n') {
            ++line;
            line_begin = i + 1;
        }
    }
    const iterator text_end = tokens.back().end;
    iterator line_end = at;
    while (line_end != text_end && *line_end != '\n')
        ++line_end;
    // Leading blanks are dropped from the printed line, and the caret is indented by what remains
    // before the token. For a bracket that stands first on a line indented by two spaces, before
    // is empty and the caret goes in the first column.
    while (line_begin != at && util::portable_isspace(*line_begin))
        ++line_begin;

    const std::string before(line_begin, at);
    diagnostics::out() << before << "\n"
                       << "src/formula:1637 ASSERTION FAILED: ERROR WHILE PARSING FORMULA AT "
                       << (filename ? *filename : std::string("UNKNOWN")) << ":" << line << " "
                       << error.message << "\n"
                       << std::string(line_begin, line_end) << "\n"
                       << std::string(before.size(), ' ') << "^\n\n";
    // The output is flushed first because stop does not return.
    diagnostics::out().flush();
    fatal::stop();
}

}  // namespace

// The text bypasses the tokenizer and is taken whole as a string literal, with its {...} parts as
// formulas. For "hp: {x}" the value of x is inserted at position 4.
formula_ptr formula::create_string_formula(const std::string& str) {
    formula_ptr res(new formula());
    res->expr_.reset(new string_expression(str, false));
    return res;
}

// Empty text gives a null pointer, which the caller must expect. Budget and type errors are passed
// on to whoever set the budget; whatever else is thrown ends the program after the text has been
// written out.
formula_ptr formula::create_optional_formula(const ksn::value& str, function_symbol_table* symbols,
                                             const formula_callable_definition* def) {
    if (str.str().empty()) return formula_ptr();
    try {
        return formula_ptr(new formula(str, symbols, def));
    } catch (const evaluation_budget_exceeded&) {
        throw;
    } catch (const type_error&) {
        // Only a budget lets a type error met while folding reach here.
        throw;
    } catch (...) {
        if (str.filename()) diagnostics::out() << *str.filename() << " " << str.line() << ": ";
        diagnostics::out() << "ERROR parsing optional formula: '" << str.str() << "'\n";
        diagnostics::out().flush();
        fatal::stop();
    }
}

formula_ptr formula::create_checked_formula(const ksn::value& str, function_symbol_table* symbols,
                                            const formula_callable_definition* def) {
    if (str.str().empty()) return formula_ptr();
    // The earlier setting is saved and put back on both ways out, so a checked formula made while
    // another is being made does not switch the flag off too early.
    const bool outer = brackets_throw_;
    brackets_throw_ = true;
    try {
        formula_ptr f(new formula(str, symbols, def));
        brackets_throw_ = outer;
        return f;
    } catch (...) {
        brackets_throw_ = outer;
        throw;
    }
}

formula::formula(const ksn::value& val, function_symbol_table* symbols,
                 const formula_callable_definition* def)
    : str_(val.str()), filename_(val.filename()), line_(val.line()) {
    // The tokens point into str_, the formula's own copy of the text, which therefore must not
    // change while they are in use.
    std::vector<token> tokens;
    // Reserves room for about one token per three characters, such as 11 for a text of 30. A
    // denser text only makes the vector grow.
    tokens.reserve(str_.size() / 3 + 1);
    try {
        std::string::const_iterator i = str_.begin();
        const std::string::const_iterator end = str_.end();
        while (i != end) {
            // get_token moves i past the token it returns, which is what ends this loop.
            const token t = formula_tokenizer::get_token(i, end);
            if (t.type != formula_tokenizer::TOKEN_WHITESPACE &&
                t.type != formula_tokenizer::TOKEN_COMMENT) {
                tokens.push_back(t);
            }
        }
    } catch (const formula_tokenizer::token_error& e) {
        // Callers then have a single exception type to handle for text that cannot be parsed.
        throw formula_error(e.message);
    }

    bracket_error error;
    if (find_bracket_error(tokens, &error)) {
        // Text that is not a formula is a plain string to the reader of stored values.
        if (stored_value_reading::active() || brackets_throw_) throw formula_error(error.message);
        report_bracket_error(tokens, error, filename_, line_);
    }

    // Text made up of blanks and comments evaluates to null. This must be settled before the code
    // below, which takes the address of the first token.
    if (tokens.empty()) {
        expr_.reset(new null_expression());
        return;
    }

    try {
        check_nesting(&tokens[0], &tokens[0] + tokens.size());
        expr_ = optimize_expression(&tokens[0], &tokens[0] + tokens.size(), symbols, def, nullptr);
    } catch (const formula_error&) {
        // Only formula errors from this stage are written out with their text. Token errors and
        // thrown bracket errors leave the constructor without output.
        diagnostics::out() << "ERROR WHILE PARSING AT "
                           << (filename_ ? *filename_ : std::string("UNKNOWN")) << ":" << line_
                           << "::\n"
                           << str_ << "\n";
        throw;
    }
}

formula::~formula() {
    int_program::drop(function_program_);
    // Keeps print_current_formula from following a pointer to a destroyed formula.
    if (current_ == this) current_ = nullptr;
}

variant formula::execute() const {
    const boost::intrusive_ptr<map_formula_callable> variables(new map_formula_callable());
    return execute(*variables);
}

void formula::output_debug_info() const {
    diagnostics::out() << "FORMULA: ";
    if (filename_) diagnostics::out() << *filename_ << " " << line_ << ": ";
    diagnostics::out() << str_ << "\n";
}

void print_current_formula() {
    if (formula::current_) formula::current_->output_debug_info();
}

variant read_stored_value(const std::string& text, long long budget, std::string* failure) {
    variant value;
    try {
        // The budget stays in force until the end of the try block, so it covers parsing as well
        // as execution. It is also what makes serialize_from_string throw type errors here instead
        // of hiding them.
        const evaluation_budget bounded(budget, budget);
        value.serialize_from_string(text);
    } catch (const evaluation_budget_exceeded& e) {
        *failure = e.message;
        // An exceeded budget yields null, while a type error below yields the text itself. In both
        // cases failure is written, so it must not be null; on success it is left untouched.
        return variant();
    } catch (const type_error& e) {
        *failure = e.message;
        return variant(text);
    }
    return value;
}

}  // namespace game_logic

// Calls a function value: the arguments are bound by name in a new callable made over the closure,
// and the body runs against that. Each call has its own bindings, so a recursive call does not
// overwrite those of its caller.
variant variant::operator()(const std::vector<variant>& args) const {
    if (type_ != TYPE_FUNCTION) must_be(TYPE_FUNCTION);
    const boost::intrusive_ptr<game_logic::map_formula_callable> callable(
        new game_logic::map_formula_callable(fn_->callable));
    // Stops at the shorter of the two lists: surplus arguments are ignored, and a parameter
    // without an argument is not bound.
    for (size_t n = 0; n != args.size() && n != fn_->args.size(); ++n)
        callable->add(fn_->args[n], args[n]);
    return fn_->fn->execute(*callable);
}

// Replaces this value with the result of the text run as a formula, or with the text as a string
// when that fails. Text such as "(abc" becomes a string, because its bracket fault is thrown
// instead of ending the program.
void variant::serialize_from_string(const std::string& str) {
    try {
        game_logic::formula_ptr f;
        {
            // The reading mode covers parsing only and ends with this block, before the formula is
            // executed. The formula is declared outside the block so that it survives it.
            game_logic::stored_value_reading reading;
            f.reset(new game_logic::formula(ksn::value(str)));
        }
        *this = f->execute();
    } catch (const game_logic::evaluation_budget_exceeded&) {
        throw;
    } catch (const type_error&) {
        // Only a budget lets a type error reach here; its holder reports the value.
        if (game_logic::evaluation_budget::in_force()) throw;
        *this = variant(str);
    } catch (...) {
        *this = variant(str);
    }
}
