// A level drawing itself: layers, characters and water by zorder, opaque areas that spare the
// background, and the camera rotation formula.
#include <gtest/gtest.h>

#include <cstdlib>

#include "formula/formula.hpp"
#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

const rgb red = {200, 40, 40}, blue = {40, 40, 200};

class LevelDrawing : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        lvl_.reset(new level("order"));
        lvl_->set_boundaries(rect(0, 0, 256, 192));
    }

    void flat_tile(const rgb& c, int column, int zorder) {
        const const_level_object_ptr def =
            tile_definition({{"solid_color", std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                                 std::to_string(c.b)}});
        defs_.push_back(def);
        level_tile t;
        t.x = 32 * column;
        t.y = 64;
        t.zorder = t.base_zorder = zorder;
        t.object = def;
        lvl_->add_tile(t);
    }
    void character(int column, int zorder) {
        boost::intrusive_ptr<box_character> c(new box_character(32 * column + 4, 64));
        c->z = zorder;
        lvl_->add_character(c);
    }

    level_ptr lvl_;
    std::vector<const_level_object_ptr> defs_;
};

TEST_F(LevelDrawing, CharactersAndWaterInterleaveWithTheLayers) {
    flat_tile(red, 0, 0);  // over a character of its own zorder
    character(0, 0);
    flat_tile(red, 1, 0);  // under a character between the layers
    character(1, 5);
    flat_tile(blue, 2, 15);  // over that character
    character(2, 5);
    flat_tile(blue, 3, 15);  // under water of its own zorder
    character(4, 20);        // over the water
    std::vector<level_entity_ptr> chars = lvl_->get_chars();
    std::sort(chars.begin(), chars.end(), zorder_compare);
    lvl_->set_active_chars(chars);
    water& w = lvl_->get_or_create_water();
    ASSERT_EQ(w.zorder(), 15);
    w.add_area(rect(96, 40, 96, 100), water_colour, variant());

    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw(0, 0, 256, 192);
    gl_test_support::save_frame("order");
    EXPECT_TRUE(pixel_is(16, 80, red));
    EXPECT_TRUE(pixel_is(48, 80, body_colour));
    EXPECT_TRUE(pixel_is(80, 80, blue));
    EXPECT_TRUE(pixel_is(112, 80, rgb{0, 0, blue.b}));
    EXPECT_TRUE(pixel_is(144, 80, body_colour));
}

TEST_F(LevelDrawing, AnOpaqueAreaOverTheScreenSparesTheBackground) {
    lvl_->set_background(std::make_shared<background>(
        ksn::parse_ksn("[background]\ntop=6496c8\nbottom=6496c8\n[/background]"), -1));
    gl_test_support::clear_to(255, 0, 255);
    lvl_->draw_background(0, 0, 0);
    EXPECT_TRUE(pixel_is(10, 10, sky));

    lvl_->opaque_rects().push_back(rect(-100, -50, 1000, 1000));
    gl_test_support::clear_to(255, 0, 255);
    lvl_->draw_background(0, 0, 0);
    EXPECT_TRUE(pixel_is(10, 10, rgb{255, 0, 255}));

    // Without a background the screen is cleared.
    level bare("bare");
    bare.draw_background(0, 0, 0);
    EXPECT_TRUE(pixel_is(10, 10, rgb{0, 0, 0}));
}

TEST_F(LevelDrawing, CameraRotationInThousandthsOfADegree) {
    EXPECT_EQ(lvl_->camera_rotation(), 0);
    const struct {
        const char* formula;
        int rotation;
    } cases[] = {{"1900", 1900}, {"1.9", 1}, {"-2.5", -2}, {"null()", 0}};
    for (const auto& c : cases) {
        lvl_->set_camera_rotation(
            game_logic::const_formula_ptr(new game_logic::formula(ksn::value(c.formula))));
        EXPECT_EQ(lvl_->camera_rotation(), c.rotation) << c.formula;
    }
}

}  // namespace

namespace {

TEST_F(LevelDrawing, DebugViewOfSolidity) {
    // A damaging all-solid cell, and two solid pixels of a cell that does no damage.
    lvl_->add_solid_rect(32, 32, 64, 64, 100, 100, 5);
    lvl_->add_solid(100, 40, 100, 100, 0);
    lvl_->add_solid(101, 41, 100, 100, 0);
    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw_debug_solid(0, 0, 256, 192);
    EXPECT_TRUE(pixel_is(40, 40, rgb{0, 0, 0}));
    // The switch cannot be turned off again: the view is drawn in a process of its own.
    EXPECT_EXIT(
        {
            preferences::parse_arg("--show-hitboxes");
            lvl_->draw_debug_solid(0, 0, 256, 192);
            gl_test_support::save_frame("solid");
            // Points on pixel corners land on one of the pixels around them.
            int dots = 0;
            for (int y = 39; y < 45; ++y) {
                for (int x = 99; x < 105; ++x)
                    dots += pixel_is(x, y, rgb{196, 196, 196}, 1);
            }
            const bool ok =
                pixel_is(40, 40, rgb{196, 0, 0}, 1) && dots == 2 && pixel_is(20, 20, rgb{0, 0, 0});
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
