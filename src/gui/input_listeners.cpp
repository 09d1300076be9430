/*
 * Turns SDL events into key actions, held-action flags, drags and multi-clicks. Key bindings sit
 * in a map from symbol to modifier state to action; process_event looks a press up there and calls
 * on_key_down or on_key_up, which key_down_listener answers by setting flags indexed by action
 * number. The mouse listeners share the filter of mouse_listener and keep their own state between
 * events, so that a drag or press begun by one event is continued or ended by later ones.
 */
#include "gui/input_listeners.hpp"

#include "foundation/asserts.hpp"

namespace input {

namespace {

// Both sides of Shift, Ctrl, Alt and Meta.
const int SIDE_SPECIFIC_MODIFIERS = 0x0FC3;
// The order in which all-combination bindings split the groups; each is its left and right bit.
const int MODIFIER_GROUPS[] = {KMOD_SHIFT, KMOD_ALT, KMOD_CTRL, KMOD_META};

// SDL_BUTTON shifts 1 by the button number less one, so button 3 gives 4. Numbers above 8 do not
// fit the Uint8 and give 0.
Uint8 button_mask(Uint8 button) {
    return Uint8(SDL_BUTTON(button));
}

}  // namespace

int key_modifier_for_key(const SDLKey& key) {
    switch (key) {
        case SDLK_NUMLOCK:
            return KMOD_NUM;
        case SDLK_CAPSLOCK:
            return KMOD_CAPS;
        case SDLK_RSHIFT:
            return KMOD_RSHIFT;
        case SDLK_LSHIFT:
            return KMOD_LSHIFT;
        case SDLK_RCTRL:
            return KMOD_RCTRL;
        case SDLK_LCTRL:
            return KMOD_LCTRL;
        case SDLK_RALT:
            return KMOD_RALT;
        case SDLK_LALT:
            return KMOD_LALT;
        case SDLK_RMETA:
            return KMOD_RMETA;
        case SDLK_LMETA:
            return KMOD_LMETA;
        case SDLK_MODE:
            return KMOD_MODE;
        default:
            return 0;
    }
}

bool key_listener::process_event(const SDL_Event& event, bool claimed) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return claimed;
    if (claimed) {
        reset();
        return true;
    }
    const auto binding = bindings_.find(event.key.keysym.sym);
    if (binding == bindings_.end()) return false;
    if (event.type == SDL_KEYDOWN) {
        // The whole modifier state must equal the bound one, lock bits included: a key bound with
        // modifier state 0 is not found while Caps Lock is on.
        const auto action = binding->second.find(event.key.keysym.mod);
        if (action == binding->second.end()) return false;
        on_key_down(action->second);
        return true;
    }
    // A release lets go of every action of the key, whatever modifiers are held now. The
    // handlers may rebind, so the actions are collected first.
    std::vector<int> actions;
    for (const auto& entry : binding->second)
        actions.push_back(entry.second);
    // An action bound under several modifier states is reported once for each, so a Shift binding
    // made with all combinations brings three on_key_up calls for one release.
    for (int action : actions)
        on_key_up(action);
    return true;
}

void key_listener::bind_key(int action, const SDL_keysym& key, bool all_combinations) {
    if (all_combinations) {
        bind_variants(action, key, 0);
        return;
    }
    // Goes first because it may erase the symbol's entry, which would invalidate an iterator taken
    // earlier. The call is virtual, so key_down_listener also releases the action that loses this
    // key.
    unbind_key(key);
    const auto binding_itor = bindings_.insert({key.sym, {}}).first;
    FATAL_CHECK(binding_itor != bindings_.end(), "binding_itor != bindings_.end()");
    binding_itor->second[key.mod] = action;
}

// Expands one modifier group per call and recurses with that group marked in fixed, until no
// unfixed group is held. Shift with Ctrl gives 3 * 3 = 9 bindings. Lock bits belong to no group
// and stay in each variant as given.
void key_listener::bind_variants(int action, const SDL_keysym& key, int fixed) {
    if ((key.mod & SIDE_SPECIFIC_MODIFIERS & ~fixed) == 0) {
        bind_key(action, key, false);
        return;
    }
    for (int group : MODIFIER_GROUPS) {
        if ((key.mod & group) == 0 || (fixed & group) != 0) continue;
        // Isolates the lowest set bit: for KMOD_CTRL, 0x00C0, low is 0x40 and high is 0x80. k then
        // picks low, high and both in turn.
        const int low = group & -group;
        const int high = group & ~low;
        for (int k = 1; k <= 3; ++k) {
            SDL_keysym variant = key;
            variant.mod = SDLMod((key.mod & ~group) | ((k & 1) ? low : 0) | ((k & 2) ? high : 0));
            bind_variants(action, variant, fixed | group);
        }
        return;
    }
}

