/*
 * Registers logging listeners with a container or a pump, sends events through and compares the
 * log with the expected order. The container cases call process_event directly and pin down order,
 * claims and what happens to changes made during a dispatch. The pump cases push events into SDL's
 * real queue, let process() take them out and then look at what is left. One log is shared by all
 * recorders of a case, so its entries show the order across listeners.
 */
#include "gui/input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "input_test_support.hpp"

using namespace input_test_support;

namespace {

// Writes "name:claimed" for each key, button or quit event it sees (the window system's own
// events are ignored), answers its claim, and runs an optional action during the dispatch.
class recorder : public input::listener {
public:
    // The log is not owned and has to outlive the recorder, since each event and reset writes to
    // it.
    recorder(std::string name, std::vector<std::string>* log, bool claims = false)
        : name_(std::move(name)), log_(log), claims_(claims) {}

    // The digit logged is the claim as it came in. The answer is the recorder's own and leaves
    // that claim out, so a claim that outlasts a recorder answering false was kept by the
    // container.
    bool process_event(const SDL_Event& event, bool claimed) override {
        if (!interesting(event)) return claimed;
        log_->push_back(name_ + ":" + (claimed ? "1" : "0"));
        if (action) action();
        return claims_;
    }
    void reset() override { log_->push_back(name_ + ":reset"); }

    std::function<void()> action;

private:
    // Of the mouse events only presses count; motion and releases go through with their claim
    // unchanged.
    static bool interesting(const SDL_Event& e) {
        return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONDOWN ||
               e.type == SDL_QUIT || e.type == SDL_USEREVENT;
    }

    std::string name_;
    std::vector<std::string>* log_;
    bool claims_;
};

SDL_Event a_key() {
    return key_event(SDL_KEYDOWN, SDLK_a);
}

// The checks put these lists in parentheses, because the commas between the braces would otherwise
// split the macro's arguments.
typedef std::vector<std::string> log_t;

}  // namespace

TEST(ListenerContainer, HandsEventsOnNewestFirstWithTheRunningClaim) {
    log_t log;
    recorder first("first", &log, true), second("second", &log, true), third("third", &log);
    input::listener_container c;
    c.register_listener(&first);
    c.register_listener(&second);
    c.register_listener(&third);
    EXPECT_TRUE(c.process_event(a_key(), false));
    // The third recorder claims nothing, so the second still sees 0; the second claims, so the
    // first sees 1.
    EXPECT_EQ(log, (log_t{"third:0", "second:0", "first:1"}));

    log.clear();
    input::listener_container quiet;
    recorder only("only", &log);
    quiet.register_listener(&only);
    EXPECT_FALSE(quiet.process_event(a_key(), false));
    EXPECT_TRUE(quiet.process_event(a_key(), true)) << "a claimed event stays claimed";
    EXPECT_EQ(log, (log_t{"only:0", "only:1"}));
}

TEST(ListenerContainer, ChangesMadeDuringADispatchWaitForItsEnd) {
    log_t log;
    input::listener_container c;
    recorder old_one("old", &log), trigger("trigger", &log);
    auto added = std::make_shared<recorder>("added", &log);
    c.register_listener(&old_one);
    c.register_listener(&trigger);
    // The trigger was registered last and runs first, so the other recorder is removed before its
    // turn has come. The action clears itself to act in one dispatch only.
    trigger.action = [&] {
        c.register_listener(added);
        c.remove_listener(&old_one);
        trigger.action = nullptr;
    };
    c.process_event(a_key(), false);
    EXPECT_EQ(log, (log_t{"trigger:0", "old:0"})) << "the removed one still sees the event";
    log.clear();
    c.process_event(a_key(), false);
    // The listener added during the dispatch is now the newest and comes first.
    EXPECT_EQ(log, (log_t{"added:0", "trigger:0"}));
}

TEST(ListenerContainer, RegisteringAndRemovingInOneDispatchCancelOut) {
    log_t log;
    input::listener_container c;
    recorder a("a", &log), b("b", &log), trigger("trigger", &log), fresh("fresh", &log);
    c.register_listener(&a);
    c.register_listener(&b);
    c.register_listener(&trigger);
    // Two opposite pairs: one adds a new listener and removes it again, the other removes a
    // registered one and adds it back.
    trigger.action = [&] {
        c.register_listener(&fresh);
        c.remove_listener(&fresh);
        c.remove_listener(&a);
        c.register_listener(&a);
        trigger.action = nullptr;
    };
    c.process_event(a_key(), false);
    log.clear();
    c.process_event(a_key(), false);
    // Had the second pair really moved the listener to the end, it would be the newest and log
    // before the trigger.
    EXPECT_EQ(log, (log_t{"trigger:0", "b:0", "a:0"})) << "a keeps its old place";
}

