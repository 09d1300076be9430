// A view of SDL's key states with a switch that leaves only Escape readable, and a lock that
// holds until every key is released.
#pragma once

#include <SDL.h>

#include <string>

class keyboard_state {
public:
    // Reads SDL's own key-state array, which follows the events as they are pumped.
    keyboard_state();
    keyboard_state(const keyboard_state&) = delete;
    keyboard_state& operator=(const keyboard_state&) = delete;

    // 1 while the key is down, else 0. A key outside the array (a binding of -1 or 5000 read from
    // the preferences) is never down. While locked every key reads 0, and the first query made
    // with no key down lifts the lock, still reading 0.
    int operator[](int key);

    // Disabled, only Escape (27) can read as down.
    void set_enabled(bool enabled) { enabled_ = enabled; }
    void require_release() { locked_ = true; }

    // Appends the numbers of the keys down, each after a comma unless out is still empty.
    void write(std::string& out) const;
    // From now on reads the keys of such a list instead of SDL's; numbers outside the keys are
    // ignored.
    void read(const std::string& list);

private:
    static constexpr int buffer_keys = 512;

    // Before state_: the constructor's call to SDL stores the real count over it.
    int nkeys_ = 300;
    const Uint8* state_;
    Uint8 buf_[buffer_keys] = {};
    bool enabled_ = true;
    bool locked_ = false;
};
