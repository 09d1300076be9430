#include "formula/int_program.hpp"

#include <algorithm>

#include "formula/formula_expression.hpp"
#include "formula/formula_operators.hpp"
#include "formula/user_function.hpp"

namespace game_logic {

namespace {

// The operators of integer_operators.
#define VELMORIN_INT_OPERATORS(X) X(add) X(sub) X(mul) X(div) X(eq) X(ne) X(lt) X(gt) X(le) X(ge)

// The instructions; a and b are operands, c is where a jump goes.
#define VELMORIN_INSTRUCTIONS(X)                                                            \
    X(CONSTANT)                                                                             \
    X(ARGUMENT)                                                                             \
    X(SLOT)                                                                                 \
    /* Pushes local a, computing it first from the clause code at b when its bit is not yet \
       known; the local holds the place to come back to meanwhile. */                       \
    X(CLAUSE)                                                                               \
    /* The end of clause code: the value on top becomes local a. */                         \
    X(SET_CLAUSE)                                                                           \
    /* Forgets the clauses of the bit mask a and jumps over their code. */                  \
    X(WHERE)                                                                                \
    X(JUMP)                                                                                 \
    X(JUMP_IF_ZERO)                                                                         \
    /* The result of and/or is the top when it decides, else the right operand. */          \
    X(AND)                                                                                  \
    X(OR)                                                                                   \
    X(NOT)                                                                                  \
    X(NEGATE)                                                                               \
    /* Counts call a before its arguments are computed, as a call node does. */             \
    X(BEGIN_CALL)                                                                           \
    /* Call a over its b arguments on the stack. */                                         \
    X(CALL)                                                                                 \
    X(RESULT)                                                                               \
    X(FAIL)

// Each operator comes in eight forms: over the two values on top of the stack (never div, whose
// int form always has a constant divisor), over the top and constant a, over argument a and
// constant b, over slot a of the callable and constant b; then the same four as branches, which
// take the result off and jump when it is zero.
const int form_count = 8;
const int first_branch_form = 4;

#define VELMORIN_NAME(name) name,
#define VELMORIN_FORM_NAMES(name)                                                 \
    name##_TOP, name##_CONSTANT, name##_ARGUMENT, name##_SLOT, name##_TOP_BRANCH, \
        name##_CONSTANT_BRANCH, name##_ARGUMENT_BRANCH, name##_SLOT_BRANCH,
enum instruction_code : int {
    VELMORIN_INSTRUCTIONS(VELMORIN_NAME) VELMORIN_INT_OPERATORS(VELMORIN_FORM_NAMES) END
};
#undef VELMORIN_NAME
#undef VELMORIN_FORM_NAMES

// The first of the operator's forms; -1 for an operator with no int form.
int operator_forms(int op) {
#define VELMORIN_FORMS(name) \
    if (op == integer_operators::name::code) return name##_TOP;
    VELMORIN_INT_OPERATORS(VELMORIN_FORMS)
#undef VELMORIN_FORMS
    return -1;
}

// The form of an operator instruction (0 for the stack top, ...), or -1 for another instruction.
int form_of(int op) {
    return op >= add_TOP ? (op - add_TOP) % form_count : -1;
}

}  // namespace

int_program_ptr int_program::compile(const formula_expression& node) {
    return compile(node, -1);
}

int_program_ptr int_program::compile_function(const formula_expression& body, int arguments) {
    return compile(body, arguments);
}

int_program_ptr int_program::compile(const formula_expression& node, int arguments) {
    if (arguments > max_locals) return nullptr;
    std::unique_ptr<int_program> program(new int_program);
    int_compiler compiler(*program, arguments);
    compiler.compile(node);
    compiler.emit(RESULT);
    if (compiler.refused_ || compiler.max_depth_ > max_stack) return nullptr;
    program->code_.shrink_to_fit();
    return int_program_ptr(program.release());
}

// Each instruction jumps to the next one's code itself (through labels as values), so that every
// instruction has a jump of its own to predict.
bool int_program::execute(frame& f, int* result) const {
#define VELMORIN_LABEL(name) &&do_##name,
#define VELMORIN_FORM_LABELS(name)                                                              \
    &&do_##name##_TOP, &&do_##name##_CONSTANT, &&do_##name##_ARGUMENT, &&do_##name##_SLOT,      \
        &&do_##name##_TOP_BRANCH, &&do_##name##_CONSTANT_BRANCH, &&do_##name##_ARGUMENT_BRANCH, \
        &&do_##name##_SLOT_BRANCH,
    static const void* const labels[END] = {VELMORIN_INSTRUCTIONS(VELMORIN_LABEL)
                                                VELMORIN_INT_OPERATORS(VELMORIN_FORM_LABELS)};
#undef VELMORIN_LABEL
#undef VELMORIN_FORM_LABELS
#define VELMORIN_DISPATCH goto* labels[i->op]
#define VELMORIN_NEXT \
    ++i;              \
    VELMORIN_DISPATCH
#define VELMORIN_JUMP \
    i = code + i->c;  \
    VELMORIN_DISPATCH

    // Calls left unfinished by a failure or an error are no longer counted.
    const int depth = function_call_depth::depth();
    int stack[max_stack];
    int* top = stack;
    const instruction* const code = code_.data();
    const instruction* i = code;
    try {
        VELMORIN_DISPATCH;
    do_CONSTANT:
        *top++ = i->a;
        VELMORIN_NEXT;
    do_ARGUMENT:
        *top++ = f.arguments[i->a];
        VELMORIN_NEXT;
    do_SLOT:
        if (!f.variables->int_by_slot(i->a, top)) goto failed;
        ++top;
        VELMORIN_NEXT;
    do_CLAUSE:
        if (f.known & (uint32_t(1) << i->a)) {
            *top++ = f.locals[i->a];
            VELMORIN_NEXT;
        }
        f.locals[i->a] = static_cast<int>(i - code) + 1;
        i = code + i->b;
        VELMORIN_DISPATCH;
    do_SET_CLAUSE : {
        const int back = f.locals[i->a];
        f.locals[i->a] = top[-1];
        f.known |= uint32_t(1) << i->a;
        i = code + back;
        VELMORIN_DISPATCH;
    }
    do_WHERE:
        f.known &= ~static_cast<uint32_t>(i->a);
        VELMORIN_JUMP;
    do_JUMP:
        VELMORIN_JUMP;
    do_JUMP_IF_ZERO:
        if (*--top == 0) {
            VELMORIN_JUMP;
        }
        VELMORIN_NEXT;
    do_AND:
        if (top[-1] == 0) {
            VELMORIN_JUMP;
        }
        --top;
        VELMORIN_NEXT;
    do_OR:
        if (top[-1] != 0) {
            VELMORIN_JUMP;
        }
        --top;
        VELMORIN_NEXT;
    do_NOT:
        top[-1] = top[-1] != 0 ? 0 : 1;
        VELMORIN_NEXT;
    do_NEGATE:
        top[-1] = integer_operators::sub::apply(0, top[-1]);
        VELMORIN_NEXT;
    do_BEGIN_CALL:
        function_call_depth::enter(*calls_[i->a]);
        VELMORIN_NEXT;
    do_CALL : {
        top -= i->b;
        const bool done = calls_[i->a]->call_int(top, top);
        function_call_depth::leave();
        if (!done) goto failed;
        ++top;
        VELMORIN_NEXT;
    }
    do_RESULT:
        *result = top[-1];
        return true;
    do_FAIL:
        goto failed;
#define VELMORIN_FORMS(name)                                                                      \
    do_##name##_TOP : --top;                                                                      \
    top[-1] = integer_operators::name::apply(top[-1], top[0]);                                    \
    VELMORIN_NEXT;                                                                                \
    do_##name##_CONSTANT : top[-1] = integer_operators::name::apply(top[-1], i->a);               \
    VELMORIN_NEXT;                                                                                \
    do_##name##_ARGUMENT : * top++ = integer_operators::name::apply(f.arguments[i->a], i->b);     \
    VELMORIN_NEXT;                                                                                \
    do_##name##_SLOT : {                                                                          \
        int value;                                                                                \
        if (!f.variables->int_by_slot(i->a, &value)) goto failed;                                 \
        *top++ = integer_operators::name::apply(value, i->b);                                     \
        VELMORIN_NEXT;                                                                            \
    }                                                                                             \
    do_##name##_TOP_BRANCH : top -= 2;                                                            \
    if (!integer_operators::name::apply(top[0], top[1])) {                                        \
        VELMORIN_JUMP;                                                                            \
    }                                                                                             \
    VELMORIN_NEXT;                                                                                \
    do_##name##_CONSTANT_BRANCH : --top;                                                          \
    if (!integer_operators::name::apply(top[0], i->a)) {                                          \
        VELMORIN_JUMP;                                                                            \
    }                                                                                             \
    VELMORIN_NEXT;                                                                                \
    do_##name##_ARGUMENT_BRANCH : if (!integer_operators::name::apply(f.arguments[i->a], i->b)) { \
        VELMORIN_JUMP;                                                                            \
    }                                                                                             \
    VELMORIN_NEXT;                                                                                \
    do_##name##_SLOT_BRANCH : {                                                                   \
        int value;                                                                                \
        if (!f.variables->int_by_slot(i->a, &value)) goto failed;                                 \
        if (!integer_operators::name::apply(value, i->b)) {                                       \
            VELMORIN_JUMP;                                                                        \
        }                                                                                         \
        VELMORIN_NEXT;                                                                            \
    }
        VELMORIN_INT_OPERATORS(VELMORIN_FORMS)
