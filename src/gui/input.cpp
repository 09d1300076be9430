/*
 * Passes SDL events to listeners through containers that put off changes to their list while a
 * dispatch runs, and reads pointer and key state from SDL or from replacement functions. The pump
 * polls the queue, handles quit and reset events itself, and sends the rest through the
 * container's dispatch. Whoever registers a listener by raw pointer must remove it before
 * destroying it, unless the container goes first.
 */
#include "gui/input.hpp"

#include <algorithm>

namespace input {

namespace {

bool erase_first(std::vector<listener*>& list, listener* l) {
    const auto i = std::find(list.begin(), list.end(), l);
    if (i == list.end()) return false;
    list.erase(i);
    return true;
}

device_state& current_device_state() {
    static device_state state;
    return state;
}

}  // namespace

bool is_listener_reset(const SDL_Event& event) {
    return event.type == SDL_USEREVENT && event.user.code == LISTENER_RESET_CODE &&
           event.user.data1 == nullptr && event.user.data2 == nullptr;
}

void push_listener_reset() {
    SDL_Event event;
    event.type = SDL_USEREVENT;
    event.user.code = LISTENER_RESET_CODE;
    event.user.data1 = nullptr;
    event.user.data2 = nullptr;
    SDL_PushEvent(&event);
}

// During a dispatch, registering a listener that awaits removal only cancels the removal, so it
// keeps its old place in the order.
void listener_container::register_listener(listener* l) {
    if (depth_ == 0) {
        listeners_.push_back(l);
    } else if (!erase_first(pending_removals_, l)) {
        pending_additions_.push_back(l);
    }
}

void listener_container::register_listener(const listener_ptr& l) {
    owned_.push_back(l);
    register_listener(l.get());
}

void listener_container::remove_listener(listener* l) {
    if (depth_ == 0) {
        erase_first(listeners_, l);
    } else if (!erase_first(pending_additions_, l)) {
        pending_removals_.push_back(l);
    }
}

void listener_container::remove_listener(const listener_ptr& l) {
    remove_listener(l.get());
    // The running walk may still reach this listener, and owned_ may hold its last reference.
    if (depth_ > 0) keep_alive_.push_back(l);
    const auto i = std::find(owned_.begin(), owned_.end(), l);
    if (i != owned_.end()) owned_.erase(i);
}

// Each listener is called before claimed is tested, so a claim never hides the event from older
// listeners.
bool listener_container::process_event(const SDL_Event& event, bool claimed) {
    ++depth_;
    try {
        // The list is never changed while it is walked: changes made meanwhile are pending.
        for (auto i = listeners_.rbegin(); i != listeners_.rend(); ++i)
            claimed = (*i)->process_event(event, claimed) || claimed;
    } catch (...) {
        // If the depth stayed raised after a throw, later changes would stay pending for good.
        --depth_;
        throw;
    }
    --depth_;
    if (depth_ == 0) apply_pending();
    return claimed;
}

void listener_container::reset() {
    for (listener* l : listeners_)
        l->reset();
}

void listener_container::apply_pending() {
    for (listener* l : pending_removals_)
        erase_first(listeners_, l);
    pending_removals_.clear();
    // Additions go at the end, so the newest listener is the first to see the next event.
    listeners_.insert(listeners_.end(), pending_additions_.begin(), pending_additions_.end());
    pending_additions_.clear();
    keep_alive_.clear();
}

pump::~pump() {
    push_listener_reset();
}

bool pump::process() {
    SDL_Event event;
    while (!quit_) {
        if (!SDL_PollEvent(&event)) return true;
        if (event.type == SDL_QUIT) {
            // Ends the loop, so the event pushed back is not polled again here; the listeners get
            // it as already claimed.
            quit_ = true;
            SDL_PushEvent(&event);
            process_event(event, true);
        } else if (is_listener_reset(event)) {
            reset();
        } else {
            process_event(event, false);
        }
    }
    return false;
}

void set_device_state(const device_state& state) {
    current_device_state() = state;
}

// Each replacement is tested on its own, so one may be set while the others still read SDL.
Uint8 get_mouse_state(int* x, int* y) {
    const device_state& s = current_device_state();
    return s.mouse_state ? s.mouse_state(x, y) : SDL_GetMouseState(x, y);
}

SDLMod get_mod_state() {
    const device_state& s = current_device_state();
    return s.mod_state ? s.mod_state() : SDL_GetModState();
}

bool any_key_held() {
    const device_state& s = current_device_state();
    if (s.any_key_held) return s.any_key_held();
    int n = 0;
    const Uint8* keys = SDL_GetKeyState(&n);
    for (int i = 0; i < n; ++i) {
        if (keys[i]) return true;
    }
    return false;
}

}  // namespace input
