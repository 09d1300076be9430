/*
 * Checks that solids are built from an element's keys or from a texture's opaque pixels, and that
 * frames get their solids and event ids from the object code. The first case reads areas written
 * as two corners; the second goes from raw pixels to a texture to a solid, then from an animation
 * element to a frame and its ids.
 */
#include "objects/solid_info.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"
#include "graphics/frame.hpp"
#include "graphics/surface_cache.hpp"
#include "objects/object_events.hpp"

namespace {

TEST(SolidInfo, FromTheElementsOwnKeys) {
    EXPECT_EQ(solid_info::create(ksn::parse_ksn("[animation]\nid=a\n[/animation]\n")), nullptr);
    const const_solid_info_ptr s = solid_info::create(
        ksn::parse_ksn("[animation]\nsolid_area=2,3,5,9\nplatform_area=0,0,9,0\n[/animation]\n"));
    ASSERT_NE(s, nullptr);
    // The keys name two corners, both inside the area: x 2 to 5 is 4 wide and y 3 to 9 is 7 high,
    // so x 6 is the first column outside.
    EXPECT_EQ(s->area(), rect(2, 3, 4, 7));
    EXPECT_EQ(s->platform_area(), rect(0, 0, 10, 1));
    EXPECT_TRUE(s->solid_at(2, 3));
    EXPECT_FALSE(s->solid_at(6, 3));
}

// Frames reach the game objects through the hooks the objects install.
TEST(SolidInfo, FramesTakeTheirSolidsAndEventIdsFromTheObjects) {
    graphics::texture::manager textures;
    graphics::surface s = graphics::create_gl_surface(4, 2);
    std::uint32_t* pixels = static_cast<std::uint32_t*>(s->pixels);
    // Row 0: clear, opaque, opaque, clear; row 1 clear.
    for (int n = 0; n != 8; ++n)
        pixels[n] = (n == 1 || n == 2) ? 0xff0000ffu : 0;
    const graphics::texture t = graphics::texture::get(s);
    const const_solid_info_ptr from_pixels = solid_info::create_from_texture(t, rect(0, 0, 4, 2));
    ASSERT_NE(from_pixels, nullptr);
    EXPECT_FALSE(from_pixels->solid_at(0, 0));
    EXPECT_TRUE(from_pixels->solid_at(1, 0));
    EXPECT_TRUE(from_pixels->solid_at(2, 0));
    EXPECT_FALSE(from_pixels->solid_at(1, 1));
    // Row 1 has no opaque pixel, and no solid comes back for it.
    EXPECT_EQ(solid_info::create_from_texture(t, rect(0, 1, 4, 1)), nullptr);

    frame f(ksn::parse_ksn("[animation]\nid=jump\nsolid_area=0,0,3,3\n[/animation]\n"));
    ASSERT_NE(f.solid(), nullptr);
    EXPECT_EQ(f.solid()->area(), rect(0, 0, 4, 4));
    EXPECT_EQ(get_object_event_str(f.enter_event_id()), "enter_jump_anim");
    EXPECT_EQ(get_object_event_str(f.process_event_id()), "process_jump");
    EXPECT_GE(f.end_event_id(), NUM_OBJECT_BUILTIN_EVENT_IDS);
    // A frame without an image has no pixels to make a solid of.
    f.set_image_as_solid();
    EXPECT_EQ(f.solid(), nullptr);
}

}  // namespace
