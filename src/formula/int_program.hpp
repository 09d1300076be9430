// The flat form of a calculation in ints: the nodes that compute an int with no effect that anyone
// could see (constants, slot and name reads, the int operators, not, and, or, if, where, calls of
// user functions) compile into one list of instructions over a stack of ints, run by one loop
// instead of a call per node. Every evaluation in ints goes through it
// (formula_expression::evaluate_int).
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game_logic {

class formula_callable;
class formula_expression;
class formula_function_expression;
typedef boost::shared_ptr<formula_expression> expression_ptr;

class int_program;
typedef std::unique_ptr<const int_program> int_program_ptr;

class int_program {
public:
    // The clauses of the wheres of one call or run are its locals. Calls of more arguments than
    // max_locals, more locals, deeper stacks and trees nested deeper than max_nesting are
    // evaluated node by node instead, so that a deep tree uses the machine stack as it always did.
    static const int max_locals = 32;
    static const int max_stack = 32;
    static const int max_nesting = 64;

    // The program of a node that reads its slots from the callable it runs against; null when the
    // node is beyond the limits.
    static int_program_ptr compile(const formula_expression& node);
    // The program of a function body whose first slots are its arguments.
    static int_program_ptr compile_function(const formula_expression& body, int arguments);

    // The program kept in the place, made into it by make when there is none yet: threads that
    // evaluate the same node at once keep the first made. A node beyond the limits keeps a
    // program that fails at once.
    template <typename Make>
    static const int_program& kept(std::atomic<const int_program*>& place, Make make) {
        const int_program* program = place.load(std::memory_order_acquire);
        return program ? *program : keep(place, make());
    }
    // Frees the program kept in the place.
    static void drop(std::atomic<const int_program*>& place);

    // False when the calculation cannot be made in ints, having done nothing observable.
    bool run(const formula_callable& variables, int* result) const {
        frame f;
        f.variables = &variables;
        f.arguments = nullptr;
        f.known = 0;
        return execute(f, result);
    }
    // The arguments may be where the result goes.
    bool run_function(const int* arguments, int* result) const {
        frame f;
        f.variables = nullptr;
        f.arguments = arguments;
        f.known = 0;
        return execute(f, result);
    }

    struct instruction {
        int op;
        int a;
        int b;
        int c;
    };

private:
    friend class int_compiler;

    // The locals of one call, or of one run against a callable.
    struct frame {
        const formula_callable* variables;
        // They stay where the caller computed them.
        const int* arguments;
        // One bit per local holding a clause's value.
        uint32_t known;
        int locals[max_locals];
    };

    int_program() = default;
    static int_program_ptr compile(const formula_expression& node, int arguments);
    static const int_program& keep(std::atomic<const int_program*>& place, int_program_ptr made);
    static const int_program& refused();
    bool execute(frame& f, int* result) const;

    std::vector<instruction> code_;
    std::vector<const formula_function_expression*> calls_;
    std::vector<std::string> names_;
    // For each name, the slot_naming of the callable it was last read from and the slot it was
    // found at, as (naming << slot_bits) | slot; 0 for none. Kept in one word, so that threads
    // that run the program at once each see a whole hint.
    static const int slot_bits = 8;
    std::unique_ptr<std::atomic<uint64_t>[]> hints_;
};

// What the nodes emit their code through (formula_expression::compile_int).
class int_compiler {
public:
    // The node's code, or a failure in its place when it computes no int.
    void compile(const formula_expression& node);

    void emit_constant(int value);
    // A read of the name from the callable; false, having emitted nothing, where it cannot be
    // made in ints.
    bool emit_name(const std::string& name);
    // An OPERATOR_CODE of two ints that gives an int.
    void compile_operator(int op, const formula_expression& left, const formula_expression& right);
    void emit_not();
    void emit_negate();
    // The operator with a constant right operand; an OPERATOR_CODE of integer_operators.
    void compile_with_constant(int op, const formula_expression& operand, int constant);
    void compile_and(const formula_expression& left, const formula_expression& right);
    void compile_or(const formula_expression& left, const formula_expression& right);
    // otherwise may be null: the value is then null, which is no int.
    void compile_if(const formula_expression& condition, const formula_expression& then,
                    const formula_expression* otherwise);
    // Clause i is read as slot first_slot + i, computed when first read, or before the body when
    // nobody could tell. False, having emitted nothing, when the clauses do not fit the locals.
    bool compile_where(const formula_expression& body,
                       const std::vector<const formula_expression*>& clauses, int first_slot);
    // False, having emitted nothing, when the arguments do not fit the locals.
    bool compile_call(const formula_function_expression& call,
                      const std::vector<expression_ptr>& args);

private:
    friend class int_program;

    // The clauses of a where being compiled, which its body reads by slot.
    struct where_scope {
        int first_slot;
        int first_local;
        // Where the code of each clause computed when read begins; -1 for one computed before
        // the body.
        std::vector<int> code;
        // The stack each clause's code needs above where it is read.
        std::vector<int> depth;
    };

    // Where a slot read takes its value from.
    struct slot_source {
        enum { CLAUSE, LOCAL, ARGUMENT, CALLABLE, NONE } kind;
        int index;
        // For a clause computed when read: the start of its code and the stack it needs.
        int code;
        int depth;
    };

    // arguments is -1 for a program that reads its slots from the callable.
    int_compiler(int_program& program, int arguments);

    size_t emit(int op, int a = 0, int b = 0);
    // The end of the program.
    void emit_result();
    int here() const { return static_cast<int>(program_.code_.size()); }
    // Makes the jump target of the instruction the next one emitted.
    void land_here(int* target);
    // An instruction at the place, moving what is there on by one.
    void insert(size_t at, int op, int a = 0);
    void push(int n = 1);
    void pop(int n = 1) { depth_ -= n; }
    slot_source resolve(int slot) const;
    void emit_slot(int slot);
    // And or or: op decides on the left operand or gives the right one.
    void compile_deciding(int op, const formula_expression& left, const formula_expression& right);
    // Turns an operator ending the condition that began at start into its branch form.
    bool branch_on(size_t start);

    int_program& program_;
    const int arguments_;
    std::vector<where_scope> wheres_;
    int locals_;
    int depth_ = 0;
    int max_depth_ = 0;
    int nesting_ = 0;
    // The last place a jump lands on.
    int landing_ = -1;
    bool refused_ = false;
};

}  // namespace game_logic
