// The inventory screen: the cells an object's powerups fill, their counts, the selector's moves
// and the choice that brings a powerup to the front, drawn over the shipped sheet.
#include "runtime/inventory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"
#include "runtime/controls.hpp"
#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

// An object holding powerups: added ones go to the end of its list.
class holder : public test_entity {
public:
    std::vector<const_powerup_ptr> applied, others;

    void add_powerup(const_powerup_ptr p) override { applied.push_back(p); }
    int remove_powerup(const_powerup_ptr p) override {
        const auto kept = std::remove(applied.begin(), applied.end(), p);
        const int removed = int(applied.end() - kept);
        applied.erase(kept, applied.end());
        return removed;
    }
    const std::vector<const_powerup_ptr>& applied_powerups() const override { return applied; }
    const std::vector<const_powerup_ptr>& powerups() const override { return others; }
};

// The icons, cut from the items' sheet; "empty" shows a clear corner of it.
const rect gem(3, 23, 16, 16), heart(119, 23, 16, 16), coin(3, 3, 16, 16);

std::string icon(const char* id, const rect& r) {
    return std::string("[powerup]\nid=") + id + "\n[icon]\nid=" + id +
           "\nimage=characters/items.png\nrect=" + r.to_string() + "\n[/icon]\n[/powerup]\n";
}

class Inventory : public runtime_screen {
protected:
    void SetUp() override {
        runtime_screen::SetUp();
        use_default_keys();
        powerup::init(ksn::parse_ksn("[powerups]\n" + icon("empty", rect(230, 100, 16, 16)) +
                                     icon("gem", gem) + icon("heart", heart) + icon("coin", coin) +
                                     "[/powerups]\n"));
        a_ = powerup::get("gem");
        b_ = powerup::get("heart");
        empty_ = powerup::get("empty");
        ASSERT_TRUE(a_ && b_ && empty_);
        object_.reset(new holder);
        object_->applied = {a_, a_, b_};
        object_->others = {powerup::get("coin")};
    }

    inventory_screen screen() const {
        return inventory_screen(*object_, gui_section::get("powerup_selector"), empty_);
    }
    static bool press(inventory_screen& s, SDLKey key) {
        return s.handle_event(key_event(SDL_KEYDOWN, key));
    }
    static std::vector<const_powerup_ptr> cells(std::initializer_list<const_powerup_ptr> first,
                                                const const_powerup_ptr& empty) {
        std::vector<const_powerup_ptr> v(first);
        v.resize(6, empty);
        return v;
    }
    std::vector<std::uint32_t> draw(const inventory_screen& s, const std::string& label) {
        s.draw();
        return finish_frame(label);
    }

    // Cell i's place on the screen: its icon's top left.
    static point cell(int i) { return point(46 * (i % 3) + 208, 66 * (i / 3) + 36); }
    // The count badge k of the sheet, drawn over cell i.
    static testing::AssertionResult count_at(const std::vector<std::uint32_t>& frame, int i,
                                             int k) {
        return texels_at(frame, "gui/inventory.png", rect(173 + 9 * k, 313, 9, 9),
                         cell(i).x + 18, 66 * (i / 3) + 74);
    }

    // The selector framing cell i: its top row and sides, which neither the icon nor the count
    // covers.
    static testing::AssertionResult selector_at(const std::vector<std::uint32_t>& frame, int i) {
        const rect area = gui_section::get("powerup_selector")->area();
        const int x = cell(i).x - 2, y = cell(i).y - 1;
        for (const rect& ring :
             {rect(0, 0, area.w(), 1), rect(0, 0, 1, area.h()), rect(area.w() - 1, 0, 1, area.h())}) {
            const testing::AssertionResult r = texels_at(
                frame, "gui/hud.png", rect(area.x() + ring.x(), area.y() + ring.y(), ring.w(),
                                           ring.h()),
                x + 2 * ring.x(), y + 2 * ring.y());
            if (!r) return r;
        }
        return testing::AssertionSuccess();
    }

    const_powerup_ptr a_, b_, empty_;
    boost::intrusive_ptr<holder> object_;
};

