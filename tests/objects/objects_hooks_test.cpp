#include "objects/objects_hooks.hpp"

#include <gtest/gtest.h>

#include "graphics/followed_entity.hpp"
#include "graphics/light.hpp"
#include "objects/test_entity.hpp"

namespace {

TEST(ObjectsHooks, EffectsFollowTheObject) {
    const entity_ptr e(new test_entity(nullptr, 10, 20, false));
    e->set_centi_x(-150);
    EXPECT_EQ(graphics::entity_position(*e), point(-2, 20));
    EXPECT_FALSE(graphics::entity_face_right(*e));
    EXPECT_EQ(graphics::entity_midpoint(*e), e->midpoint());

    circle_light light(*e, 40);
    EXPECT_EQ(light.position(), point(-2, 20));
    e->set_centi_y(3000);
    EXPECT_EQ(light.position(), point(-2, 20));
    light.process();
    EXPECT_EQ(light.position(), point(-2, 30));
}

}  // namespace