#undef VELMORIN_FORMS
    failed:
        function_call_depth::reset(depth);
        return false;
    } catch (...) {
        function_call_depth::reset(depth);
        throw;
    }
#undef VELMORIN_DISPATCH
#undef VELMORIN_NEXT
#undef VELMORIN_JUMP
}

int_compiler::int_compiler(int_program& program, int arguments)
    : program_(program), arguments_(arguments), locals_(0) {}

size_t int_compiler::emit(int op, int a, int b) {
    program_.code_.push_back(int_program::instruction{op, a, b, 0});
    return program_.code_.size() - 1;
}

void int_compiler::push(int n) {
    depth_ += n;
    max_depth_ = std::max(max_depth_, depth_);
}

void int_compiler::compile(const formula_expression& node) {
    if (node.slot_read() >= 0) {
        emit_slot(node.slot_read());
        return;
    }
    // Deep trees are refused whole: compiling them would recurse as deep.
    if (refused_ || nesting_ == int_program::max_nesting) {
        refused_ = true;
        return;
    }
    const size_t size = program_.code_.size();
    const int depth = depth_;
    ++nesting_;
    const bool compiled = node.compile_int(*this);
    --nesting_;
    if (compiled) return;
    program_.code_.resize(size);
    depth_ = depth;
    emit(FAIL);
    push();
}