TEST_F(Inventory, CellsHoldEachPowerupOnceTheNewestFirstWithItsCount) {
    inventory_screen s = screen();
    EXPECT_EQ(s.grid(), cells({b_, a_}, empty_));
    EXPECT_EQ(s.selection(), 0);
    const std::vector<std::uint32_t> frame = draw(s, "held");
    EXPECT_TRUE(selector_at(frame, 0));
    EXPECT_TRUE(texels_at(frame, "characters/items.png", heart, cell(0).x, cell(0).y));
    EXPECT_TRUE(count_at(frame, 0, 1));
    EXPECT_TRUE(texels_at(frame, "characters/items.png", gem, cell(1).x, cell(1).y));
    EXPECT_TRUE(count_at(frame, 1, 2));
    // The other cells show the sheet's empty hollows.
    for (int i = 2; i < 6; ++i) {
        const point p = cell(i);
        EXPECT_TRUE(texels_at(frame, "gui/inventory.png", rect(p.x / 2, p.y / 2, 18, 18), p.x,
                              p.y))
            << i;
    }
    // The other list stands on the shelf.
    EXPECT_TRUE(texels_at(frame, "characters/items.png", coin, 200, 183));

    // A run apart from the first is a cell of its own; counts go to the sheet's highest badge.
    object_->applied = {a_, b_, a_};
    for (int n = 0; n < 30; ++n)
        object_->applied.push_back(b_);
    s.build_grid();
    EXPECT_EQ(s.grid(), cells({b_, a_, b_, a_}, empty_));
    const std::vector<std::uint32_t> many = draw(s, "many");
    EXPECT_TRUE(count_at(many, 0, 24)) << "31 shown as 24";
    EXPECT_TRUE(count_at(many, 1, 2));
    EXPECT_TRUE(count_at(many, 2, 24));

    // Nothing held: six empty cells, no count, no shelf row.
    object_->applied.clear();
    object_->others.clear();
    s.build_grid();
    EXPECT_EQ(s.grid(), cells({}, empty_));
    const std::vector<std::uint32_t> none = draw(s, "none");
    EXPECT_TRUE(texels_at(none, "gui/inventory.png", rect(100, 91, 50, 30), 200, 182))
        << "the shelf as the sheet has it";
    EXPECT_TRUE(texels_at(none, "gui/inventory.png", rect(136, 37, 9, 9), 272, 74))
        << "no count over cell 1";
}

TEST_F(Inventory, TheSelectorMovesWithinAndBetweenTheRows) {
    const struct {
        std::vector<SDLKey> keys;
        int selection;
    } cases[] = {
        {{SDLK_RIGHT}, 1},
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT}, 0},  // right from 2 to 0
        {{SDLK_LEFT}, 2},
        {{SDLK_DOWN}, 3},
        {{SDLK_DOWN, SDLK_LEFT}, 5},  // left from 3 to 5
        {{SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}, 3},
        {{SDLK_RIGHT, SDLK_UP}, 4},  // up from 1 to 4
        {{SDLK_RIGHT, SDLK_UP, SDLK_UP}, 1},
        {{SDLK_DOWN, SDLK_DOWN}, 0},
        {{SDLK_x, SDLK_RETURN}, 0},  // other keys do nothing
    };
    for (const auto& c : cases) {
        inventory_screen s = screen();
        for (SDLKey k : c.keys)
            EXPECT_TRUE(press(s, k));
        EXPECT_EQ(s.selection(), c.selection) << c.keys.size() << " keys, first " << c.keys[0];
    }
    inventory_screen s = screen();
    EXPECT_TRUE(s.handle_event(button_event(SDL_MOUSEBUTTONDOWN, 230, 60)));
    EXPECT_TRUE(s.handle_event(key_event(SDL_KEYUP, SDLK_SPACE)));
    EXPECT_FALSE(press(s, SDLK_SPACE));
    EXPECT_FALSE(press(s, SDLK_ESCAPE));
    EXPECT_FALSE(s.handle_event(quit_event()));
    // The bound keys, not the arrows; the binding is the process's, so it is given back.
    const int right_key = controls::get_keycode(controls::CONTROL_RIGHT);
    controls::set_keycode(controls::CONTROL_RIGHT, SDLK_l);
    EXPECT_TRUE(press(s, SDLK_RIGHT));
    EXPECT_EQ(s.selection(), 0);
    EXPECT_TRUE(press(s, SDLK_l));
    EXPECT_EQ(s.selection(), 1);
    controls::set_keycode(controls::CONTROL_RIGHT, right_key);
}

