// The inventory screen: a full-screen grid of six cells showing the powerups an object holds and
// how many of each, a selector on the chosen cell and a row of the object's other powerups.
// Choosing a cell moves all of that powerup to the front. Main thread only.
#pragma once

#include <SDL.h>

#include <vector>

#include "gui/gui_section.hpp"
#include "objects/entity.hpp"
#include "objects/powerup.hpp"

class level;

// One pass of the screen at a time, for the loop of show_inventory and for tests.
class inventory_screen {
public:
    static const int cells = 6;
    // The highest count the sheet has a badge for.
    static const int max_count_shown = 24;

    inventory_screen(entity& e, const_gui_section_ptr selector, const_powerup_ptr empty);

    // The object's powerups, equal neighbours as one, the newest first, padded with "empty" to
    // six cells.
    void build_grid();
    // False when the player leaves the screen.
    bool handle_event(const SDL_Event& event);
    void draw() const;

    int selection() const { return selection_; }
    const std::vector<const_powerup_ptr>& grid() const { return grid_; }

private:
    void choose();

    entity& entity_;
    const_gui_section_ptr selector_;
    const_powerup_ptr empty_;
    std::vector<const_powerup_ptr> grid_;
    int selection_;
};

// Runs until space, Escape or the window's close; nothing happens without the "powerup_selector"
// section or the "empty" powerup, which are reported. The level is not used.
void show_inventory(const level& lvl, entity& e);
