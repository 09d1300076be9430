/*
 * Drives message boxes one process() call at a time and checks how they wrap, reveal, take keys,
 * close and draw. Some tests build a box directly, while others go through show(), which sets the
 * one current box that close() clears. Input comes from events pushed on the queue before a cycle
 * and from the simulated held key. The last test compares single pixels, with positions worked out
 * from the font's cell size.
 */
#include "gui/message_box.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/font.hpp"
#include "graphics/screen.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

class MessageBox : public gui_test {
protected:
    // The current box is static and would outlive the test, so it is closed before the base
    // fixture is torn down.
    void TearDown() override {
        message_box::close();
        gui_test::TearDown();
    }
    static int cw() { return font::char_width(22); }
    static int ch() { return font::char_height(22); }
    // A box whose lines hold at most the given number of characters.
    static std::unique_ptr<message_box> box(const std::string& text, int chars,
                                            const std::vector<std::string>* options = nullptr) {
        return std::make_unique<message_box>(text, rect(20, 20, chars * cw(), 3 * ch()), options);
    }
    // Each line's width in characters.
    static std::vector<int> line_chars(const message_box& b) {
        // Whole cells per line: the texture's width divided by the width of one character.
        std::vector<int> out;
        for (const graphics::texture& t : b.lines())
            out.push_back(t.width() / cw());
        return out;
    }
    // Cycles until the box has revealed everything; -1 past the limit.
    static int cycles_to_reveal(message_box& b) {
        // The limit turns a box that never finishes into a failed comparison instead of a hang.
        for (int n = 1; n <= 1000; ++n) {
            b.process();
            if (b.all_revealed()) return n;
        }
        return -1;
    }
};

}  // namespace

TEST_F(MessageBox, WrapsAtWordEndsWithinTheWidth) {
    // Words are joined only while the line stays below the limit: "abc def" is 7 of 8 and holds,
    // but "abc defg" is exactly 8 and breaks. A word longer than the limit is not split, even at a
    // limit of 0, and blank lines or text of spaces alone produce no lines.
    const struct {
        std::string text;
        int chars;
        std::vector<int> lines;
    } cases[] = {
        {"abc def ghi", 8, {7, 3}},
        {"abcdefghijkl ab", 8, {12, 2}},
        {"a\n\nb", 8, {1, 1}},
        {"ab\ncd ef", 8, {2, 5}},
        // The space carried over from a break counts toward the limit.
        {"abc defg hi", 8, {3, 4, 2}},
        {"one", 0, {3}},
        {"", 8, {}},
        {"  ", 8, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_chars(*box(c.text, c.chars)), c.lines) << c.text;
}

TEST_F(MessageBox, ShowPutsOneBoxInTheMiddleOfTheScreen) {
    EXPECT_EQ(message_box::current(), nullptr);
    message_box::show("first");
    message_box* first = message_box::current();
    ASSERT_NE(first, nullptr);
    // Centred: 325 is half of the width 650, and 3 * ch() / 2 is half the height of three lines.
    EXPECT_EQ(first->area(), rect(graphics::screen_width() / 2 - 325,
                                  graphics::screen_height() / 2 - 3 * ch() / 2, 650, 3 * ch()));
    // Replaces the first box, so the pointer to it is not used from here on.
    message_box::show("second");
    EXPECT_EQ(line_chars(*message_box::current()), std::vector<int>{6});
    message_box::close();
    EXPECT_EQ(message_box::current(), nullptr);
}

TEST_F(MessageBox, RevealsACharacterEveryThirdCycleOrEveryCycleWhileAKeyIsHeld) {
    auto slow = box("abcdefghij", 20);
    // Ten characters at three cycles each.
    EXPECT_EQ(cycles_to_reveal(*slow), 30);
    devices().key_held = true;
    auto fast = box("abcdefghij", 20);
    EXPECT_EQ(cycles_to_reveal(*fast), 10);
    // Wraps into "ab" and "cd"; the 4 cycles are for the letters alone, so neither the space nor
    // the new line costs one.
    auto two = box("ab cd", 2);
    EXPECT_EQ(cycles_to_reveal(*two), 4);
}

TEST_F(MessageBox, ClosesAtTheFirstKeyOnceAllIsShown) {
    message_box::show("hi");
    push(key_event(SDL_KEYDOWN, SDLK_SPACE));
    push(key_event(SDL_KEYUP, SDLK_SPACE));
    message_box::current()->process();
    ASSERT_NE(message_box::current(), nullptr) << "a key while revealing is ignored";
    while (!message_box::current()->all_revealed())
        message_box::current()->process();
    // One more cycle with no new input: had the early key press been kept, it would close the box
    // here.
    message_box::current()->process();
    ASSERT_NE(message_box::current(), nullptr);
    push(key_event(SDL_KEYDOWN, SDLK_x));
    // A second key in the same cycle, queued behind the one that closes the box.
    push(key_event(SDL_KEYDOWN, SDLK_y));
    message_box::current()->process();
    EXPECT_EQ(message_box::current(), nullptr);
}

TEST_F(MessageBox, UpAndDownChooseAnOptionAndWrap) {
    const std::vector<std::string> options = {"yes", "no", "maybe"};
    message_box::show("pick", &options);
    message_box* b = message_box::current();
    const struct {
        SDLKey key;
        // With three options, Up from 0 wraps to 2 and Down from 2 wraps to 0. The four letters of
        // "pick" take 12 cycles, so these five presses also show that the selection moves while
        // text is still being revealed.
        int selected;
    } steps[] = {{SDLK_UP, 2}, {SDLK_DOWN, 0}, {SDLK_DOWN, 1}, {SDLK_DOWN, 2}, {SDLK_DOWN, 0}};
    for (const auto& s : steps) {
        push(key_event(SDL_KEYDOWN, s.key));
        b->process();
        EXPECT_EQ(b->selected_option(), s.selected);
    }
    while (!b->all_revealed())
        b->process();
    push(key_event(SDL_KEYDOWN, SDLK_UP));
    b->process();
    ASSERT_EQ(message_box::current(), b) << "Up with options does not close it";
    message_box::show("no options");
    // Fetched again because show() has put a new box in place of the old one.
    b = message_box::current();
    while (!b->all_revealed())
        b->process();
    push(key_event(SDL_KEYDOWN, SDLK_UP));
    b->process();
    EXPECT_EQ(message_box::current(), nullptr) << "without options Up closes it";
}

TEST_F(MessageBox, AQuitStaysInTheQueueForThePlayLoop) {
    message_box::show("hi");
    // The events around the quit are taken off the queue, which shows that the quit is left there
    // by choice and does not block the key behind it.
    push(motion_event(5, 5));
    push(quit_event());
    push(key_event(SDL_KEYDOWN, SDLK_SPACE));
    message_box::current()->process();
    const std::vector<SDL_Event> left = take_queue();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, SDL_QUIT);
}

