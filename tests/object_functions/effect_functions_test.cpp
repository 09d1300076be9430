// The level and effect built-ins run as handlers: water with its colours, waves, currents, lights
// and distortions handed back as values, level modules (names refused as the level loader refuses
// them), the level shifted, particles, blur and text on the object, the camera shake, screen
// flashes in their forms (a broken form stops the program with the format message), and the
// blocking scroll, drawn.
#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics.hpp"
#include "graphics/light.hpp"
#include "graphics/raster_distortion.hpp"
#include "level/draw_scene.hpp"
#include "level/water.hpp"
#include "object_functions_support.hpp"
#include "objects/current_generator.hpp"

namespace {

// The object's blur trail, which nothing else shows but its drawing.
struct blur_of : custom_object {
    using custom_object::blur_;
};

class EffectFunctions : public object_functions_fixture {
protected:
    void SetUp() override {
        object_functions_fixture::SetUp();
        put_object("thing");
        // With a particle system of the id "puff".
        put_type("fizz", "[object_type]\nid=fizz\n" + custom_object_support::body_animation() +
                             "[particle_system]\nid=puff\ntype=simple\nspawn_rate=1000\n"
                             "[animation]\nid=p\nimage=characters/velmorin-spritesheet1.png\n"
                             "rect=5,5,8,8\nduration=1\n[/animation]\n[/particle_system]\n"
                             "[/object_type]\n");
        ob_ = place("thing", 200, 100);
    }
    void TearDown() override {
        last_draw_position() = screen_position();
        object_functions_fixture::TearDown();
    }

    custom_object_ptr ob_;
};

TEST_F(EffectFunctions, WaterTakesItsColourAndCornersInEitherOrder) {
    const struct {
        const char* text;
        int r, g, b, a;
    } cases[] = {
        {"add_water(0, 0, 100, 50)", 70, 0, 0, 50},
        {"add_water(100, 50, 0, 0, [10, 20])", 10, 20, 0, 50},
        // Low 8 bits of each component; a fifth element is ignored.
        {"add_water(0, 0, 100, 50, [300, 0, 0, 255])", 44, 0, 0, 255},
        {"add_water(0, 50, 100, 0, [1, 2, 3, 4, 5])", 1, 2, 3, 4},
        {"add_water(0, 0, 100, 50, [])", 70, 0, 0, 50},
    };
    for (const auto& c : cases) {
        lvl_.reset(new level("water"));
        lvl_->set_as_current_level();
        run(*ob_, c.text);
        ASSERT_TRUE(lvl_->get_water()) << c.text;
        const std::vector<water::area>& areas = lvl_->get_water()->areas();
        ASSERT_EQ(areas.size(), 1u) << c.text;
        EXPECT_EQ(areas[0].rect_, rect(0, 0, 101, 51)) << c.text;
        EXPECT_EQ(areas[0].color[0], c.r) << c.text;
        EXPECT_EQ(areas[0].color[1], c.g) << c.text;
        EXPECT_EQ(areas[0].color[2], c.b) << c.text;
        EXPECT_EQ(areas[0].color[3], c.a) << c.text;
        EXPECT_EQ(areas[0].obj.try_convert<custom_object>(), ob_.get()) << c.text;
        // Either corner order removes it.
        run(*ob_, "remove_water(100, 0, 0, 50)");
        EXPECT_TRUE(lvl_->get_water()->areas().empty()) << c.text;
    }
}

TEST_F(EffectFunctions, AWaveNeedsWater) {
    diagnostics::capture printed;
    run(*ob_, "add_wave(50, 20, 1000, 2000, 3000, 10, 10)");
    EXPECT_FALSE(lvl_->get_water());
    EXPECT_EQ(printed.take(), "");
    run(*ob_, "[add_water(0, 0, 100, 50), add_wave(50, 20, 1000, 2000, 3000, 10, 10)]");
    EXPECT_EQ(printed.take(), "EXECUTE ADD WAVE...\n");
}

TEST_F(EffectFunctions, CurrentsLightsAndDistortionsAreValues) {
    EXPECT_TRUE(value(*ob_, "rect_current(0, 0, 10, 10, 100, 0, 5)")
                    .try_convert<rect_current_generator>());
    EXPECT_TRUE(value(*ob_, "radial_current(100, 50)").try_convert<radial_current_generator>());
    EXPECT_TRUE(value(*ob_, "distortion(10, 20, 30)").try_convert<graphics::radial_distortion>());
    EXPECT_TRUE(value(*ob_, "circle_light(me, 40)").try_convert<circle_light>());
    // Nothing is attached until a property takes it.
    EXPECT_FALSE(ob_->get_current_generator());
    EXPECT_TRUE(ob_->lights().empty());
    run(*ob_, "set(lights, [circle_light(me, 40)])");
    EXPECT_EQ(ob_->lights().size(), 1u);
}

TEST_F(EffectFunctions, ParticlesBlurAndText) {
    const custom_object_ptr o = place("fizz", 0, 0);
    // One argument: key and type; two: the second's type under the first's key.
    run(*o, "add_particles('puff')");
    run(*o, "add_particles('smoke', 'puff')");
    EXPECT_EQ(o->particle_systems().size(), 2u);
    EXPECT_TRUE(o->particle_systems().count("puff") && o->particle_systems().count("smoke"));

    run(*o, "blur(500)");
    EXPECT_TRUE(o.get()->*(&blur_of::blur_));
    run(*o, "blur()");
    EXPECT_FALSE(o.get()->*(&blur_of::blur_));

    run(*o, "text('hello')");
    ASSERT_TRUE(o->text());
    EXPECT_EQ(o->text()->text, "hello");
    EXPECT_EQ(o->text()->size, 2);
    EXPECT_FALSE(o->text()->centered);
    run(*o, "text('wide', 'default', 3, 1)");
    EXPECT_EQ(o->text()->size, 6);
    EXPECT_TRUE(o->text()->centered);
}

TEST_F(EffectFunctions, ShakeAndShift) {
    run(*ob_, "shake_screen(1, 2, 3, 4)");
    const screen_position& camera = last_draw_position();
    EXPECT_EQ(camera.shake_x_offset, 1);
    EXPECT_EQ(camera.shake_y_offset, 2);
    EXPECT_EQ(camera.shake_x_vel, 3);
    EXPECT_EQ(camera.shake_y_vel, 4);

    const int x = ob_->x(), y = ob_->y();
    run(*ob_, "cosmic_shift(10, -20)");
    EXPECT_EQ(ob_->x(), x + 10);
    EXPECT_EQ(ob_->y(), y - 20);
}

// Module names reach no path: one leading out of the level folders is refused as a level file
// naming it would be, one the level lacks is reported; the game goes on either way.
TEST_F(EffectFunctions, ModuleNamesTheLevelLacksOrThatLeadOutAreRefused) {
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"add_level_module('../../etc/passwd', 0, 0)",
         "ERROR: add_level_module('../../etc/passwd') NAMES THE LEVEL '../../etc/passwd.cfg', "
         "WHICH IS REFUSED: "},
        {"add_level_module('/tmp/x', 0, 0)",
         "ERROR: add_level_module('/tmp/x') NAMES THE LEVEL '/tmp/x.cfg', WHICH IS REFUSED: "},
        {"remove_level_module('a/../b')",
         "ERROR: remove_level_module('a/../b') NAMES THE LEVEL 'a/../b.cfg', WHICH IS REFUSED: "},
        // The text of a number names the module.
        {"add_level_module(3, 0, 0)",
         "ERROR: add_level_module('3') NAMES A MODULE THE LEVEL objects DOES NOT HAVE; NOTHING IS "
         "DONE\n"},
        {"remove_level_module('cellar')",
         "ERROR: remove_level_module('cellar') NAMES A MODULE THE LEVEL objects DOES NOT HAVE; "
         "NOTHING IS DONE\n"},
    };
    for (const auto& c : cases) {
        diagnostics::capture printed;
        run(*ob_, c.text);
        EXPECT_EQ(printed.take().find(c.report), 0u) << c.text;
    }
    EXPECT_TRUE(lvl_->sub_levels().empty());
}

