// The base of every node of a parsed formula's expression tree: a node evaluates itself against
// the callable whose names the formula reads, with its source text on the formula call stack.
#pragma once

#include <atomic>
#include <climits>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/int_program.hpp"
#include "formula/variant.hpp"

namespace game_logic {

class formula_callable_definition;

// An error in formula text, or a formula that cannot go on. The message is the report already
// written to the diagnostics stream, without its final line break, or a description where
// nothing was written.
struct formula_error {
    explicit formula_error(std::string m) : message(std::move(m)) {}
    std::string message;
};

// Writes the report, which ends in a line break, and throws a formula_error carrying it.
[[noreturn]] void throw_formula_error(const std::string& report);

// An evaluation that went beyond the evaluation_budget in force; nothing has been written.
struct evaluation_budget_exceeded : formula_error {
    using formula_error::formula_error;
};

// Formulas that content hands the engine (a level's variables, tile filters, HUD formulas) run
// under a budget, so that a few bytes can neither run for hours nor fill memory. While one is in
// force on a thread, every node evaluated and every function call takes a step, and every list
// or map made takes one element per entry, a string one per 16 bytes; going beyond either
// allowance throws evaluation_budget_exceeded, and so does every step after it. A type error met
// meanwhile is reported and thrown as type_error instead of ending the program. A budget within
// another draws on that one too.
class evaluation_budget {
public:
    evaluation_budget(long long steps, long long elements);
    ~evaluation_budget();
    evaluation_budget(const evaluation_budget&) = delete;
    evaluation_budget& operator=(const evaluation_budget&) = delete;

    static bool in_force() { return in_force_ != 0; }
    // Inline: every node evaluation and every function call passes here.
    static void step() {
        if (--steps_left_ < 0) run_out(false);
    }
    // Before making a list, map or string of that many elements: what cannot fit is refused
    // before it is allocated.
    static void check(long long elements) {
        if (elements > elements_left_) run_out(true);
    }
    static void take(long long elements) {
        elements_left_ -= elements;
        if (elements_left_ < 0) run_out(true);
    }

private:
    [[noreturn]] static void run_out(bool elements);

    long long steps_;
    long long elements_;
    long long outer_steps_;
    long long outer_elements_;
    long long outer_steps_allowed_;
    long long outer_elements_allowed_;

    // Without a budget both count down from a number no run reaches.
    static inline thread_local long long steps_left_ = LLONG_MAX;
    static inline thread_local long long elements_left_ = LLONG_MAX;
    static inline thread_local int in_force_ = 0;
    static inline thread_local long long steps_allowed_ = 0;
    static inline thread_local long long elements_allowed_ = 0;
};

class formula_expression;
typedef boost::shared_ptr<formula_expression> expression_ptr;

// Keeps a source text on the formula call stack for its lifetime, also when an exception passes.
class call_stack_entry {
public:
    explicit call_stack_entry(const char* text) { push_call_stack(text); }
    ~call_stack_entry() { pop_call_stack(); }
    call_stack_entry(const call_stack_entry&) = delete;
    call_stack_entry& operator=(const call_stack_entry&) = delete;
};

// Texts pushed on the formula call stack one at a time by a node that evaluates nodes nested in it
// in a loop of its own; those still there are popped when it ends, also when an exception passes.
class call_stack_frames {
public:
    call_stack_frames() = default;
    ~call_stack_frames() {
        for (; count_; --count_)
            pop_call_stack();
    }
    call_stack_frames(const call_stack_frames&) = delete;
    call_stack_frames& operator=(const call_stack_frames&) = delete;

    void push(const char* text) {
        push_call_stack(text);
        ++count_;
    }
    void pop() {
        pop_call_stack();
        --count_;
    }
    size_t size() const { return count_; }

private:
    size_t count_ = 0;
};

// Nodes are built by the parser, immutable afterwards and shared; any node may be evaluated any
// number of times, from any depth of recursion.
class formula_expression {
public:
    // The debug name is a static text (a node kind's short name) or null; it is never owned.
    explicit formula_expression(const char* name = nullptr) : name_(name) {}
    formula_expression(const formula_expression&) = delete;
    formula_expression& operator=(const formula_expression&) = delete;
    virtual ~formula_expression();

    variant evaluate(const formula_callable& variables) const;
    // Resolves an "obj.attr" target: the object is the result, the attribute's name goes to id.
    variant evaluate_with_member(const formula_callable& variables, std::string& id) const {
        const call_stack_entry entry(str_.c_str());
        return execute_member(variables, id);
    }

