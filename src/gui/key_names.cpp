/*
 * Chooses a fixed short name for some keys and derives the others from SDL's own key name,
 * capitalised and squeezed into one word.
 */
#include "gui/key_names.hpp"

#include <SDL_keyboard.h>

std::string get_key_name(SDLKey key) {
    switch (key) {
        case SDLK_BACKSPACE:
            return "BKSP";
        case SDLK_HASH:
            return "HASH";
        case SDLK_LESS:
            return "LESS";
        case SDLK_GREATER:
            return "GREATER";
        case SDLK_CARET:
            return "CARET";
        case SDLK_DELETE:
            return "DEL";
        case SDLK_UP:
            return "\xe2\x86\x91";
        case SDLK_DOWN:
            return "\xe2\x86\x93";
        case SDLK_RIGHT:
            return "\xe2\x86\x92";
        case SDLK_LEFT:
            return "\xe2\x86\x90";
        case SDLK_INSERT:
            return "INS";
        case SDLK_PAGEUP:
            return "PGUP";
        case SDLK_PAGEDOWN:
            return "PGDN";
        case SDLK_NUMLOCK:
            return "NUM";
        case SDLK_CAPSLOCK:
            return "CAPS";
        case SDLK_MODE:
            return "ALTGR";
        case SDLK_COMPOSE:
            return "COMP";
        default:
            break;
    }
    std::string name = SDL_GetKeyName(key);
    // Only the ASCII letters a to z are changed, so other bytes in the name pass through
    // untouched.
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Two words shorten to the first letter of the first and the rest: "left shift" is LSHIFT.
    const std::string::size_type space = name.find(' ');
    // The space's index serves as the count: in "LEFT SHIFT" it is 4, and erasing 4 characters
    // from index 1 removes "EFT" and the space.
    if (space != std::string::npos) name.erase(1, space);
    return name;
}
