/*
 * Feeds hand-made SDL events straight into key and mouse listeners and checks what they claim,
 * hold and report. The key cases need no fixture, because the modifier state travels inside each
 * key event. The mouse cases run on the faked pointer and modifiers, which a case has to set
 * itself before the event that depends on them. Small subclasses record the callbacks, so a case
 * can compare both the returned claim and the calls that led to it.
 */
#include "gui/input_listeners.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_test_support.hpp"

using namespace input_test_support;

namespace {

class held_keys : public input::key_down_listener {};

// Logs "down N" and "up N".
class key_log : public input::key_listener {
public:
    void on_key_down(int action) override { log.push_back("down " + std::to_string(action)); }
    void on_key_up(int action) override { log.push_back("up " + std::to_string(action)); }
    std::vector<std::string> log;
};

// True only if the key press was claimed and also left the action held. The reset comes first, so
// that an action held since an earlier call cannot make a later one pass.
bool fires(held_keys& k, SDLKey sym, int mod, int action) {
    k.reset();
    const bool claimed = k.process_event(key_event(SDL_KEYDOWN, sym, SDLMod(mod)), false);
    return claimed && k.is_held(action);
}

}  // namespace

// The expected numbers are SDL's bits written out, one per side: left Ctrl is 64 and right Ctrl
// 128. Scroll Lock and the Super keys have no bit of their own and give 0, just as a letter does.
TEST(KeyModifierForKey, GivesTheBitEachModifierKeyStandsFor) {
    const struct {
        SDLKey key;
        int mod;
    } cases[] = {{SDLK_NUMLOCK, KMOD_NUM}, {SDLK_CAPSLOCK, KMOD_CAPS}, {SDLK_SCROLLOCK, 0},
                 {SDLK_RSHIFT, 2},         {SDLK_LSHIFT, 1},           {SDLK_RCTRL, 128},
                 {SDLK_LCTRL, 64},         {SDLK_RALT, 512},           {SDLK_LALT, 256},
                 {SDLK_RMETA, 2048},       {SDLK_LMETA, 1024},         {SDLK_LSUPER, 0},
                 {SDLK_RSUPER, 0},         {SDLK_MODE, KMOD_MODE},     {SDLK_a, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(input::key_modifier_for_key(c.key), c.mod) << SDL_GetKeyName(c.key);
}

TEST(KeyListener, AllCombinationsBindEverySideOfEachModifierGroup) {
    held_keys k;
    // The last argument widens the binding from left Ctrl to left, right or both. Outside that
    // group the state must still match exactly, so no modifier at all or an added Shift does not
    // fire.
    k.bind_key_code(3, SDLK_x, KMOD_LCTRL, true);
    const struct {
        int mod;
        bool fires;
    } ctrl_cases[] = {{KMOD_LCTRL, true},
                      {KMOD_RCTRL, true},
                      {KMOD_LCTRL | KMOD_RCTRL, true},
                      {KMOD_NONE, false},
                      {KMOD_LCTRL | KMOD_LSHIFT, false}};
    for (const auto& c : ctrl_cases)
        EXPECT_EQ(fires(k, SDLK_x, c.mod, 3), c.fires) << "mod " << c.mod;

    // Ctrl and Shift: nine states; the lock bits ride along unchanged.
    held_keys two;
    // One side of each group is named, and the binding spreads over 3 Shift states times 3 Ctrl
    // states. Num Lock belongs to no such group, so its bit is required in all nine.
    two.bind_key_code(1, SDLK_y, SDLMod(KMOD_RSHIFT | KMOD_LCTRL | KMOD_NUM), true);
    int bound = 0;
    for (int shift : {int(KMOD_LSHIFT), int(KMOD_RSHIFT), int(KMOD_SHIFT)}) {
        for (int ctrl : {int(KMOD_LCTRL), int(KMOD_RCTRL), int(KMOD_CTRL)}) {
            SDL_keysym key = SDL_keysym();
            key.sym = SDLK_y;
            key.mod = SDLMod(shift | ctrl | KMOD_NUM);
            // The lookup is asked directly, without an event, so nothing becomes held between the
            // nine rounds; each hit adds 1.
            bound += two.action_for_key(key) == 1;
        }
    }
    EXPECT_EQ(bound, 9);
    EXPECT_FALSE(fires(two, SDLK_y, KMOD_LSHIFT | KMOD_LCTRL, 1)) << "without Num Lock";
}

TEST(KeyListener, KeyDownNeedsTheExactStateButKeyUpReleasesEveryAction) {
    key_log k;
    k.bind_key_code(1, SDLK_a, KMOD_NONE, false);
    k.bind_key_code(2, SDLK_a, KMOD_LSHIFT, false);
    // Left Alt matches neither binding, so the press passes unclaimed and logs nothing.
    EXPECT_FALSE(k.process_event(key_event(SDL_KEYDOWN, SDLK_a, KMOD_LALT), false));
    EXPECT_TRUE(k.process_event(key_event(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), false));
    // The release carries a modifier that no binding has, yet both actions of the key go up.
    // Action 1 thus gets an "up" without a "down" before it, which handlers of on_key_up have to
    // bear.
    EXPECT_TRUE(k.process_event(key_event(SDL_KEYUP, SDLK_a, KMOD_LALT), false));
    EXPECT_FALSE(k.process_event(key_event(SDL_KEYUP, SDLK_b), false));
    EXPECT_EQ(k.log, (std::vector<std::string>{"down 2", "up 1", "up 2"}));
    EXPECT_FALSE(k.process_event(motion_event(1, 1), false)) << "other events pass as they came";
    EXPECT_TRUE(k.process_event(motion_event(1, 1), true));
}

TEST(KeyDownListener, ClaimedKeysReleaseEverything) {
    held_keys k;
    k.bind_key_code(0, SDLK_LEFT, KMOD_NONE, false);
    k.bind_key_code(4, SDLK_RIGHT, KMOD_NONE, false);
    k.process_event(key_event(SDL_KEYDOWN, SDLK_LEFT), false);
    k.process_event(key_event(SDL_KEYDOWN, SDLK_RIGHT), false);
    ASSERT_TRUE(k.is_held(0) && k.is_held(4));
    // No action is bound to this key, so the release of both actions comes from the claim alone.
    EXPECT_TRUE(k.process_event(key_event(SDL_KEYDOWN, SDLK_z), true));
    EXPECT_FALSE(k.is_held(0) || k.is_held(4));
}

TEST(KeyDownListener, RebindingAndUnbindingReleaseHeldActions) {
    held_keys k;
    k.bind_key_code(2, SDLK_s, KMOD_NONE, false);
    k.process_event(key_event(SDL_KEYDOWN, SDLK_s), false);
    ASSERT_TRUE(k.is_held(2));
    // Same key and same modifier state as action 2: the new binding takes its place instead of
    // standing beside it.
    k.bind_key_code(5, SDLK_s, KMOD_NONE, false);
    EXPECT_FALSE(k.is_held(2)) << "the key's old action let go";
    SDL_keysym s = SDL_keysym();
    s.sym = SDLK_s;
    EXPECT_EQ(k.action_for_key(s), 5);

    k.process_event(key_event(SDL_KEYDOWN, SDLK_s), false);
    // The zeroed keysym has no modifiers, which is the state the key was bound with. The first
    // call removes the binding and releases its action; the second finds nothing and says so.
    EXPECT_TRUE(k.unbind_key(s));
    EXPECT_FALSE(k.is_held(5));
    EXPECT_FALSE(k.unbind_key(s));
    EXPECT_EQ(k.action_for_key(s), -1);

    // Bound with left Alt for all combinations, then pressed with right Alt, so the held action
    // comes from one of the added bindings.
    k.bind_key_code(7, SDLK_q, KMOD_LALT, true);
    k.process_event(key_event(SDL_KEYDOWN, SDLK_q, KMOD_RALT), false);
    // Unbinding by action removes the added combinations as well: the same right Alt press passes
    // unclaimed afterwards.
    EXPECT_TRUE(k.unbind_action(7));
    EXPECT_FALSE(k.is_held(7));
    EXPECT_FALSE(k.unbind_action(7));
    EXPECT_FALSE(k.process_event(key_event(SDL_KEYDOWN, SDLK_q, KMOD_RALT), false));
}

namespace {

// Counts the drag callbacks; positions and distances are read from the base class.
class drag_log : public input::mouse_drag_listener {
public:
    void on_drag() override { ++drags; }
    int drags = 0;
};

// Keeps the arguments of each click, so the cases can check the count and position after the
// release.
class click_log : public input::mouse_click_listener_base {
public:
    void on_click(int x, int y, int count, Uint8 buttons, Uint8 changed, int mods) override {
        clicks.push_back({x, y, count, buttons, changed, mods});
    }
    struct click {
        int x, y, count;
        Uint8 buttons, changed;
        int mods;
    };
    std::vector<click> clicks;
};

}  // namespace

// An event handed directly to a listener does not move the faked devices, so the cases change
// buttons and modifiers by hand.
class MouseListener : public event_queue_test {};

TEST_F(MouseListener, AnUnfilteredDragStartsAtTheFirstEventInItsArea) {
    drag_log d;
    // The area reaches from 10 to 30 on both axes: (5, 5) misses it and (12, 14) lies inside. It
    // matters only for the start, as the later motion to (50, 50) shows.
    d.set_area(SDL_Rect{10, 10, 20, 20});
    EXPECT_FALSE(d.process_event(motion_event(5, 5, 1, 1), false)) << "outside the area";
    EXPECT_TRUE(d.process_event(motion_event(12, 14, 2, 3), false));
    EXPECT_TRUE(d.process_event(motion_event(50, 50, 4, -1), false)) << "a drag may leave";
    EXPECT_EQ(d.drags, 2);
    EXPECT_EQ(d.start_x(), 12);
    EXPECT_EQ(d.x(), 50);
    // The totals include the event that started the drag: 2 + 4 = 6 across and 3 - 1 = 2 down,
    // while dx() is the last step alone.
    EXPECT_EQ(d.total_dx(), 6);
    EXPECT_EQ(d.total_dy(), 2);
    EXPECT_EQ(d.dx(), 4);
    EXPECT_TRUE(d.process_event(motion_event(12, 14), true));
    EXPECT_FALSE(d.dragging()) << "a claimed event ends the drag";

    drag_log by_key;
    // With no area, buttons or modifiers set, even a key press starts the drag and is claimed.
    EXPECT_TRUE(by_key.process_event(key_event(SDL_KEYDOWN, SDLK_a), false));
}

TEST_F(MouseListener, AButtonDragStartsOnAPressOfItsButton) {
    drag_log d;
    d.set_buttons(SDL_BUTTON_LMASK, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);
    devices().buttons = SDL_BUTTON_LMASK;
    EXPECT_FALSE(d.process_event(motion_event(3, 3, 1, 1, SDL_BUTTON_LMASK), false))
        << "motion with the button held does not start a drag";
    EXPECT_TRUE(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, 3, 3), false));
    EXPECT_TRUE(d.process_event(motion_event(8, 3, 5, 0, SDL_BUTTON_LMASK), false));
    EXPECT_EQ(d.total_dx(), 5);
    // The release ends the drag but is not claimed, so listeners after this one can still see it.
    devices().buttons = 0;
    EXPECT_FALSE(d.process_event(button_event(SDL_MOUSEBUTTONUP, 8, 3), false));
    EXPECT_FALSE(d.dragging());
}

