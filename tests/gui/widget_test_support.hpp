// A widget for GUI tests: a given size, an optional solid colour, and a record of what reached
// it (the coordinates of the last mouse event in its parent's space, claims, resets).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/raster.hpp"
#include "gui/widget.hpp"

class probe : public gui::widget {
public:
    probe(int w, int h) { set_dim(w, h); }

    void handle_draw() const override {
        if (colour_.unused) {
            graphics::draw_rect(
                SDL_Rect{Sint16(x()), Sint16(y()), Uint16(width()), Uint16(height())}, colour_);
        }
    }
    bool handle_event(const SDL_Event& event, bool claimed) override {
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
            last_x = event.button.x;
            last_y = event.button.y;
        } else if (event.type == SDL_MOUSEMOTION) {
            last_x = event.motion.x;
            last_y = event.motion.y;
        }
        if (event.type == SDL_KEYDOWN) keys.push_back(claimed);
        return claimed || claims;
    }
    void reset() override { ++resets; }

    // Opaque; the fourth byte marks that a colour was given.
    void set_colour(Uint8 r, Uint8 g, Uint8 b) { colour_ = SDL_Color{r, g, b, 1}; }

    int last_x = -1, last_y = -1;
    std::vector<bool> keys;
    bool claims = false;
    int resets = 0;

private:
    SDL_Color colour_ = SDL_Color{0, 0, 0, 0};
};

typedef std::shared_ptr<probe> probe_ptr;
