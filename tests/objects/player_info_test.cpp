#include "objects/player_info.hpp"

#include <gtest/gtest.h>

#include "objects/test_entity.hpp"

namespace {

TEST(PlayerInfo, ObjectsDestroyedAreKeptPerLevelSortedOnce) {
    const entity_ptr self(new test_entity);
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

}  // namespace
