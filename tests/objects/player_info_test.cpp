#include "objects/player_info.hpp"

#include <gtest/gtest.h>

#include "objects/entity.hpp"

namespace {

TEST(PlayerInfo, ObjectsDestroyedAreKeptPerLevelSortedOnce) {
    const entity_ptr self(new entity(0, 0, true));
    player_info info(*self);
    EXPECT_EQ(&info.get_entity(), self.get());
    for (int id : {7, 3, 7, 12})
        info.object_destroyed("forest.cfg", id);
    info.object_destroyed("cave.cfg", 1);
    EXPECT_EQ(info.get_objects_destroyed("forest.cfg"), (std::vector<int>{3, 7, 12}));
    EXPECT_EQ(info.get_objects_destroyed("cave.cfg"), (std::vector<int>{1}));
    EXPECT_TRUE(info.get_objects_destroyed("sky.cfg").empty());
    info.set_player_slot(3);
    EXPECT_EQ(info.player_slot(), 3);
}

TEST(Entity, PositionsRoundTowardMinusInfinity) {
    const entity_ptr e(new entity(-3, 5, false));
    EXPECT_EQ(std::make_pair(e->x(), e->y()), std::make_pair(-3, 5));
    e->set_centi_x(-1);
    e->set_centi_y(199);
    EXPECT_EQ(std::make_pair(e->x(), e->y()), std::make_pair(-1, 1));
    e->shift_position(2, -2);
    EXPECT_EQ(std::make_pair(e->centi_x(), e->centi_y()), std::make_pair(199, -1));
    EXPECT_EQ(std::make_pair(e->x(), e->y()), std::make_pair(1, -1));
    EXPECT_FALSE(e->face_right());
    EXPECT_EQ(e->group(), -1);
    EXPECT_EQ(e->get_id(), -1);
    EXPECT_TRUE(e->respawn());
    EXPECT_EQ(e->write()->name(), "character");
}

}  // namespace