TEST_F(MouseListener, AModifierDragStartsWithItsModifierKey) {
    drag_log d;
    d.set_modifiers(KMOD_LCTRL, KMOD_LCTRL);
    EXPECT_FALSE(d.process_event(motion_event(1, 1), false));
    // Having the modifier down is not enough: motion passes until the key press itself arrives.
    devices().mod = KMOD_LCTRL;
    EXPECT_FALSE(d.process_event(motion_event(1, 1), false)) << "the key press itself starts it";
    EXPECT_TRUE(d.process_event(key_event(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL), false));
    EXPECT_TRUE(d.process_event(motion_event(4, 1, 3, 0), false));
    // The faked state still has left Ctrl down here, so it is the key event that ends the drag.
    EXPECT_FALSE(d.process_event(key_event(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE), false));
    EXPECT_FALSE(d.dragging());
}

TEST_F(MouseListener, PressesInQuickSuccessionCountAsMultiClicks) {
    click_log c;
    c.set_area(SDL_Rect{0, 0, 100, 100});
    // A press is held while the left button is down: the masked state stops matching.
    c.set_buttons(SDL_BUTTON_LMASK, SDL_BUTTON_LMASK);
    // The interval is wide, so the second round continues the first and the counts run 1, 2.
    c.set_multi_click_interval(10000);
    for (int n = 1; n <= 2; ++n) {
        devices().buttons = 0;
        EXPECT_TRUE(c.process_event(button_event(SDL_MOUSEBUTTONDOWN, 10, 20), false));
        EXPECT_TRUE(c.process_event(motion_event(12, 20, 2, 0, SDL_BUTTON_LMASK), false));
        EXPECT_FALSE(c.process_event(button_event(SDL_MOUSEBUTTONUP, 150, 20), false))
            << "the release is not claimed";
        // Each round of press, motion and release adds exactly one click, reported at the release.
        ASSERT_EQ(c.clicks.size(), size_t(n));
        EXPECT_EQ(c.clicks.back().count, n);
        EXPECT_EQ(c.clicks.back().x, 150) << "a release may lie outside the area";
        EXPECT_EQ(c.clicks.back().changed, SDL_BUTTON_LMASK);
    }
    // An interval of 0 breaks the series: the third click counts 1 instead of 3.
    c.set_multi_click_interval(0);
    c.process_event(button_event(SDL_MOUSEBUTTONDOWN, 10, 20), false);
    c.process_event(button_event(SDL_MOUSEBUTTONUP, 10, 20), false);
    EXPECT_EQ(c.clicks.back().count, 1) << "a slow press starts counting again";

    EXPECT_FALSE(c.process_event(button_event(SDL_MOUSEBUTTONDOWN, 200, 20), false))
        << "a press outside the area";
    // The claim is handed back as it came, while the press and the count of 1 from the last click
    // are dropped.
    EXPECT_TRUE(c.process_event(button_event(SDL_MOUSEBUTTONDOWN, 10, 20), true));
    EXPECT_FALSE(c.pressed());
    EXPECT_EQ(c.click_count(), 0) << "a claimed event clears the count";
}