    // The virtual form of evaluate.
    virtual variant execute_with_call_stack(const formula_callable& variables) const;
    // A plain name read from the callable: copies the name into *id when id is not null.
    virtual bool is_identifier(std::string* id) const;
    // The text of a string literal without interpolated parts; null otherwise.
    virtual variant literal_string() const;
    // A cheaper node that does the same, or an empty pointer.
    virtual expression_ptr optimize() const;
    // A node that is a constant stores it in v.
    virtual bool can_reduce_to_variant(variant& v) const;
    // The definition of the callable this node yields, when known.
    virtual const formula_callable_definition* get_type_definition() const;
    // Throws formula_error for a node that names no attribute.
    virtual variant execute_member(const formula_callable& variables, std::string& id) const;
    // Call evaluate (or execute_with_call_stack) instead, so that the call stack stays whole.
    virtual variant execute(const formula_callable& variables) const = 0;

    // The value when it is an int that the node computes with no effect that anyone could see
    // (no call stack, no name lookup, no error), from int operands only. False when it cannot,
    // having done nothing observable, so that the caller evaluates the ordinary way instead;
    // nothing is lost then but the time of the attempt. Only the entries of whole calculations
    // (a user function call, a where) try it, and give up on it for good once it fails. The node
    // runs its int_program, made at the first attempt.
    bool evaluate_int(const formula_callable& variables, int* result) const {
        if (slot_read_ >= 0) return variables.int_by_slot(slot_read_, result);
        return int_program::kept(int_program_, [this] { return int_program::compile(*this); })
            .run(variables, result);
    }
    // Emits the node's part of an int_program; false, having emitted nothing, for a node that
    // computes no int, as none does by default.
    virtual bool compile_int(int_compiler& compiler) const;

    // The slot the node only reads, or -1.
    int slot_read() const { return slot_read_; }

    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    const std::string& str() const { return str_; }
    void set_str(std::string str) { str_ = std::move(str); }

protected:
    // Marks a node that only reads this slot of the callable: evaluate reads it in line.
    void set_slot_read(int slot) { slot_read_ = slot; }

private:
    const char* name_;
    int slot_read_ = -1;
    std::string str_;
    mutable std::atomic<const int_program*> int_program_{nullptr};
};

inline variant formula_expression::evaluate(const formula_callable& variables) const {
    if (slot_read_ >= 0) {
        // Copying a value out of the vector cannot fail: nothing can see the call stack meanwhile.
        if (const variant* value = variables.kept_slot_value(slot_read_)) return *value;
        const call_stack_entry entry(str_.c_str());
        return variables.get_value_by_slot(slot_read_);
    }
    const call_stack_entry entry(str_.c_str());
    evaluation_budget::step();
    return execute(variables);
}

// While on, string literals are kept exactly as written (no escapes, translation or
// interpolation); the level loader turns it on around reading a level for editing.
void set_verbatim_strings(bool verbatim);
bool verbatim_strings();

// Runs f under a budget of that many steps and elements; false, with the message in *failure,
// when it fails with a formula error (going beyond the budget included) or a type error.
template <typename F>
bool run_within_budget(long long budget, F&& f, std::string* failure) {
    try {
        const evaluation_budget bounded(budget, budget);
        f();
        return true;
    } catch (const formula_error& e) {
        *failure = e.message;
    } catch (const type_error& e) {
        *failure = e.message;
    }
    return false;
}

// Function calls nested deeper than this, or using more of the machine stack than
// max_function_call_stack_bytes (or half the stack limit, when that is less) from the outermost
// call, stop with a formula error instead of exhausting the stack.
const int max_function_call_depth = 1000;
const long max_function_call_stack_bytes = 4L << 20;

// Counts one level of function call for its lifetime; a level beyond either limit writes the
// error and throws formula_error. Inline: every call of a function passes here.
class function_call_depth {
public:
    explicit function_call_depth(const formula_expression& call) { enter(call); }
    ~function_call_depth() { leave(); }
    function_call_depth(const function_call_depth&) = delete;
    function_call_depth& operator=(const function_call_depth&) = delete;

    // The counting of an object, for evaluations that count their calls themselves.
    static void enter(const formula_expression& call) {
        evaluation_budget::step();
        const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (depth_ == 0) {
            start(frame);
        } else if (depth_ == max_function_call_depth || frame < stack_floor_) {
            too_deep(call);
        }
        ++depth_;
    }
    static void leave() { --depth_; }
    // Back to a depth of before, when calls were left unfinished.
    static void reset(int depth) { depth_ = depth; }
    static int depth() { return depth_; }

private:
    // The outermost call's frame sets the lowest address the calls may reach; the stack grows
    // toward lower addresses.
    static void start(uintptr_t frame);
    [[noreturn]] static void too_deep(const formula_expression& call);

    // Each thread that evaluates (the main thread, level preload threads) calls on its own stack.
    // Defined here with their constant first values, so that reading them is a plain access.
    static inline thread_local int depth_ = 0;
    static inline thread_local uintptr_t stack_floor_ = 0;
};

}  // namespace game_logic