void key_listener::bind_key_code(int action, const SDLKey& key, const SDLMod& mod,
                                 bool all_combinations) {
    SDL_keysym keysym = SDL_keysym();
    keysym.sym = key;
    keysym.mod = mod;
    bind_key(action, keysym, all_combinations);
}

bool key_listener::unbind_action(int action) {
    bool erased = false;
    for (auto key = bindings_.begin(); key != bindings_.end();) {
        for (auto entry = key->second.begin(); entry != key->second.end();) {
            if (entry->second == action) {
                entry = key->second.erase(entry);
                erased = true;
            } else {
                ++entry;
            }
        }
        key = key->second.empty() ? bindings_.erase(key) : std::next(key);
    }
    return erased;
}

bool key_listener::unbind_key(const SDL_keysym& key) {
    const auto binding = bindings_.find(key.sym);
    if (binding == bindings_.end()) return false;
    const bool erased = binding->second.erase(key.mod) > 0;
    if (binding->second.empty()) bindings_.erase(binding);
    return erased;
}

void key_down_listener::reset() {
    // Keeps the size, as on_key_down and on_key_up index held_ without a check.
    held_.assign(held_.size(), false);
}

// With all_combinations the base class calls back into this override once per variant. Action
// numbers are indices into held_ and must not be negative; action 5 needs six flags. Binding also
// clears the action's held flag.
void key_down_listener::bind_key(int action, const SDL_keysym& key, bool all_combinations) {
    key_listener::bind_key(action, key, all_combinations);
    if (held_.size() < size_t(action) + 1) held_.resize(size_t(action) + 1, false);
    held_[action] = false;
}

void key_down_listener::bind_key_code(int action, const SDLKey& key, const SDLMod& mod,
                                      bool all_combinations) {
    key_listener::bind_key_code(action, key, mod, all_combinations);
}

bool key_down_listener::unbind_action(int action) {
    // Must precede the unbinding: once the entries are gone, the key's release no longer finds the
    // action and its flag would stay set.
    release(action);
    return key_listener::unbind_action(action);
}

bool key_down_listener::unbind_key(const SDL_keysym& key) {
    // The action can be looked up only while the binding exists; release ignores the -1 of an
    // unbound key.
    release(action_for_key(key));
    return key_listener::unbind_key(key);
}

void key_down_listener::on_key_down(int action) {
    held_[action] = true;
}

void key_down_listener::on_key_up(int action) {
    held_[action] = false;
}

int key_down_listener::action_for_key(const SDL_keysym& key) const {
    const auto binding = bindings().find(key.sym);
    if (binding == bindings().end()) return -1;
    const auto action = binding->second.find(key.mod);
    return action == binding->second.end() ? -1 : action->second;
}

bool key_down_listener::is_held(int action) const {
    return action >= 0 && size_t(action) < held_.size() && held_[action];
}

void key_down_listener::release(int action) {
    if (action >= 0 && size_t(action) < held_.size()) held_[action] = false;
}

mouse_listener::mouse_listener()
    : area_(SDL_Rect()),
      required_buttons_(0),
      button_mask_(0),
      required_modifiers_(0),
      modifier_mask_(0) {}

bool mouse_listener::in_area(int x, int y) const {
    if (area_.w == 0 || area_.h == 0) return true;
    // The right and bottom edges are exclusive: with x 10 and width 5, columns 10 to 14 are
    // inside.
    return x >= area_.x && x < area_.x + area_.w && y >= area_.y && y < area_.y + area_.h;
}

mouse_drag_listener::mouse_drag_listener()
    : x_(0),
      y_(0),
      start_x_(0),
      start_y_(0),
      dx_(0),
      dy_(0),
      total_dx_(0),
      total_dy_(0),
      modifiers_(0),
      buttons_(0),
      dragging_(false) {}

