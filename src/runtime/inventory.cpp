/*
 * Runs its own loop over a grid of powerup icons until the player leaves. Each pass rebuilds the
 * grid from the entity's held list, drains the event queue and then draws. The cursor is an index
 * into that grid; choosing a cell changes the entity's list first and the grid right after, so the
 * two agree before the next key is handled. Counts are not stored but taken from the entity while
 * drawing.
 */
#include "runtime/inventory.hpp"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/raster.hpp"
#include "runtime/controls.hpp"

namespace {

// Milliseconds between two frames of the screen.
const int frame_delay = 20;

}  // namespace

inventory_screen::inventory_screen(entity& e, const_gui_section_ptr selector,
                                   const_powerup_ptr empty)
    : entity_(e), selector_(selector), empty_(empty), selection_(0) {
    build_grid();
}

// Only neighbours merge: a held list of A, A, B, A gives the cells A, B, A and then three of
// padding.
void inventory_screen::build_grid() {
    const std::vector<const_powerup_ptr>& held = entity_.applied_powerups();
    grid_.clear();
    for (const const_powerup_ptr& p : held) {
        // A null entry has no icon to show.
        if (p && (grid_.empty() || grid_.back() != p)) grid_.push_back(p);
    }
    std::reverse(grid_.begin(), grid_.end());
    // The padding comes after the reversal, so the empty cells end up behind the powerups.
    while (grid_.size() < size_t(cells))
        grid_.push_back(empty_);
}

void inventory_screen::choose() {
    FATAL_CHECK(selection_ >= 0 && selection_ < int(grid_.size()),
                "selected_powerup >= 0 && selected_powerup < powerups.size()");
    // A copy of the pointer keeps the powerup alive while the entity has given up its own entries
    // and until they are added again.
    const const_powerup_ptr p = grid_[size_t(selection_)];
    if (p == empty_) return;
    for (int n = entity_.remove_powerup(p); n > 0; --n)
        entity_.add_powerup(p);
    // The chosen powerup is now the newest, which is cell 0, so the selector follows it there.
    selection_ = 0;
    // The next key in the same pass sees the new order.
    build_grid();
}

bool inventory_screen::handle_event(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return false;
    if (event.type != SDL_KEYDOWN) return true;
    const int key = event.key.keysym.sym;
    if (key == SDLK_SPACE || key == SDLK_ESCAPE) return false;
    // Left and right wrap within the row. From cell 3, row_start is 3 and left gives 3 + (0 + 2) %
    // 3 = 5.
    const int row_start = selection_ - selection_ % 3;
    if (key == controls::get_keycode(controls::CONTROL_UP)) {
        // Adding 9 goes back one row modulo 6 without a negative operand: from cell 1, (1 + 9) % 6
        // = 4.
        selection_ = (selection_ + 9) % cells;
    } else if (key == controls::get_keycode(controls::CONTROL_DOWN)) {
        selection_ = (selection_ + 3) % cells;
    } else if (key == controls::get_keycode(controls::CONTROL_LEFT)) {
        selection_ = row_start + (selection_ - row_start + 2) % 3;
    } else if (key == controls::get_keycode(controls::CONTROL_RIGHT)) {
        selection_ = row_start + (selection_ - row_start + 1) % 3;
    } else if (key == controls::get_keycode(controls::CONTROL_JUMP)) {
        choose();
    }
    return true;
}

void inventory_screen::draw() const {
    prepare_raster();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const graphics::texture sheet = graphics::texture::get("gui/inventory.png");
    const GLfloat tw = GLfloat(sheet.width()), th = GLfloat(sheet.height());
    graphics::blit_texture(sheet, 0, 0, 800, 480, 0, 0, 0, 400 / tw, 240 / th);

    const std::vector<const_powerup_ptr>& held = entity_.applied_powerups();
    for (size_t i = 0; i < grid_.size(); ++i) {
        const int c = int(i % 3), r = int(i / 3);
        const int x = 46 * c, y = 66 * r + 36;
        // The selector is drawn before the icon so that it lies beneath. Cell 4 is column 1, row
        // 1, so x = 46, y = 102 and its icon goes to (254, 102).
        if (int(i) == selection_) {
            selector_->blit(x + 206, y - 1, 2 * selector_->area().w(), 2 * selector_->area().h());
        }
        grid_[i]->icon().draw(x + 208, y);
        // The count covers the whole held list, so two separate runs of one powerup both show the
        // full total.
        int k = int(std::count(held.begin(), held.end(), grid_[i]));
        if (k <= 0) continue;
        k = std::min(k, int(max_count_shown));
        // Badges lie side by side, 9 pixels wide: a count of 3 takes x 200 to 209 of the sheet,
        // drawn at twice its size.
        graphics::blit_texture(sheet, x + 226, 66 * r + 74, 18, 18, 0, (173 + 9 * k) / tw,
                               313 / th, (182 + 9 * k) / tw, 322 / th);
    }
    const std::vector<const_powerup_ptr>& others = entity_.powerups();
    for (size_t j = 0; j < others.size(); ++j)
        others[j]->icon().draw(200 + 46 * int(j), 183);
}

void show_inventory(const level&, entity& e) {
    // Both lookups come before the screen is made, because draw() uses the selector and the icons
    // of the padding without a null check.
    const const_gui_section_ptr selector = gui_section::find("powerup_selector");
    if (!selector) {
        diagnostics::out() << "ERROR: selector frame not found\n";
        return;
    }
    const const_powerup_ptr empty = powerup::get("empty");
    if (!empty) {
        diagnostics::out() << "ERROR: powerup 'empty' not found\n";
        return;
    }
    inventory_screen screen(e, selector, empty);
    for (;;) {
        screen.build_grid();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (!screen.handle_event(event)) return;
        }
        screen.draw();
        SDL_GL_SwapBuffers();
        SDL_Delay(frame_delay);
    }
}
