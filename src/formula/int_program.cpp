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
    X(LOCAL)                                                                                \
    X(SLOT)                                                                                 \
    /* Pushes the int the callable holds under name a. */                                   \
    X(NAME)                                                                                 \
    /* The value on top becomes local a. */                                                 \
    X(STORE)                                                                                \
    /* Pushes local a, computing it first from the clause code at b when its bit is not yet \
       known; the local holds the place to come back to meanwhile. */                       \
    X(CLAUSE)                                                                               \
    /* The end of clause code: the value on top becomes local a. */                         \
    X(SET_CLAUSE)                                                                           \
    X(JUMP)                                                                                 \
    X(JUMP_IF_ZERO)                                                                         \
    /* The result of and/or is the top when it decides, else the right operand. */          \
    X(AND)                                                                                  \
    X(OR)                                                                                   \
    X(NOT)                                                                                  \
    X(NEGATE)                                                                               \
    /* Counts call a before its arguments are computed, as a call node does. */             \
    X(BEGIN_CALL)                                                                           \
    /* Call a over its b arguments on the stack; counted here when c is set. */             \
    X(CALL)                                                                                 \
    /* A call whose result is the program's. */                                             \
    X(CALL_RESULT)                                                                          \
    X(RESULT)                                                                               \
    X(FAIL)

// The forms of each operator, by their operands: the two values on top of the stack (never div,
// whose int form always has a constant divisor), the top and constant a, argument a and constant
// b, slot a of the callable and constant b, the top and argument a, the top and local a. Each is
// given as the count of values it takes off the stack, its left and right operands, and what
// reads the slot first. Every form comes twice: pushing its result, and as a branch that jumps
// when the result is zero.
#define VELMORIN_FORMS(X, op)                                                            \
    X(op, TOP, 2, top[0], top[1], )                                                      \
    X(op, CONSTANT, 1, top[0], i->a, )                                                   \
    X(op, ARGUMENT, 0, f.arguments[i->a], i->b, )                                        \
    X(op, SLOT, 0, top[0], i->b, if (!f.variables->int_by_slot(i->a, top)) goto failed;) \
    X(op, TOP_ARGUMENT, 1, top[0], f.arguments[i->a], )                                  \
    X(op, TOP_LOCAL, 1, top[0], f.locals[i->a], )
// ORDER MATTERS: the forms as VELMORIN_FORMS lists them.
enum form { TOP, CONSTANT_FORM, ARGUMENT_FORM, SLOT_FORM, TOP_ARGUMENT, TOP_LOCAL, FORMS };

#define VELMORIN_NAME(name) name,
#define VELMORIN_PUSH_NAME(op, form, ...) op##_##form,
#define VELMORIN_BRANCH_NAME(op, form, ...) op##_##form##_BRANCH,
#define VELMORIN_OPERATOR_NAMES(op) \
    VELMORIN_FORMS(VELMORIN_PUSH_NAME, op) VELMORIN_FORMS(VELMORIN_BRANCH_NAME, op)
enum instruction_code : int {
    VELMORIN_INSTRUCTIONS(VELMORIN_NAME) VELMORIN_INT_OPERATORS(VELMORIN_OPERATOR_NAMES) END
};

// The first instruction of the operator's forms; -1 for an operator with no int form.
int operator_forms(int op) {
#define VELMORIN_FIRST_FORM(name) \
    if (op == integer_operators::name::code) return name##_TOP;
    VELMORIN_INT_OPERATORS(VELMORIN_FIRST_FORM)
#undef VELMORIN_FIRST_FORM
    return -1;
}

// The form of an operator instruction, FORMS more for a branch; -1 for another instruction.
int form_of(int op) {
    return op >= add_TOP ? (op - add_TOP) % (2 * FORMS) : -1;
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
    compiler.emit_result();
    if (compiler.refused_ || compiler.max_depth_ > max_stack) return nullptr;
    program->code_.shrink_to_fit();
    const size_t names = program->names_.size();
    if (names) {
        program->hints_.reset(new std::atomic<uint64_t>[names]);
        for (size_t n = 0; n != names; ++n)
            program->hints_[n].store(0, std::memory_order_relaxed);
    }
    return int_program_ptr(program.release());
}

const int_program& int_program::refused() {
    static const int_program program = [] {
        int_program p;
        p.code_.push_back(instruction{FAIL, 0, 0, 0});
        return p;
    }();
    return program;
}

const int_program& int_program::keep(std::atomic<const int_program*>& place, int_program_ptr made) {
    const int_program* program = made ? made.get() : &refused();
    const int_program* earlier = nullptr;
    if (!place.compare_exchange_strong(earlier, program, std::memory_order_acq_rel)) {
        return *earlier;
    }
    made.release();
    return *program;
}