namespace {

std::uint32_t colour_word(int r, int g, int b) {
    return rgba_word(r, g, b);
}

}  // namespace

// The box cycle by cycle as the play loop runs it, drawn half revealed, then whole with its
// options.
TEST_F(MessageBox, RevealsItsTextOverCyclesAndDrawsItsOptions) {
    const std::vector<std::string> options = {"yes", "no"};
    const int line = ch();
    // Seven characters wide, so the text wraps into "abcdef" and "ghi".
    auto b =
        std::make_unique<message_box>("abcdef ghi", rect(30, 30, 7 * cw(), 3 * line), &options);
    // Nine cycles at three per character reveal "abc".
    for (int n = 0; n < 9; ++n)
        b->process();
    ASSERT_EQ(b->current_line(), 0);
    ASSERT_EQ(b->shown_characters(), 3);

    gl_test_support::clear_to(0, 0, 0);
    b->draw();
    gl_test_support::save_frame("half");
    const std::uint32_t outer = colour_word(162, 100, 118), inner = colour_word(190, 162, 143);
    // The frame reaches 14 pixels beyond the area: x = 16 still has the outer colour and x = 15 is
    // background. Five pixels out, the inner colour has begun.
    EXPECT_EQ(pixel(30 - 12, 30 - 12), outer);
    EXPECT_EQ(pixel(30 + 7 * cw() + 12, 30 + 3 * line + 12), outer);
    EXPECT_EQ(pixel(30 - 14, 30), outer);
    EXPECT_EQ(pixel(30 - 15, 30), colour_word(0, 0, 0));
    EXPECT_EQ(pixel(30 - 5, 30 - 5), inner);
    // Three characters drawn, black where the glyphs are; nothing after them.
    auto dark_in = [&](int x0, int x1, int y0, int y1) {
        // Counts pixels that differ from the inner colour. The upper bounds are exclusive, so
        // adjoining character cells do not overlap.
        int dark = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                dark += pixel(x, y) != inner;
        }
        return dark;
    };
    EXPECT_GT(dark_in(30, 30 + 3 * cw(), 30, 30 + line), 10);
    EXPECT_EQ(dark_in(30 + 3 * cw(), 30 + 7 * cw(), 30, 30 + 3 * line), 0);
    EXPECT_EQ(pixel(30 + 3 * cw() + 2, 30 + line / 2), inner);

    while (!b->all_revealed())
        b->process();
    // Moves the selection from the first option to the second, where the marker is expected below.
    push(key_event(SDL_KEYDOWN, SDLK_DOWN));
    b->process();
    gl_test_support::clear_to(0, 0, 0);
    b->draw();
    gl_test_support::save_frame("whole");
    EXPECT_GT(dark_in(30, 30 + 6 * cw(), 30, 30 + line), 10);
    EXPECT_GT(dark_in(30, 30 + 3 * cw(), 30 + line, 30 + 2 * line), 10);
    // The options hang below the area's right end; the marker points at the second.
    const int bx = 30 + 7 * cw() - 100, by = 30 + 3 * line, mid = by + line + line / 2;
    EXPECT_EQ(pixel(bx - 12, by + 5), outer);
    // The marker narrows to the right: at bx + 1 it covers mid - 8 to mid + 7, 16 pixels, and at
    // bx + 8 only mid - 1 and mid.
    EXPECT_EQ(pixel(bx + 8, mid - 1), colour_word(0, 0, 0));
    EXPECT_EQ(pixel(bx + 8, mid), colour_word(0, 0, 0));
    EXPECT_EQ(pixel(bx + 8, mid - 2), inner) << "the tip is 2 pixels tall";
    EXPECT_EQ(pixel(bx + 8, mid + 1), inner);
    EXPECT_EQ(pixel(bx + 1, mid - 8), colour_word(0, 0, 0));
    EXPECT_EQ(pixel(bx + 1, mid + 7), colour_word(0, 0, 0));
    EXPECT_EQ(pixel(bx + 1, mid - 9), inner);
    EXPECT_EQ(pixel(bx + 4, by + line / 2), inner) << "no marker at the first option";
}
