/*
 * Checks how the graphics and the HUD reach game objects. Lights read an entity's position and
 * facing through free functions in the graphics namespace, and the HUD finds an object type's
 * frames by type and animation name. The drawing test compares pixels read back from the window.
 */
#include "objects/objects_hooks.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"
#include "graphics/followed_entity.hpp"
#include "graphics/light.hpp"
#include "gui/gui_algorithm.hpp"
#include "objects/test_entity.hpp"
#include "type_test_support.hpp"

namespace {

TEST(ObjectsHooks, EffectsFollowTheObject) {
    const entity_ptr e(new test_entity(nullptr, 10, 20, false));
    // Hundredths round down, not towards zero: -150 becomes pixel -2, not -1.
    e->set_centi_x(-150);
    EXPECT_EQ(graphics::entity_position(*e), point(-2, 20));
    EXPECT_FALSE(graphics::entity_face_right(*e));
    EXPECT_EQ(graphics::entity_midpoint(*e), e->midpoint());

    circle_light light(*e, 40);
    EXPECT_EQ(light.position(), point(-2, 20));
    // Moving the object does not move the light: it takes up the new position only in process().
    e->set_centi_y(3000);
    EXPECT_EQ(light.position(), point(-2, 20));
    light.process();
    EXPECT_EQ(light.position(), point(-2, 30));
}

class ObjectsHooksHud : public type_files {};

// The HUD draws an object type's animation as the type's own frame: the same pixels as the frame
// drawn directly, beside it; unknown types and animations draw nothing.
TEST_F(ObjectsHooksHud, TheHudDrawsTheAnimationsOfObjectTypes) {
    put_type("frog", type_text("frog", idle_animation("blink", "", 56)));
    const gui_algorithm_ptr hud(new gui_algorithm(ksn::parse_ksn("[gui]\n[/gui]\n")));
    gl_test_support::clear_to(40, 60, 90);
    const std::vector<std::uint32_t> empty = gl_test_support::read_frame(8, 8, 96, 128);
    hud->draw_animation("frog", "swim", 8, 8, 0);
    hud->draw_animation("toad", "stand", 8, 8, 0);
    hud->draw_animation("frog.tadpole", "stand", 8, 8, 0);
    EXPECT_EQ(gl_test_support::read_frame(8, 8, 96, 128), empty);

    hud->draw_animation("frog", "blink", 8, 8, 0);
    // Drawn 128 pixels to the right of the HUD's picture, so the two 96-pixel-wide areas that are
    // compared cannot overlap.
    custom_object_type::get("frog")->get_frame("blink").draw(136, 8, true, false, 0, 0);
    // Batched blits have to reach the frame buffer before the pixels are read back.
    graphics::flush_blit_texture();
    gl_test_support::save_frame("blink");
    const std::vector<std::uint32_t> drawn = gl_test_support::read_frame(8, 8, 96, 128);
    EXPECT_NE(drawn, empty);
    EXPECT_EQ(drawn, gl_test_support::read_frame(136, 8, 96, 128));
    // "normal" is the type's first animation.
    hud->draw_animation("frog", "normal", 8, 8, 0);
    EXPECT_EQ(gl_test_support::read_frame(8, 8, 96, 128), drawn);
}

}  // namespace
