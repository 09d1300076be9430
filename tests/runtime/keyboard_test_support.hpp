// Keys held by writing SDL's own key-state array, which every keyboard view reads; all of them
// are released again when the holder goes.
#pragma once

#include <SDL.h>

#include <cstring>
#include <initializer_list>

class held_keys {
public:
    held_keys(std::initializer_list<int> keys = {}) : keys_(SDL_GetKeyState(&count_)) {
        release_all();
        for (int key : keys)
            press(key);
    }
    ~held_keys() { release_all(); }
    held_keys(const held_keys&) = delete;
    held_keys& operator=(const held_keys&) = delete;

    void press(int key) { keys_[key] = 1; }
    void release(int key) { keys_[key] = 0; }
    void press_all() { std::memset(keys_, 1, count_); }
    void release_all() { std::memset(keys_, 0, count_); }
    // SDL's number of keys.
    int count() const { return count_; }

private:
    int count_ = 0;
    Uint8* keys_;
};
