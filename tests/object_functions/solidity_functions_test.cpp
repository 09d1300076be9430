// The solidity built-ins in a level of the tests: the rectangles solid and standable test, the
// corners of set_solid, resolve_solid's steps out of the floor, the collision tests of objects,
// and rectangles over too many cells refused.
#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics.hpp"
#include "objects/collision_utils.hpp"
#include "object_functions_support.hpp"

namespace {

class SolidityFunctions : public object_functions_fixture {
protected:
    void SetUp() override {
        object_functions_fixture::SetUp();
        put_object("walker", "solid_dimensions=body\n");
        // Areas over the left and the right half of the hero's picture.
        put_type("hero", type_text("hero", idle_animation("stand", "left_area=0,0,23,63\n"
                                                                   "right_area=24,0,47,63\n"),
                                   false));
        ob_ = place("walker", 500, 100);
    }
    int answer(const std::string& text) { return value(*ob_, text).as_int(); }
    bool solid_square(int x, int y, int w, int h) const {
        for (int py = y; py < y + h; ++py) {
            for (int px = x; px < x + w; ++px) {
                if (!lvl_->solid(px, py)) return false;
            }
        }
        return true;
    }

    custom_object_ptr ob_;
};

TEST_F(SolidityFunctions, SolidAndStandableTestTheirRectangle) {
    const struct {
        int x, y;
        bool standable_only;
        const char* text;
        int answer;
    } cases[] = {
        // rect(10, 10, -5, 1) holds the pixels 5 to 9 of row 10.
        {4, 10, false, "solid(level, 10, 10, -5, 1)", 0},
        {5, 10, false, "solid(level, 10, 10, -5, 1)", 1},
        {9, 10, false, "solid(level, 10, 10, -5, 1)", 1},
        {10, 10, false, "solid(level, 10, 10, -5, 1)", 0},
        // One pixel by default; an empty rectangle is never solid.
        {7, 3, false, "solid(level, 7, 3)", 1},
        {8, 3, false, "solid(level, 7, 3)", 0},
        {7, 3, false, "solid(level, 7, 3, 0, 4)", 0},
        {7, 3, false, "solid(level, 7, 3, null, 4)", 0},
        // Decimals are truncated.
        {8, 3, false, "solid(level, 7, 3, 1.9, 1)", 0},
        {8, 3, false, "solid(level, 7.9, 3, 2, 1)", 1},
        // A standable pixel is standable, not solid; a solid one is both.
        {20, 20, true, "solid(level, 18, 18, 4, 4)", 0},
        {20, 20, true, "standable(level, 18, 18, 4, 4)", 1},
        {20, 20, false, "standable(level, 18, 18, 4, 4)", 1},
        {20, 20, true, "standable(level, 21, 18, 4, 4)", 0},
    };
    for (const auto& c : cases) {
        lvl_.reset(new level("solidity"));
        lvl_->set_as_current_level();
        if (c.standable_only) {
            lvl_->add_standable(c.x, c.y, 100, 100, 0);
        } else {
            lvl_->add_solid(c.x, c.y, 100, 100, 0);
        }
        EXPECT_EQ(answer(c.text), c.answer) << c.text << " with (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(SolidityFunctions, SetSolidTakesTheCornersInEitherOrder) {
    for (const char* text : {"set_solid(0, 0, 31, 31, 1)", "set_solid(31, 31, 0, 0, 'yes')"}) {
        lvl_.reset(new level("corners"));
        lvl_->set_as_current_level();
        run(*ob_, text);
        EXPECT_TRUE(solid_square(0, 0, 32, 32)) << text;
        EXPECT_FALSE(lvl_->solid_in_rect(rect(-1, -1, 34, 1))) << text;
        EXPECT_FALSE(lvl_->solid_in_rect(rect(-1, 32, 34, 1))) << text;
        EXPECT_FALSE(lvl_->solid(-1, 0) || lvl_->solid(32, 31)) << text;
    }
    // Without the fifth argument it clears; x2 = x1 - 1 is no width at all.
    run(*ob_, "set_solid(4, 4, 7, 7)");
    EXPECT_FALSE(lvl_->solid_in_rect(rect(4, 4, 4, 4)));
    EXPECT_TRUE(lvl_->solid(3, 4) && lvl_->solid(8, 7));
    run(*ob_, "set_solid(10, 0, 9, 0)");
    EXPECT_TRUE(lvl_->solid(10, 0) && lvl_->solid(9, 0));
    run(*ob_, "set_solid(40, 0, 39, 5, 1)");
    EXPECT_FALSE(lvl_->solid_in_rect(rect(32, 0, 16, 8)));
}

// The level files' limit of 2^20 cells: a square of 32768 pixels is read, one pixel more is
// refused with a report, answering 0 or changing nothing.
TEST_F(SolidityFunctions, RectanglesOverTooManyCellsAreRefused) {
    lvl_->add_solid(32767, 32767, 100, 100, 0);
    EXPECT_EQ(answer("solid(level, 0, 0, 32768, 32768)"), 1);
    EXPECT_EQ(answer("standable(level, 32768, 32768, -32768, -32768)"), 1);
    diagnostics::capture printed;
    EXPECT_EQ(answer("solid(level, 0, 0, 32769, 32768)"), 0);
    EXPECT_EQ(printed.take(),
              "ERROR: solid() OF THE RECTANGLE rect(0, 0, 32769, 32768) COVERS 1049600 SOLIDITY "
              "CELLS, OVER 1048576; IT ANSWERS 0\n");
    EXPECT_EQ(answer("standable(level, 0, 0, 100000, 100000)"), 0);
    EXPECT_EQ(answer("solid(level, -2147483648, 0, 2147483647, 2147483647)"), 0);
    EXPECT_NE(printed.take().find("ERROR: standable() OF THE RECTANGLE rect(0, 0, 100000, 100000) "
                                  "COVERS 9765625 SOLIDITY CELLS"),
              std::string::npos);

    EXPECT_TRUE(value(*ob_, "set_solid(0, 0, 99999, 99999)").is_null());
    EXPECT_TRUE(value(*ob_, "set_solid(0, 0, 32768, 32767, 1)").is_null());
    EXPECT_EQ(printed.take().find("ERROR: set_solid() OF THE RECTANGLE rect(0, 0, 100000, 100000)"
                                  " COVERS 9765625 SOLIDITY CELLS, OVER 1048576; THE LEVEL IS NOT "
                                  "CHANGED\n"),
              0u);
    run(*ob_, "set_solid(0, 0, 99999, 99999)");
    EXPECT_TRUE(lvl_->solid(32767, 32767));
}

// The walker's solid reaches 38 pixels below its top (the last row of its rect holds no
// pixels); the floor starts at y 400.
TEST_F(SolidityFunctions, ResolveSolidStepsOutOfTheFloor) {
    lvl_->add_solid_rect(0, 400, 1024, 640, 100, 100, 0);
    const struct {
        const char* text;
        int y;
    } cases[] = {
        {"resolve_solid(me, 0, -1)", 361},
        // Out of steps it goes back, also when the last step freed it.
        {"resolve_solid(me, 0, -1, 3)", 364},
        {"resolve_solid(me, 0, -1, 4)", 361},
        {"resolve_solid(me, 0, -2, 2)", 364},
        {"resolve_solid(me, 0, -2, 3)", 360},
        {"resolve_solid(me, 0, 0, 50)", 364},
        {"resolve_solid(me, 0, -1, -1)", 364},
        // Not an object: no command.
        {"resolve_solid(null, 0, -1)", 364},
        {"resolve_solid(5, 0, -1)", 364},
        {"resolve_solid(level, 0, -1)", 364},
    };
    for (const auto& c : cases) {
        // Three pixels deep: the solid's last row is 402.
        ob_->set_centi_y(36400);
        ob_->calculate_solid_rect();
        ASSERT_TRUE(entity_collides(*lvl_, *ob_, MOVE_NONE));
        run(*ob_, c.text);
        EXPECT_EQ(ob_->y(), c.y) << c.text;
    }

    // A fraction of a pixel stays on an object that overlaps nothing; no steps at all put it back
    // on its whole pixel.
    ob_->set_centi_y(35050);
    run(*ob_, "resolve_solid(me, 0, -1)");
    EXPECT_EQ(ob_->centi_y(), 35050);
    ob_->set_centi_y(36450);
    run(*ob_, "resolve_solid(me, 0, -1, 0)");
    EXPECT_EQ(ob_->centi_y(), 36400);

    // The command moves the object it names, whoever runs it.
    const custom_object_ptr other = place("walker", 100, 363);
    const game_logic::map_formula_callable_ptr scope(
        new game_logic::map_formula_callable(ob_.get()));
    scope->add("other", variant(other.get()));
    ob_->execute_command(compile("resolve_solid(other, 1, -1)")->execute(*scope));
    EXPECT_EQ(other->x(), 102);
    EXPECT_EQ(other->y(), 361);
    EXPECT_EQ(ob_->y(), 364);
}

TEST_F(SolidityFunctions, CollisionTestsOfObjectsPixelByPixel) {
    const custom_object_ptr a = place("hero", 0, 0);
    const int width = a->current_frame().width();
    // b's picture starts in the middle of a's: a's right half meets b's left half only.
    const custom_object_ptr b = place("hero", width / 2, 0);
    const game_logic::map_formula_callable_ptr scope(new game_logic::map_formula_callable(a.get()));
    scope->add("a", variant(a.get()));
    scope->add("b", variant(b.get()));
    const struct {
        const char* text;
        int answer;
    } cases[] = {
        {"collides(a, 'right', b, 'left')", 1},
        {"collides(b, 'left', a, 'right')", 1},
        {"collides(a, 'left', b, 'left')", 0},
        {"collides(a, 'right', b, 'right')", 0},
        {"collides(a, 'right', b, 'nose')", 0},
        {"collides(a, 'right', a, 'right')", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compile(c.text)->execute(*scope).as_int(), c.answer) << c.text;

    // Against the current level, whichever level the object is in.
    EXPECT_EQ(value(*a, "collides_with_level(me)").as_int(), 0);
    lvl_->add_solid_rect(0, 0, width / 2, 200, 100, 100, 0);
    EXPECT_EQ(value(*a, "collides_with_level(me)").as_int(), 1);
    EXPECT_EQ(value(*b, "collides_with_level(me)").as_int(), 0);
    const level_ptr elsewhere(new level("elsewhere"));
    elsewhere->set_as_current_level();
    EXPECT_EQ(value(*a, "collides_with_level(me)").as_int(), 0);
    lvl_->set_as_current_level();
}

}  // namespace