TEST_F(Inventory, ChoosingACellMovesAllOfItsPowerupToTheFront) {
    inventory_screen s = screen();
    press(s, SDLK_RIGHT);
    const std::vector<std::uint32_t> before = draw(s, "cell-1");
    EXPECT_TRUE(selector_at(before, 1));
    EXPECT_FALSE(selector_at(before, 0));
    EXPECT_TRUE(press(s, SDLK_a));
    EXPECT_EQ(object_->applied, (std::vector<const_powerup_ptr>{b_, a_, a_}));
    EXPECT_EQ(s.selection(), 0);
    EXPECT_EQ(s.grid(), cells({a_, b_}, empty_));
    const std::vector<std::uint32_t> after = draw(s, "chosen");
    EXPECT_TRUE(selector_at(after, 0));
    EXPECT_FALSE(selector_at(after, 1));
    EXPECT_TRUE(texels_at(after, "characters/items.png", gem, cell(0).x, cell(0).y));
    EXPECT_TRUE(count_at(after, 0, 2));
    EXPECT_TRUE(count_at(after, 1, 1));

    // An empty cell chooses nothing and keeps the selector.
    press(s, SDLK_DOWN);
    EXPECT_TRUE(press(s, SDLK_a));
    EXPECT_EQ(s.selection(), 3);
    EXPECT_EQ(object_->applied, (std::vector<const_powerup_ptr>{b_, a_, a_}));
}

TEST_F(Inventory, RunsUntilThePlayerLeaves) {
    const level lvl("unused");
    for (SDL_Event leave : {key_event(SDL_KEYDOWN, SDLK_ESCAPE), key_event(SDL_KEYDOWN, SDLK_SPACE),
                            quit_event()}) {
        object_->applied = {a_, a_, b_};
        push(key_event(SDL_KEYDOWN, SDLK_RIGHT));
        push(key_event(SDL_KEYDOWN, SDLK_a));
        // The choice rebuilt the cells: the gem stands in cell 0 for the next key.
        push(key_event(SDL_KEYDOWN, SDLK_RIGHT));
        push(key_event(SDL_KEYDOWN, SDLK_a));
        push(leave);
        push(key_event(SDL_KEYDOWN, SDLK_x));
        show_inventory(lvl, *object_);
        EXPECT_EQ(object_->applied, (std::vector<const_powerup_ptr>{a_, a_, b_}));
        int keys_left = 0;
        for (const SDL_Event& e : take_queue()) {
            if (e.type != SDL_KEYDOWN) continue;
            ++keys_left;
            EXPECT_EQ(e.key.keysym.sym, SDLK_x) << "left at once";
        }
        EXPECT_EQ(keys_left, 1);
    }
}

// In a fresh process, where nothing is registered yet: shows nothing and ends the process.
void show_unregistered() {
    holder h;
    show_inventory(level("unused"), h);
    std::exit(0);
}

TEST(InventoryWithoutItsPieces, ReportsAndShowsNothing) {
    // A fresh process: a fork would hold the pieces earlier cases registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(show_unregistered(), testing::ExitedWithCode(0),
                "^ERROR: selector frame not found\n$");
}

// The skin, but no powerups.
typedef runtime_screen InventoryWithoutEmpty;

TEST_F(InventoryWithoutEmpty, ReportsAndShowsNothing) {
    EXPECT_EXIT(show_unregistered(), testing::ExitedWithCode(0),
                "ERROR: powerup 'empty' not found\n$");
}

}  // namespace
