/*
 * Answers key queries from whichever array state_ points at, SDL's live one or, after read(), the
 * object's own buffer.
 */
#include "runtime/keyboard_state.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/string_utils.hpp"

namespace {

const int escape_key = 27;

}  // namespace

keyboard_state::keyboard_state() : state_(SDL_GetKeyState(&nkeys_)) {}

int keyboard_state::operator[](int key) {
    // The lock is tested before the key itself, so even Escape reads 0 and a query for any key can
    // lift it.
    if (locked_) {
        if (std::all_of(state_, state_ + nkeys_, [](Uint8 down) { return down == 0; }))
            locked_ = false;
        return 0;
    }
    if (key < 0 || key >= nkeys_) return 0;
    if (key != escape_key && !enabled_) return 0;
    return state_[key] != 0 ? 1 : 0;
}

void keyboard_state::write(std::string& out) const {
    for (int key = 0; key < nkeys_; ++key) {
        if (state_[key] == 0) continue;
        if (!out.empty()) out += ",";
        out += std::to_string(key);
    }
}

void keyboard_state::read(const std::string& list) {
    state_ = buf_;
    // The key count is capped before parsing, so no number in the list can write past the buffer.
    nkeys_ = std::min(nkeys_, buffer_keys);
    std::memset(buf_, 0, sizeof(buf_));
    for (const std::string& piece : util::split(list)) {
        const long key = strtol(piece.c_str(), nullptr, 10);
        if (key >= 0 && key < nkeys_) buf_[key] = 1;
    }
}