bool mouse_drag_listener::process_event(const SDL_Event& event, bool claimed) {
    if (claimed) {
        dragging_ = false;
        return true;
    }
    int x = 0, y = 0, modifiers = 0;
    Uint8 buttons = 0;
    Sint16 dx = 0, dy = 0;
    bool key_event = false, button_event = false;
    int event_modifier = 0;
    Uint8 event_button = 0;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Key events carry no pointer position or buttons, so both are polled; dx and dy stay
            // 0 and leave the totals of a running drag unchanged.
            buttons = get_mouse_state(&x, &y);
            modifiers = event.key.keysym.mod;
            key_event = true;
            event_modifier = key_modifier_for_key(event.key.keysym.sym) & modifier_mask_;
            break;
        case SDL_MOUSEMOTION:
            x = event.motion.x;
            y = event.motion.y;
            dx = event.motion.xrel;
            dy = event.motion.yrel;
            buttons = event.motion.state;
            modifiers = get_mod_state();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            x = event.button.x;
            y = event.button.y;
            buttons = get_mouse_state(nullptr, nullptr);
            modifiers = get_mod_state();
            button_event = true;
            event_button = button_mask(event.button.button) & button_mask_;
            break;
        default:
            return claimed;
    }
    // A state that no longer matches ends the drag without a call to on_drag; the end shows only
    // in dragging().
    if (!buttons_match(buttons) || !modifiers_match(modifiers)) {
        dragging_ = false;
        return claimed;
    }
    if (!dragging_) {
        bool starts;
        // With no masked button down, a drag starts at once if no masked modifier is held either,
        // else only on the event of a masked modifier key. With masked buttons down it needs a
        // masked button's own event, so a press outside the area followed by motion into it starts
        // nothing.
        if ((buttons & button_mask_) == 0) {
            starts = (modifiers & modifier_mask_) == 0 || (key_event && event_modifier != 0);
        } else {
            starts = button_event && event_button != 0;
        }
        if (!starts || !in_area(x, y)) return claimed;
    }
    const bool continuing = dragging_;
    dragging_ = true;
    x_ = x;
    y_ = y;
    buttons_ = buttons;
    modifiers_ = modifiers;
    dx_ = dx;
    dy_ = dy;
    if (continuing) {
        total_dx_ = Sint16(total_dx_ + dx);
        total_dy_ = Sint16(total_dy_ + dy);
    } else {
        total_dx_ = dx;
        total_dy_ = dy;
        start_x_ = x;
        start_y_ = y;
    }
    on_drag();
    return true;
}

mouse_click_listener_base::mouse_click_listener_base()
    : pressed_(false),
      click_count_(0),
      last_release_(0),
      multi_click_interval_(DEFAULT_MULTI_CLICK_INTERVAL),
      buttons_(0),
      changed_button_(0),
      modifiers_(0),
      x_(0),
      y_(0) {}

bool mouse_click_listener_base::process_event(const SDL_Event& event, bool claimed) {
    if (claimed) {
        click_count_ = 0;
        pressed_ = false;
        return true;
    }
    switch (event.type) {
        case SDL_MOUSEMOTION:
            x_ = event.motion.x;
            y_ = event.motion.y;
            buttons_ = event.motion.state;
            changed_button_ = 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            x_ = event.button.x;
            y_ = event.button.y;
            buttons_ = get_mouse_state(nullptr, nullptr);
            changed_button_ = button_mask(event.button.button);
            // If the polled state lacked the button being pressed, the press would not match and
            // would be lost, so its bit is put in here.
            if (event.type == SDL_MOUSEBUTTONDOWN) buttons_ |= changed_button_;
            break;
        default:
            return claimed;
    }
    modifiers_ = get_mod_state();
    if (buttons_match(buttons_)) {
        if (event.type == SDL_MOUSEMOTION) return pressed_;
        if (event.type == SDL_MOUSEBUTTONDOWN && !pressed_ && modifiers_match(modifiers_) &&
            in_area(x_, y_)) {
            pressed_ = true;
            // Unsigned milliseconds, so that the tick counter's wrap-around still measures.
            if (click_count_ <= 0 || SDL_GetTicks() - last_release_ < multi_click_interval_) {
                ++click_count_;
            } else {
                click_count_ = 1;
            }
            return true;
        }
        return claimed;
    }
    // Reached whenever the masked buttons stop matching, so pressing another masked button can end
    // the press just as a release does. on_click gets the current modifiers, which are not
    // filtered again here.
    if (pressed_) {
        last_release_ = SDL_GetTicks();
        pressed_ = false;
        on_click(x_, y_, click_count_, buttons_, changed_button_, modifiers_);
    }
    return claimed;
}

}  // namespace input
