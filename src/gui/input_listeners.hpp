// Ready-made listeners of the input layer: key bindings with modifier states turned into action
// numbers (optionally tracking which actions are held), and mouse listeners that filter by area,
// buttons and modifiers to report drags and multi-clicks. A claimed event makes each drop its
// transient state.
#pragma once

#include <SDL.h>

#include <map>
#include <vector>

#include "gui/input.hpp"

namespace input {

// The modifier bit a modifier key itself stands for; 0 for every other key.
int key_modifier_for_key(const SDLKey& key);

class key_listener : public listener {
public:
    bool process_event(const SDL_Event& event, bool claimed) override;

    // With all_combinations, the key is bound under every left, right and both-sides variant of
    // each Shift, Alt, Ctrl and Meta group its modifiers hold.
    virtual void bind_key(int action, const SDL_keysym& key, bool all_combinations);
    virtual void bind_key_code(int action, const SDLKey& key, const SDLMod& mod,
                               bool all_combinations);
    // Whether anything was unbound.
    virtual bool unbind_action(int action);
    virtual bool unbind_key(const SDL_keysym& key);

    virtual void on_key_down(int action) = 0;
    virtual void on_key_up(int action) = 0;

protected:
    // Key symbol to modifier state to action; a symbol without bindings has no entry.
    typedef std::map<int, std::map<int, int>> binding_map;
    const binding_map& bindings() const { return bindings_; }

private:
    void bind_variants(int action, const SDL_keysym& key, int fixed);

    binding_map bindings_;
};

class key_down_listener : public key_listener {
public:
    void reset() override;
    void bind_key(int action, const SDL_keysym& key, bool all_combinations) override;
    void bind_key_code(int action, const SDLKey& key, const SDLMod& mod,
                       bool all_combinations) override;
    bool unbind_action(int action) override;
    bool unbind_key(const SDL_keysym& key) override;
    void on_key_down(int action) override;
    void on_key_up(int action) override;

    // The action bound to exactly this symbol and modifier state, or -1.
    int action_for_key(const SDL_keysym& key) const;
    bool is_held(int action) const;

private:
    void release(int action);

    std::vector<bool> held_;
};

// The filter both mouse listeners apply. Drags and presses start only inside the area (anywhere
// when its width or height is 0), and only while the masked button and modifier states equal the
// required ones.
class mouse_listener : public listener {
public:
    mouse_listener();

    void set_area(const SDL_Rect& area) { area_ = area; }
    void set_buttons(Uint8 required, Uint8 mask) {
        required_buttons_ = required;
        button_mask_ = mask;
    }
    void set_modifiers(int required, int mask) {
        required_modifiers_ = required;
        modifier_mask_ = mask;
    }

protected:
    bool in_area(int x, int y) const;
    bool buttons_match(Uint8 state) const { return (state & button_mask_) == required_buttons_; }
    bool modifiers_match(int state) const {
        return (state & modifier_mask_) == required_modifiers_;
    }

    SDL_Rect area_;
    Uint8 required_buttons_;
    Uint8 button_mask_;
    int required_modifiers_;
    int modifier_mask_;
};

class mouse_drag_listener : public mouse_listener {
public:
    mouse_drag_listener();

    bool process_event(const SDL_Event& event, bool claimed) override;
    void reset() override { dragging_ = false; }
    // Called for each event of a drag; the accessors tell where it is.
    virtual void on_drag() {}

    bool dragging() const { return dragging_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int start_x() const { return start_x_; }
    int start_y() const { return start_y_; }
    Sint16 dx() const { return dx_; }
    Sint16 dy() const { return dy_; }
    Sint16 total_dx() const { return total_dx_; }
    Sint16 total_dy() const { return total_dy_; }
    int modifiers() const { return modifiers_; }
    Uint8 buttons() const { return buttons_; }

private:
    int x_, y_;
    int start_x_, start_y_;
    Sint16 dx_, dy_;
    Sint16 total_dx_, total_dy_;
    int modifiers_;
    Uint8 buttons_;
    bool dragging_;
};

class mouse_click_listener_base : public mouse_listener {
public:
    // Presses closer than this after the previous release count as one multi-click.
    static const Uint32 DEFAULT_MULTI_CLICK_INTERVAL = 400;

    mouse_click_listener_base();

    bool process_event(const SDL_Event& event, bool claimed) override;
    void reset() override { pressed_ = false; }
    // At the release that ends a press, which may lie outside the area.
    virtual void on_click(int x, int y, int click_count, Uint8 buttons, Uint8 changed_button,
                          int modifiers) = 0;

    void set_multi_click_interval(Uint32 ms) { multi_click_interval_ = ms; }
    bool pressed() const { return pressed_; }
    int click_count() const { return click_count_; }

private:
    bool pressed_;
    int click_count_;
    Uint32 last_release_;
    Uint32 multi_click_interval_;
    Uint8 buttons_;
    Uint8 changed_button_;
    int modifiers_;
    int x_, y_;
};

}  // namespace input