TEST(ListenerContainer, RemovesBySharedPointerAndKeepsTheListenerAliveToTheEnd) {
    log_t log;
    input::listener_container c;
    auto victim = std::make_shared<recorder>("victim", &log);
    std::weak_ptr<recorder> watch = victim;
    recorder trigger("trigger", &log);
    c.register_listener(victim);
    c.register_listener(&trigger);
    // The lambda captures by reference and so owns nothing. After the reset the container has the
    // last shared pointer, and it must keep it, because the victim's turn is still to come in this
    // dispatch.
    trigger.action = [&] {
        c.remove_listener(victim);
        victim.reset();
        trigger.action = nullptr;
    };
    c.process_event(a_key(), false);
    EXPECT_EQ(log, (log_t{"trigger:0", "victim:0"}));
    EXPECT_TRUE(watch.expired()) << "released once the dispatch ended";
    c.remove_listener(&trigger);
    c.remove_listener(&trigger);  // not registered any more: nothing happens
    log.clear();
    c.process_event(a_key(), false);
    EXPECT_TRUE(log.empty());
}

TEST(ListenerContainer, AThrowingListenerLeavesTheContainerUsable) {
    log_t log;
    input::listener_container c;
    recorder thrower("thrower", &log), later("later", &log);
    c.register_listener(&thrower);
    // The registration is still waiting for the end of the dispatch when the exception leaves it.
    thrower.action = [&] {
        c.register_listener(&later);
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(c.process_event(a_key(), false), std::runtime_error);
    thrower.action = nullptr;
    // Back at depth 0, changes are immediate again.
    recorder now("now", &log);
    c.register_listener(&now);
    log.clear();
    c.process_event(a_key(), false);
    // The listener registered before the throw is missing: the waiting change was dropped, not
    // applied later.
    EXPECT_EQ(log, (log_t{"now:0", "thrower:0"}));
}

TEST(ListenerContainer, ResetsEveryListenerFirstRegisteredFirst) {
    log_t log;
    input::listener_container c;
    recorder a("a", &log), b("b", &log);
    c.register_listener(&a);
    c.register_listener(&b);
    c.reset();
    // Resets run oldest first, the reverse of the order for events.
    EXPECT_EQ(log, (log_t{"a:reset", "b:reset"}));
}

class Pump : public event_queue_test {};

TEST_F(Pump, TakesPushedEventsFromSdlQueueInOrder) {
    log_t log;
    recorder first("first", &log, true), second("second", &log);
    input::pump p;
    p.register_listener(&first);
    p.register_listener(&second);
    push(key_event(SDL_KEYDOWN, SDLK_a));
    push(button_event(SDL_MOUSEBUTTONDOWN, 3, 4));
    EXPECT_TRUE(p.process());
    // One call of process() takes both events. The first recorder claims the key press, but the
    // claim ends with that event and the button press starts at 0 again.
    EXPECT_EQ(log, (log_t{"second:0", "first:0", "second:0", "first:0"}));
    EXPECT_TRUE(take_queue().empty());
}

TEST_F(Pump, QuitIsDispatchedClaimedPushedBackAndEndsThePump) {
    log_t log;
    recorder r("r", &log);
    {
        input::pump p;
        p.register_listener(&r);
        // Quit goes in ahead of the key, so the key shows whether the pump stops at once.
        push(quit_event());
        push(key_event(SDL_KEYDOWN, SDLK_b));
        EXPECT_FALSE(p.process());
        EXPECT_EQ(log, (log_t{"r:1"}));
        EXPECT_FALSE(p.process()) << "a pump that saw quit does not poll again";
        // Quit was first and is now last, behind the key that the pump left alone.
        const std::vector<SDL_Event> left = take_queue();
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].type, SDL_KEYDOWN) << "the key was not dispatched";
        EXPECT_EQ(left[1].type, SDL_QUIT) << "quit waits at the end for the next consumer";
    }
    // Destroying the pump calls no listener: the log still has just the quit event.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Pump, ListenerResetEventResetsInsteadOfDispatching) {
    log_t log;
    recorder r("r", &log);
    {
        // The inner scope destroys the pump before the queue is read, since its destructor pushes
        // an event.
        input::pump p;
        p.register_listener(&r);
        input::push_listener_reset();
        EXPECT_TRUE(p.process());
        EXPECT_EQ(log, (log_t{"r:reset"}));
    }
    // The destroyed pump left one reset for the pump of the enclosing loop.
    const std::vector<SDL_Event> left = take_queue();
    // The pump consumed the reset pushed above, so the one found here comes from its destructor.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(input::is_listener_reset(left[0]));
}

TEST_F(Pump, OtherUserEventsAreDispatched) {
    log_t log;
    recorder r("r", &log);
    input::pump p;
    p.register_listener(&r);
    SDL_Event e = SDL_Event();
    e.type = SDL_USEREVENT;
    // Same event type as a listener reset and only the code differs, so the pump has to compare
    // the code as well.
    e.user.code = input::LISTENER_RESET_CODE + 1;
    push(e);
    EXPECT_TRUE(p.process());
    EXPECT_EQ(log, (log_t{"r:0"}));
}
