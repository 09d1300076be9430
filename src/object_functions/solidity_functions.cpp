// The built-ins that test and change solidity: solid and standable test a rectangle of a level,
// collides and collides_with_level test objects pixel by pixel, set_solid changes the level's
// solidity over a rectangle and resolve_solid steps an object out of a solid overlap.
#include <climits>
#include <string>

#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/function_arguments.hpp"
#include "objects/collision_utils.hpp"
#include "objects/command_callable.hpp"
#include "objects/entity.hpp"

namespace {

// A rectangle over more cells than a level file may give a solid rectangle is refused: one
// formula could otherwise stall the game for minutes or fill memory with cells.
bool within_cell_limit(const char* function, const rect& r, const char* refusal) {
    // Counted in long long, so that the total for a very large rectangle can be compared with the
    // limit and printed. A count equal to the limit still passes.
    const long long cells = solid_cells_covered(r);
    if (cells <= max_solid_rect_cells) return true;
    // The caller supplies the end of the message, which tells the formula's writer what happens in
    // place of the refused work.
    diagnostics::out() << "ERROR: " << function << "() OF THE RECTANGLE " << r << " COVERS "
                       << cells << " SOLIDITY CELLS, OVER " << max_solid_rect_cells << "; "
                       << refusal << "\n";
    return false;
}

// solid and standable: rect(x, y, w, h) of the level, w and h 1 when left out.
template <bool Standable>
class rect_test_function : public object_function {
public:
    // The level, x and y are required, hence at least 3 arguments; w and h bring the count to 5.
    explicit rect_test_function(const args_list& args)
        : object_function(Standable ? "standable" : "solid", args, 3, 5) {}

private:
    // Answers while the formula is evaluated, with no command involved, since a test changes
    // nothing in the level.
    variant execute(const game_logic::formula_callable& variables) const override {
        const level_ptr lvl = level_arg(variables, 0);
        const int x = integer_arg(variables, 1);
        const int y = integer_arg(variables, 2);
        const int w = integer_arg(variables, 3, 1);
        const int h = integer_arg(variables, 4, 1);
        const rect r(x, y, w, h);
        // The size is checked before the level is asked. A refused rectangle gives the same 0 as
        // an empty one, so a formula can't tell them apart; the logged error is what shows the
        // difference.
        if (!within_cell_limit(function_name().c_str(), r, "IT ANSWERS 0")) return variant(0);
        return variant((Standable ? lvl->standable_in_rect(r) : lvl->solid_in_rect(r)) ? 1 : 0);
    }
};

// The flag picks both the reported name and the level query, so the two functions share their
// argument handling and size limit.
typedef rect_test_function<false> solid_function;
typedef rect_test_function<true> standable_function;

// Carries the change from the formula to the moment the command is run. The rectangle is stored by
// value and the object running the command plays no part.
class set_solid_command : public entity_command_callable {
public:
    set_solid_command(const rect& area, bool solid) : area_(area), solid_(solid) {}
    void execute(level& lvl, entity& /*ob*/) const override { lvl.set_solid_area(area_, solid_); }

private:
    rect area_;
    bool solid_;
};

class set_solid_function : public object_function {
public:
    explicit set_solid_function(const args_list& args) : object_function("set_solid", args, 4, 5) {}

private:
    // Evaluating the formula leaves the level as it was; the solidity changes when the returned
    // command is executed.
    variant execute(const game_logic::formula_callable& variables) const override {
        const int x1 = integer_arg(variables, 0);
        const int y1 = integer_arg(variables, 1);
        const int x2 = integer_arg(variables, 2);
        const int y2 = integer_arg(variables, 3);
        // has_arg is asked first, so the fifth argument is read just when it was given. Left out,
        // it counts as false and the command clears solidity.
        const bool solid = has_arg(4) && arg(variables, 4).as_bool();
        // The four numbers are two corners, unlike the x, y, w, h that solid and standable take.
        const rect area = rect::from_coordinates(x1, y1, x2, y2);
        // A refused area returns an empty variant, so no command exists that could change the
        // level later.
        if (!within_cell_limit("set_solid", area, "THE LEVEL IS NOT CHANGED")) return variant();
        return variant(new set_solid_command(area, solid));
    }
};

// Acts on the object it was made for, whichever object runs it.
class resolve_solid_command : public entity_command_callable {
public:
    // Keeps the target and the step settings; the overlap is tested when the command runs, against
    // the object's position at that time.
    resolve_solid_command(const entity_ptr& e, int xstep, int ystep, int max_steps)
        : e_(e), xstep_(xstep), ystep_(ystep), max_steps_(max_steps) {}