void int_program::drop(std::atomic<const int_program*>& place) {
    const int_program* program = place.load(std::memory_order_acquire);
    if (program != &refused()) delete program;
}

// Each instruction jumps to the next one's code itself (through labels as values), so that every
// instruction has a jump of its own to predict.
bool int_program::execute(frame& f, int* result) const {
#define VELMORIN_LABEL(name) &&do_##name,
#define VELMORIN_PUSH_LABEL(op, form, ...) &&do_##op##_##form,
#define VELMORIN_BRANCH_LABEL(op, form, ...) &&do_##op##_##form##_BRANCH,
#define VELMORIN_OPERATOR_LABELS(op) \
    VELMORIN_FORMS(VELMORIN_PUSH_LABEL, op) VELMORIN_FORMS(VELMORIN_BRANCH_LABEL, op)
    static const void* const labels[END] = {VELMORIN_INSTRUCTIONS(VELMORIN_LABEL)
                                                VELMORIN_INT_OPERATORS(VELMORIN_OPERATOR_LABELS)};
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
    do_LOCAL:
        *top++ = f.locals[i->a];
        VELMORIN_NEXT;
    do_SLOT:
        if (!f.variables->int_by_slot(i->a, top)) goto failed;
        ++top;
        VELMORIN_NEXT;
    do_NAME : {
        const uint64_t naming = f.variables->slot_naming();
        if (!naming) {
            if (!f.variables->pure_int_by_name(names_[i->a], top)) goto failed;
            ++top;
            VELMORIN_NEXT;
        }
        // Under the naming the name was last found under, it is where it was found.
        std::atomic<uint64_t>& hint = hints_[i->a];
        const uint64_t seen = hint.load(std::memory_order_relaxed);
        int slot;
        if (seen >> slot_bits == naming) {
            slot = static_cast<int>(seen & ((uint64_t(1) << slot_bits) - 1));
        } else {
            slot = f.variables->name_slot(names_[i->a]);
            if (slot < 0) goto failed;
            if (slot >> slot_bits == 0 && naming >> (64 - slot_bits) == 0) {
                hint.store(naming << slot_bits | static_cast<uint64_t>(slot),
                           std::memory_order_relaxed);
            }
        }
        if (!f.variables->int_by_slot(slot, top)) goto failed;
        ++top;
        VELMORIN_NEXT;
    }
    do_STORE:
        f.locals[i->a] = *--top;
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
        if (i->c) function_call_depth::enter(*calls_[i->a]);
        top -= i->b;
        const bool done = calls_[i->a]->call_int(top, top);
        function_call_depth::leave();
        if (!done) goto failed;
        ++top;
        VELMORIN_NEXT;
    }
    do_CALL_RESULT : {
        if (i->c) function_call_depth::enter(*calls_[i->a]);
        top -= i->b;
        const bool done = calls_[i->a]->call_int(top, result);
        function_call_depth::leave();
        if (!done) goto failed;
        return true;
    }
    do_RESULT:
        *result = top[-1];
        return true;
    do_FAIL:
        goto failed;
#define VELMORIN_PUSH(op, form, pops, left, right, read) \
    do_##op##_##form : read top -= pops;                 \
    *top = integer_operators::op::apply(left, right);    \
    ++top;                                               \
    VELMORIN_NEXT;
#define VELMORIN_BRANCH(op, form, pops, left, right, read) \
    do_##op##_##form##_BRANCH : read top -= pops;          \
    if (!integer_operators::op::apply(left, right)) {      \
        VELMORIN_JUMP;                                     \
    }                                                      \
    VELMORIN_NEXT;
#define VELMORIN_OPERATOR(op) VELMORIN_FORMS(VELMORIN_PUSH, op) VELMORIN_FORMS(VELMORIN_BRANCH, op)
        VELMORIN_INT_OPERATORS(VELMORIN_OPERATOR)
    failed:
        function_call_depth::reset(depth);
        return false;
    } catch (...) {
        function_call_depth::reset(depth);
        throw;
    }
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

void int_compiler::land_here(int* target) {
    *target = here();
    landing_ = here();
}

void int_compiler::insert(size_t at, int op, int a) {
    std::vector<int_program::instruction>& code = program_.code_;
    code.insert(code.begin() + static_cast<std::ptrdiff_t>(at),
                int_program::instruction{op, a, 0, 0});
    // Jumps only go forward, so only places beyond the new one move, and whatever landed on the
    // moved code's first instruction now lands on the new one.
    const int moved = static_cast<int>(at);
    const auto move = [moved](int& place) {
        if (place > moved) ++place;
    };
    for (int_program::instruction& i : code) {
        if (i.op == CLAUSE) move(i.b);
        if (i.op == JUMP || i.op == JUMP_IF_ZERO || i.op == AND || i.op == OR ||
            form_of(i.op) >= FORMS)
            move(i.c);
    }
    move(landing_);
}