typedef EffectFunctions EffectFunctionsDeathTest;

TEST_F(EffectFunctionsDeathTest, BrokenFlashAndWaterArgumentsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const flash_format =
        "BAD ARGUMENT TO screen_flash\\(\\) FUNCTION: ARGUMENT FORMAT IS "
        "screen_flash\\(\\[r,g,b,a\\], \\(optional\\)\\[dr,dg,db,da\\], duration\\)";
    for (const char* text :
         {"screen_flash([255, 255, 255], 10)", "screen_flash([255, 255, 255, 128], 10.5)",
          "screen_flash([255, 255, 255, 128], [1, 2, 3], 10)",
          "screen_flash([255, 255, 255, 128], 5, 10)", "screen_flash('white', 10)"}) {
        EXPECT_DEATH(value(*ob_, text), flash_format) << text;
    }
    EXPECT_DEATH(value(*ob_, "add_water(0, 0, 10, 10, 'blue')"),
                 "MUST PROVIDE COLOR LIST AS FOURTH ARGUMENT TO add_water\\(\\), found: ");
    EXPECT_DEATH(value(*ob_, "circle_light(level, 10)"), "could not convert type");
}

// Drawn over an empty level, a flash of white at half strength lightens the black; the forms
// without a delta and with a null one are the same, a delta changes it from the next frame on.
TEST_F(EffectFunctions, FlashesDrawTheirColourOverTheScene) {
    const auto flashed = [this](const std::string& text, int frames) {
        run(*ob_, text);
        std::uint32_t p = 0;
        for (int i = 0; i < frames; ++i) {
            gl_test_support::clear_to(0, 0, 0);
            screen_position camera;
            camera.init = true;
            draw_scene(*lvl_, camera);
            graphics::flush_blit_texture();
            p = pixel(100, 100);
        }
        return p;
    };
    const std::uint32_t none = flashed("[]", 1);
    const std::uint32_t plain = flashed("screen_flash([255, 255, 255, 128], 1)", 1);
    EXPECT_NE(plain, none);
    EXPECT_NEAR(int(plain & 0xff), 128, 1);
    EXPECT_EQ(flashed("screen_flash([255, 255, 255, 128], null, 1)", 1), plain);
    // The flash is over after its frames.
    EXPECT_EQ(flashed("[]", 1), none);
    // Its alpha falls by 128 after the first frame: the second shows nothing.
    EXPECT_EQ(flashed("screen_flash([255, 255, 255, 128], [0, 0, 0, -128], 2)", 2), none);
    gl_test_support::save_frame("");
}

}  // namespace