int_compiler::slot_source int_compiler::resolve(int slot) const {
    for (auto scope = wheres_.rbegin(); scope != wheres_.rend(); ++scope) {
        // A slot below the clauses' wraps to a number beyond them.
        const size_t clause = static_cast<size_t>(static_cast<unsigned>(slot - scope->first_slot));
        if (clause < scope->code.size()) {
            return slot_source{slot_source::CLAUSE, scope->first_local + static_cast<int>(clause),
                               scope->code[clause], scope->depth[clause]};
        }
    }
    if (arguments_ < 0) return slot_source{slot_source::CALLABLE, slot, 0, 0};
    if (slot < arguments_) return slot_source{slot_source::ARGUMENT, slot, 0, 0};
    return slot_source{slot_source::NONE, 0, 0, 0};
}

void int_compiler::emit_slot(int slot) {
    const slot_source source = resolve(slot);
    switch (source.kind) {
        case slot_source::CLAUSE:
            emit(CLAUSE, source.index, source.code);
            max_depth_ = std::max(max_depth_, depth_ + source.depth);
            break;
        case slot_source::ARGUMENT:
            emit(ARGUMENT, source.index);
            break;
        case slot_source::CALLABLE:
            emit(SLOT, source.index);
            break;
        case slot_source::NONE:
            emit(FAIL);
            break;
    }
    push();
}

void int_compiler::emit_constant(int value) {
    emit(CONSTANT, value);
    push();
}