void int_compiler::compile(const formula_expression& node) {
    if (node.slot_read() >= 0) {
        emit_slot(node.slot_read());
        return;
    }
    // Deep trees are refused whole: compiling them would recurse as deep. The node still takes
    // its place in the code, as a failing one does, so that the forms around it find their
    // operands' code where they look for it.
    if (refused_ || nesting_ == int_program::max_nesting) {
        refused_ = true;
        emit(FAIL);
        push();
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
            const int local = scope->first_local + static_cast<int>(clause);
            if (scope->code[clause] < 0) return slot_source{slot_source::LOCAL, local, 0, 0};
            return slot_source{slot_source::CLAUSE, local, scope->code[clause],
                               scope->depth[clause]};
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
        case slot_source::LOCAL:
            emit(LOCAL, source.index);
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

bool int_compiler::emit_name(const std::string& name) {
    // A function's body has no callable, and a name inside a where may be one of its clauses.
    if (arguments_ >= 0 || !wheres_.empty()) return false;
    emit(NAME, static_cast<int>(program_.names_.size()));
    program_.names_.push_back(name);
    push();
    return true;
}

void int_compiler::emit_result() {
    int_program::instruction& last = program_.code_.back();
    if (last.op == CALL && landing_ != here()) {
        last.op = CALL_RESULT;
        return;
    }
    // A jump to the end is the end.
    for (int_program::instruction& i : program_.code_) {
        if (i.op == JUMP && i.c == here()) i.op = RESULT;
    }
    emit(RESULT);
}

void int_compiler::emit_constant(int value) {
    emit(CONSTANT, value);
    push();
}

void int_compiler::compile_operator(int op, const formula_expression& left,
                                    const formula_expression& right) {
    compile(left);
    const size_t start = program_.code_.size();
    compile(right);
    const int forms = operator_forms(op);
    int_program::instruction& last = program_.code_.back();
    // A right operand that only reads an argument or a local is read by the operator itself.
    if (program_.code_.size() == start + 1 && landing_ != here() &&
        (last.op == ARGUMENT || last.op == LOCAL)) {
        last.op = forms + (last.op == ARGUMENT ? TOP_ARGUMENT : TOP_LOCAL);
    } else {
        emit(forms);
    }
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
            emit(forms + (source.kind == slot_source::ARGUMENT ? ARGUMENT_FORM : SLOT_FORM),
                 source.index, constant);
            push();
            return;
        }
    }
    compile(operand);
    emit(forms + CONSTANT_FORM, constant);
}

bool int_compiler::branch_on(size_t start) {
    // Nothing may jump past the operator, to where the test of its result would be.
    if (program_.code_.size() == start || landing_ == here()) return false;
    int_program::instruction& last = program_.code_.back();
    const int form = form_of(last.op);
    if (form < 0 || form >= FORMS) return false;
    last.op += FORMS;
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
    locals_ += n;
    // Each clause's code sees the enclosing scope only, as the clauses cannot see one another.
    for (int i = 0; i != n; ++i) {
        const int local = scope.first_local + i;
        const int depth = depth_;
        const int max_depth = max_depth_;
        depth_ = 0;
        max_depth_ = 0;
        const size_t start = program_.code_.size();
        const size_t calls = program_.calls_.size();
        compile(*clauses[i]);
        const int needed = max_depth_;
        depth_ = depth;
        bool fails = false;
        for (size_t k = start; k != program_.code_.size(); ++k)
            fails = fails || program_.code_[k].op == FAIL;
        if (program_.calls_.size() == calls && !fails) {
            // Computed before the body: with no call and no failure in it nobody can tell.
            emit(STORE, local);
            max_depth_ = std::max(max_depth, depth + needed);
            scope.code.push_back(-1);
            scope.depth.push_back(0);
        } else {
            // A call may never end or end in an error, and a failure ends the calculation: only
            // when read, on top of whatever is on the stack there.
            insert(start, JUMP);
            emit(SET_CLAUSE, local);
            land_here(&program_.code_[start].c);
            max_depth_ = max_depth;
            scope.code.push_back(static_cast<int>(start) + 1);
            scope.depth.push_back(needed);
        }
    }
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
    const size_t start = program_.code_.size();
    for (const expression_ptr& arg : args)
        compile(*arg);
    const size_t at = emit(CALL, index, n);
    if (program_.calls_.size() == static_cast<size_t>(index) + 1) {
        // With no call in the arguments nobody can tell when the call is counted: it counts
        // itself.
        program_.code_[at].c = 1;
    } else {
        insert(start, BEGIN_CALL, index);
    }
    pop(n);
    push();
    return true;
}

}  // namespace game_logic