    void execute(level& lvl, entity& /*ob*/) const override {
        entity& e = *e_;
        const int start_x = e.x(), start_y = e.y();
        // Counts down the steps left, and its final value decides the outcome. An object freed by
        // its third step stays there with max_steps 4, where steps ends at 1, but goes back with
        // max_steps 3, where steps ends at 0.
        int steps = max_steps_;
        // The overlap is tested before a step is taken, so an object that starts free takes none.
        // A negative max_steps skips the loop and, not being 0, the move back as well.
        while (steps > 0 && entity_collides(lvl, e, MOVE_NONE)) {
            // Widened before adding, because a formula may pass a step so large that the sum would
            // overflow an int.
            const long long x = static_cast<long long>(e.x()) + xstep_;
            const long long y = static_cast<long long>(e.y()) + ystep_;
            // A step out of the coordinate range ends the steps, as when they run out.
            if (!within_range(x) || !within_range(y)) {
                // Zero is what the test after the loop looks for, so this also sends the object
                // back to its start.
                steps = 0;
                break;
            }
            // The range check above has to come first: it makes the narrowing to int harmless.
            move_to(e, int(x), int(y));
            --steps;
        }
        // Out of steps: back where it started, even when the last step freed it.
        if (steps == 0) move_to(e, start_x, start_y);
    }

private:
    // Both ends of the range are included, and it is symmetric about 0.
    static bool within_range(long long pixels) {
        return pixels >= -entity::max_pixel_coordinate && pixels <= entity::max_pixel_coordinate;
    }
    // Positions are set in hundredths of a pixel, so pixel 12 becomes 1200. The solid rectangle is
    // recalculated after both coordinates are set, so that it matches the finished move before the
    // next overlap test.
    static void move_to(entity& e, int x, int y) {
        e.set_centi_x(x * 100);
        e.set_centi_y(y * 100);
        e.calculate_solid_rect();
    }

    // Held through entity_ptr and not as a plain pointer, because the command runs after the
    // formula that made it has been evaluated.
    entity_ptr e_;
    int xstep_, ystep_, max_steps_;
};

class resolve_solid_function : public object_function {
public:
    explicit resolve_solid_function(const args_list& args)
        : object_function("resolve_solid", args, 3, 4) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const variant target = arg(variables, 0);
        const int xstep = integer_arg(variables, 1);
        const int ystep = integer_arg(variables, 2);
        // With 100 as the default, a step of 0 in both directions still ends: an overlapping
        // object is tested 100 times in the same place and then put back.
        const int max_steps = integer_arg(variables, 3, 100);
        // A target that isn't an entity converts to null, and the function then returns an empty
        // variant in place of a command.
        entity* e = target.try_convert<entity>();
        if (!e) return variant();
        return variant(new resolve_solid_command(entity_ptr(e), xstep, ystep, max_steps));
    }
};

class collides_function : public object_function {
public:
    explicit collides_function(const args_list& args) : object_function("collides", args, 4, 4) {}

private:
    // Both objects and both area names are read first, then the pixel test answers at once with 1
    // or 0. Each area name belongs to the object given just before it.
    variant execute(const game_logic::formula_callable& variables) const override {
        const entity_ptr a = entity_arg(variables, 0);
        const std::string area_a = string_arg(variables, 1);
        const entity_ptr b = entity_arg(variables, 2);
        const std::string area_b = string_arg(variables, 3);
        return variant(entity_areas_collide(*a, area_a, *b, area_b) ? 1 : 0);
    }
};

// Always against the current level, whatever level the formula holds.
class collides_with_level_function : public object_function {
public:
    explicit collides_with_level_function(const args_list& args)
        : object_function("collides_with_level", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const entity_ptr e = entity_arg(variables, 0);
        return variant(collides_with_level_pixels(level::current(), *e) ? 1 : 0);
    }
};

// These constants exist for the call in their initialiser, which registers the function during
// static initialisation. The name given here repeats the one in the class's constructor, so change
// both together.
const int solid_registered = register_object_function<solid_function>(
    "solid",
    "solid(level, int x, int y, (optional)int w=1, (optional) int h=1) -> boolean: returns true "
    "iff the level contains solid space within the given (x,y,w,h) rectangle");
const int standable_registered = register_object_function<standable_function>(
    "standable",
    "standable(level, int x, int y, (optional)int w=1, (optional) int h=1) -> boolean: returns "
    "true iff the level contains standable space within the given (x,y,w,h) rectangle");
const int set_solid_registered = register_object_function<set_solid_function>(
    "set_solid",
    "set_solid(x1, y1, x2, y2, boolean is_solid=false): modifies the solidity of the level such "
    "that the rectangle given by (x1, y1, x2, y2) will have its solidity set to the value of "
    "is_solid");
// The default of 100 in this help text is a copy of the one in resolve_solid_function::execute.
const int resolve_solid_registered = register_object_function<resolve_solid_function>(
    "resolve_solid",
    "resolve_solid(object, int xdir, int ydir, int max_cycles=100): will attempt to move the given "
    "object in the direction indicated by xdir/ydir until the object no longer has a solid "
    "overlap. Gives up after max_cycles");
const int collides_registered = register_object_function<collides_function>(
    "collides",
    "collides(object a, string area_a, object b, string area_b) -> boolean: returns true iff "
    "area_a within object a collides with area_b within object b.");
const int collides_with_level_registered = register_object_function<collides_with_level_function>(
    "collides_with_level",
    "collides_with_level(object) -> boolean: returns true iff the given object collides with the "
    "level.");

}  // namespace
