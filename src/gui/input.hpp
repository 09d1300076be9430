// The input layer: listeners that receive each SDL event with a running claimed flag, containers
// that hand events on newest first (and can change while they dispatch), and the pump that drains
// SDL's event queue. Main thread only.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

namespace input {

// The user event that tells the pump of the enclosing modal loop to reset its listeners.
const int LISTENER_RESET_CODE = 2;
bool is_listener_reset(const SDL_Event& event);
void push_listener_reset();

class listener {
public:
    virtual ~listener() {}
    // Whether the event is claimed once this listener has seen it; a listener still sees claimed
    // events and then only drops its transient state.
    virtual bool process_event(const SDL_Event& event, bool claimed) = 0;
    // Forgets transient input state.
    virtual void reset() {}
};

typedef std::shared_ptr<listener> listener_ptr;

class listener_container : public virtual listener {
public:
    listener_container() : depth_(0) {}

    // Registers a listener that someone else keeps alive.
    void register_listener(listener* l);
    void register_listener(const listener_ptr& l);
    void remove_listener(listener* l);
    void remove_listener(const listener_ptr& l);

    bool process_event(const SDL_Event& event, bool claimed) override;
    // Every registered listener, first registered first.
    void reset() override;

private:
    void apply_pending();

    // Nested dispatches of this container; changes wait until the outermost one ends.
    int depth_;
    std::vector<listener_ptr> owned_;
    std::vector<listener*> listeners_;
    std::vector<listener*> pending_additions_;
    std::vector<listener*> pending_removals_;
    // Listeners removed by shared pointer during a dispatch live until it ends.
    std::vector<listener_ptr> keep_alive_;
};

// One per modal loop. Destroying it queues the listener-reset event, so that the pump of the
// enclosing loop resets its listeners.
class pump : private listener_container {
public:
    pump() : quit_(false) {}
    ~pump() override;

    // The listener is kept alive by its owner.
    void register_listener(listener* l) { listener_container::register_listener(l); }

    // Dispatches every queued event; false once this pump has seen SDL_QUIT, which it pushes
    // back for the next consumer of the queue.
    bool process();

private:
    bool quit_;
};

// SDL's pointer and keyboard state, which events pushed into the queue do not move: widgets and
// listeners read them here, and a program that feeds SDL events of its own (a test) says where
// the pointer and the modifiers are. Null fields read SDL.
struct device_state {
    Uint8 (*mouse_state)(int* x, int* y) = nullptr;
    SDLMod (*mod_state)() = nullptr;
    // Whether any key is held now.
    bool (*any_key_held)() = nullptr;
};
void set_device_state(const device_state& state);
// The pointer in window pixels and the button bits.
Uint8 get_mouse_state(int* x, int* y);
SDLMod get_mod_state();
bool any_key_held();

}  // namespace input