void int_compiler::emit_operator(int op) {
    emit(operator_forms(op));
    pop();
}

void int_compiler::emit_not() {
    emit(NOT);
}

void int_compiler::emit_negate() {
    emit(NEGATE);
}

void int_compiler::compile_with_constant(int op, const formula_expression& operand, int constant) {
    const int forms = operator_forms(op);
    if (operand.slot_read() >= 0) {
        const slot_source source = resolve(operand.slot_read());
        if (source.kind == slot_source::ARGUMENT || source.kind == slot_source::CALLABLE) {
            emit(forms + (source.kind == slot_source::ARGUMENT ? 2 : 3), source.index, constant);
            push();
            return;
        }
    }
    compile(operand);
    emit(forms + 1, constant);
}

void int_compiler::land_here(int* target) {
    *target = here();
    landing_ = here();
}

bool int_compiler::branch_on(size_t start) {
    // Nothing may jump past the operator, to where the test of its result would be.
    if (program_.code_.size() == start || landing_ == here()) return false;
    int_program::instruction& last = program_.code_.back();
    const int form = form_of(last.op);
    if (form < 0 || form >= first_branch_form) return false;
    last.op += first_branch_form;
    pop();
    return true;
}

void int_compiler::compile_and(const formula_expression& left, const formula_expression& right) {
    compile_deciding(AND, left, right);
}

void int_compiler::compile_or(const formula_expression& left, const formula_expression& right) {
    compile_deciding(OR, left, right);
}

void int_compiler::compile_deciding(int op, const formula_expression& left,
                                    const formula_expression& right) {
    compile(left);
    const size_t decided = emit(op);
    pop();
    compile(right);
    land_here(&program_.code_[decided].c);
}

void int_compiler::compile_if(const formula_expression& condition, const formula_expression& then,
                              const formula_expression* otherwise) {
    const size_t start = program_.code_.size();
    compile(condition);
    size_t to_otherwise;
    if (branch_on(start)) {
        to_otherwise = program_.code_.size() - 1;
    } else {
        to_otherwise = emit(JUMP_IF_ZERO);
        pop();
    }
    compile(then);
    const size_t to_end = emit(JUMP);
    pop();
    land_here(&program_.code_[to_otherwise].c);
    if (otherwise) {
        compile(*otherwise);
    } else {
        emit(FAIL);
        push();
    }
    land_here(&program_.code_[to_end].c);
}

bool int_compiler::compile_where(const formula_expression& body,
                                 const std::vector<const formula_expression*>& clauses,
                                 int first_slot) {
    const int n = static_cast<int>(clauses.size());
    if (n > int_program::max_locals - locals_) return false;
    where_scope scope{first_slot, locals_, {}, {}};
    uint32_t mask = 0;
    for (int i = 0; i != n; ++i)
        mask |= uint32_t(1) << (locals_ + i);
    locals_ += n;
    const size_t enter = emit(WHERE, static_cast<int>(mask));
    // Each clause's code runs above whatever is on the stack where it is first read; it sees the
    // enclosing scope only, as the clauses cannot see one another.
    for (int i = 0; i != n; ++i) {
        const int depth = depth_;
        const int max_depth = max_depth_;
        depth_ = 0;
        max_depth_ = 0;
        scope.code.push_back(here());
        compile(*clauses[i]);
        emit(SET_CLAUSE, scope.first_local + i);
        scope.depth.push_back(max_depth_);
        depth_ = depth;
        max_depth_ = max_depth;
    }
    land_here(&program_.code_[enter].c);
    wheres_.push_back(std::move(scope));
    compile(body);
    wheres_.pop_back();
    return true;
}

bool int_compiler::compile_call(const formula_function_expression& call,
                                const std::vector<expression_ptr>& args) {
    const int n = static_cast<int>(args.size());
    if (n > int_program::max_locals) return false;
    const int index = static_cast<int>(program_.calls_.size());
    program_.calls_.push_back(&call);
    emit(BEGIN_CALL, index);
    for (const expression_ptr& arg : args)
        compile(*arg);
    emit(CALL, index, n);
    pop(n);
    push();
    return true;
}

}  // namespace game_logic
