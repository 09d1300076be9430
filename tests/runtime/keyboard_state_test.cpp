/*
 * Sets keys in SDL's own key-state array through held_keys and checks what keyboard_state reports.
 * A keyboard_state follows later presses and releases without being built again, until read()
 * gives it a list to use in place of the array. Disabling and require_release() mask the answers
 * on top of that, and write() turns the keys down into text.
 */
#include "runtime/keyboard_state.hpp"

#include <gtest/gtest.h>

#include "runtime/keyboard_test_support.hpp"

namespace {

const int escape = 27;

TEST(KeyboardState, ReadsSdlKeysAndNoneOutsideThem) {
    held_keys held{SDLK_a, escape};
    keyboard_state keys;
    EXPECT_EQ(keys[SDLK_a], 1);
    EXPECT_EQ(keys[escape], 1);
    EXPECT_EQ(keys[SDLK_b], 0);
    held.release(SDLK_a);
    EXPECT_EQ(keys[SDLK_a], 0);

    // Bindings read from the preferences may name any number.
    held.press_all();
    for (int outside : {-1, -100000, held.count(), 5000, 1 << 30})
        EXPECT_EQ(keys[outside], 0) << outside;
}

TEST(KeyboardState, DisabledOnlyEscapeReads) {
    held_keys held;
    held.press_all();
    keyboard_state keys;
    keys.set_enabled(false);
    for (int key : {0, int(SDLK_a), int(SDLK_UP), held.count() - 1})
        EXPECT_EQ(keys[key], 0) << key;
    EXPECT_EQ(keys[escape], 1);
    keys.set_enabled(true);
    EXPECT_EQ(keys[SDLK_a], 1);
}

TEST(KeyboardState, LockHoldsUntilEveryKeyIsUp) {
    held_keys held{SDLK_a, escape};
    keyboard_state keys;
    keys.require_release();
    EXPECT_EQ(keys[escape], 0);
    EXPECT_EQ(keys[SDLK_a], 0);
    held.release(SDLK_a);
    EXPECT_EQ(keys[escape], 0) << "one key is still down";
    // Nothing is queried between this release and the next press, so the lock stays on although
    // every key was up for a moment.
    held.release(escape);
    // The query that finds every key up lifts the lock and still reads 0.
    held.press(SDLK_a);
    EXPECT_EQ(keys[SDLK_a], 0);
    held.release(SDLK_a);
    EXPECT_EQ(keys[SDLK_a], 0);
    held.press(SDLK_a);
    EXPECT_EQ(keys[SDLK_a], 1);
}

TEST(KeyboardState, WritesTheKeysDown) {
    held_keys held{SDLK_a, SDLK_UP};
    keyboard_state keys;
    std::string out;
    keys.write(out);
    EXPECT_EQ(out, "97,273");
    // Text already in the string is kept, and a comma is put before the first key.
    out = "x";
    keys.write(out);
    EXPECT_EQ(out, "x,97,273");
    held.release_all();
    out.clear();
    keys.write(out);
    EXPECT_EQ(out, "");
}

TEST(KeyboardState, ReadsAListInPlaceOfSdl) {
    held_keys held{SDLK_a};
    keyboard_state keys;
    ASSERT_LT(held.count(), 600);
    // Key 9 comes from "9x", whose tail is ignored, and key 0 from text without a number. 600 and
    // -3 lie outside SDL's keys and are dropped.
    keys.read("5, ,7,,600, 9x,-3,abc");
    for (int key = 0; key < held.count(); ++key)
        EXPECT_EQ(keys[key], key == 5 || key == 7 || key == 9 || key == 0) << key;
    EXPECT_EQ(keys[600], 0);

    // SDL's keys no longer count, and an empty list releases every key.
    held.press(SDLK_b);
    EXPECT_EQ(keys[SDLK_b], 0);
    std::string out;
    keys.write(out);
    EXPECT_EQ(out, "0,5,7,9");
    keys.read("");
    EXPECT_EQ(keys[5], 0);
}

}  // namespace
