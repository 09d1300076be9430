/*
 * Checks the two-way mapping between object event names and integer ids: built-in names have fixed
 * ids, other names get the next free one at first use. Added names stay for the rest of the
 * process, so cases that depend on which ids are taken run in their own.
 */
#include "objects/object_events.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/test_support.hpp"

namespace {

TEST(ObjectEvents, BuiltInEventsHaveFixedIds) {
    EXPECT_EQ(get_object_event_id("start_level"), 0);
    EXPECT_EQ(get_object_event_id("die"), 25);
    EXPECT_EQ(get_object_event_str(25), "die");
    EXPECT_EQ(get_object_event_id("cosmic_shift"), 31);
    EXPECT_EQ(get_object_event_str(OBJECT_EVENT_COSMIC_SHIFT), "cosmic_shift");
    EXPECT_EQ(NUM_OBJECT_BUILTIN_EVENT_IDS, 32);
}

TEST(ObjectEvents, OtherNamesGetTheNextIdOnce) {
    // Ids are given once per process: the first new name must be the first of the process.
    RUN_IN_OWN_PROCESS();
    const int first = get_object_event_id("jumped_on_by");
    const int second = get_object_event_id("");
    EXPECT_EQ(first, NUM_OBJECT_BUILTIN_EVENT_IDS);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(get_object_event_id("jumped_on_by"), first);
    EXPECT_EQ(get_object_event_str(first), "jumped_on_by");
    EXPECT_EQ(get_object_event_str(second), "");
}

TEST(ObjectEvents, NamesHandedOutStayValidWhenNamesAreAdded) {
    // The addresses are compared before the old pointer is read, so storage that moved its strings
    // while growing fails here instead of being read after its release.
    const std::string* die = &get_object_event_str(OBJECT_EVENT_DIE);
    for (int i = 0; i < 1000; ++i)
        get_object_event_id("added_" + std::to_string(i));
    ASSERT_EQ(die, &get_object_event_str(OBJECT_EVENT_DIE));
    EXPECT_EQ(*die, "die");
}

// Formulas can make a new name every cycle, and names live for the whole run.
TEST(ObjectEventsDeathTest, NamesBeyondTheLimitStopWithTheirName) {
    // The threadsafe style starts the binary afresh, so only the 32 built-in names are taken:
    // tick0 to tick65503 fill the limit of 65536.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            for (size_t i = 0; i <= max_object_event_names; ++i)
                get_object_event_id("tick" + std::to_string(i));
        },
        "too many object event names: at most 65536 may be used in a run, and 'tick65504' would "
        "be one more");
}

TEST(ObjectEventsDeathTest, UnknownIdIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(get_object_event_str(1000), "ASSERT INDEX INTO VECTOR FAILED: id = 1000");
    EXPECT_DEATH(get_object_event_str(-1), "ASSERT INDEX INTO VECTOR FAILED: id = -1");
}

}  // namespace
