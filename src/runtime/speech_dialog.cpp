/*
 * Runs a conversation as a queue of text lines, of which the first two are on the pane. text_char_
 * counts the bytes of those two shown so far: process() raises it by one a cycle, key_press()
 * jumps it to the end or scrolls one line on, and draw() cuts the text by it. Once the last two
 * lines stand whole the answers open, if there are some, and keys or joystick move
 * option_selected_. key_press() and process() both return true when the dialog is over; the caller
 * then reads the selection.
 */
#include "runtime/speech_dialog.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <climits>

#include "foundation/preferences.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "gui/framed_gui_element.hpp"
#include "level/draw_scene.hpp"
#include "runtime/controls.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/touch_controls.hpp"

namespace {

// The source is built on first use and shared by every dialog, so a replacement set before or
// during a dialog holds from the next process() on.
speech_dialog_joystick& joystick_source() {
    static speech_dialog_joystick source = {&joystick::update, &joystick::up, &joystick::down,
                                            &joystick::button};
    return source;
}

const_graphical_font_ptr text_font() {
    return graphical_font::get_required("default");
}

void set_text_colour() {
    glColor4ub(255, 187, 10, 255);
}

void set_white() {
    glColor4ub(255, 255, 255, 255);
}

// Every answer takes a line this tall.
const int option_height = 50;

}  // namespace

void set_speech_dialog_joystick(const speech_dialog_joystick& source) {
    joystick_source() = source;
}

// The joystick flags start true, as if held during an earlier cycle, so a direction still pressed
// from play when the dialog opens moves nothing until it is let go and pressed again. The empty
// pane area makes the first draw place the window.
speech_dialog::speech_dialog()
    : cycle_(0),
      left_side_speaking_(false),
      text_char_(0),
      option_selected_(0),
      option_width_(0),
      joystick_button_down_(true),
      joystick_up_down_(true),
      joystick_down_down_(true),
      expiration_(-1),
      pane_area_(0, 0, 0, 0),
      top_corner_(gui_section::get("speech_dialog_top_corner")),
      bottom_corner_(gui_section::get("speech_dialog_bottom_corner")),
      top_edge_(gui_section::get("speech_dialog_top_edge")),
      bottom_edge_(gui_section::get("speech_dialog_bottom_edge")),
      side_edge_(gui_section::get("speech_dialog_side_edge")),
      arrow_(gui_section::get("speech_dialog_arrow")) {}

void speech_dialog::set_speaker(const_entity_ptr speaker, bool left) {
    (left ? left_ : right_) = speaker;
    pane_area_ = rect(0, 0, 0, 0);
}

// The side flips before the speaker is stored, so the new speaker replaces the one from two turns
// ago and the last one stays on the other side.
void speech_dialog::set_speaker_and_flip_side(const_entity_ptr speaker) {
    left_side_speaking_ = !left_side_speaking_;
    set_speaker(speaker, left_side_speaking_);
}

// "a\n\nb" becomes "a" and "b": the middle piece has begin equal to end and is dropped. An empty
// string adds no line. The reveal starts again from the first byte, while option_selected_ and the
// answers are left as they are.
void speech_dialog::set_text(const std::vector<std::string>& text) {
    text_.clear();
    for (const std::string& s : text) {
        std::string::size_type begin = 0;
        while (begin <= s.size()) {
            const std::string::size_type end = std::min(s.find('\n', begin), s.size());
            if (end > begin) text_.push_back(s.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    text_char_ = 0;
}

// The width is that of the widest answer plus 20, but at least 150, and both draw() and
// option_at() build their box from it. The first answer is selected anew each time.
void speech_dialog::set_options(const std::vector<std::string>& options) {
    options_ = options;
    option_selected_ = 0;
    option_width_ = 150;
    const const_graphical_font_ptr font = text_font();
    for (const std::string& option : options_)
        option_width_ = std::max(option_width_, font->dimensions(option).w() + 20);
}

int speech_dialog::text_length() const {
    int length = 0;
    for (size_t i = 0; i < text_.size() && i < 2; ++i)
        length += int(text_[i].size());
    return length;
}

// The answers wait until at most two lines are left, so no line goes unread.
bool speech_dialog::showing_options() const {
    return !options_.empty() && text_char_ >= text_length() && text_.size() <= 2;
}

// While answers are not showing, a press first completes the two lines, a further one scrolls, and
// the last one ends the dialog. With answers showing, mouse presses do nothing here, the up and
// down keys move the cursor and the confirming keys end the dialog.
bool speech_dialog::key_press(const SDL_Event& event) {
    if (!showing_options()) {
        if (event.type != SDL_KEYDOWN && event.type != SDL_MOUSEBUTTONDOWN) return false;
        if (text_char_ < text_length()) {
            text_char_ = text_length();
            return false;
        }
        // Two lines shown whole and no answers: done.
        if (text_.size() < 3) return true;
        text_.erase(text_.begin());
        // The old second line is now the first and was already read, so it counts as revealed.
        // With lines of 20, 30 and 25 bytes the count becomes 30 and climbs to 55 as the new line
        // appears.
        text_char_ = int(text_.front().size());
        return false;
    }
    if (event.type != SDL_KEYDOWN) return false;
    const int key = event.key.keysym.sym;
    if (key == controls::get_keycode(controls::CONTROL_UP)) {
        move_option_up();
        return false;
    }
    if (key == controls::get_keycode(controls::CONTROL_DOWN)) {
        move_option_down();
        return false;
    }
    return key == SDLK_SPACE || key == SDLK_RETURN ||
           key == controls::get_keycode(controls::CONTROL_JUMP) ||
           key == controls::get_keycode(controls::CONTROL_TONGUE);
}

bool speech_dialog::process() {
    if (is_skipping_game()) return true;
    ++cycle_;
    if (text_char_ < text_length()) ++text_char_;

    const speech_dialog_joystick& joy = joystick_source();
    // A direction moves the cursor only in the cycle it goes down, because the flags hold the
    // previous cycle's state; holding the stick would otherwise run through the answers. A dialog
    // with a time limit ignores the joystick.
    if (expiration_ < 1) {
        joy.update();
        if (joy.up() && !joystick_up_down_) move_option_up();
        if (joy.down() && !joystick_down_down_) move_option_down();
        if ((joy.button(0) || joy.button(10)) && !joystick_button_down_) return true;
    }
    joystick_up_down_ = joy.up();
    joystick_down_down_ = joy.down();
    joystick_button_down_ = joy.button(0) || joy.button(1);
    // cycle_ counts from the dialog's construction and is compared for equality, so a limit of 100
    // set at cycle 40 leaves 60 cycles. The default of -1 is never met by the rising count.
    return cycle_ == expiration_;
}

// Wraps from the first answer to the last. From -1, where option_at() found nothing, up goes to
// the last answer and down to the first.
void speech_dialog::move_option_up() {
    if (options_.empty()) return;
    if (--option_selected_ < 0) option_selected_ = int(options_.size()) - 1;
}

void speech_dialog::move_option_down() {
    if (options_.empty()) return;
    if (++option_selected_ >= int(options_.size())) option_selected_ = 0;
}

bool speech_dialog::option_at(int x, int y) {
    touch_controls::translate_mouse_coords(&x, &y);
    const int n = int(options_.size());
    const rect box(preferences::virtual_screen_width() - option_width_ - 155,
                   preferences::virtual_screen_height() - n * option_height - 135,
                   option_width_ + 40, n * option_height + 40);
    // With 2 answers on a virtual screen 600 high the box starts at y 365 and is 140 high: 365 to
    // 414 is row 0, 415 to 464 row 1, and from 465 on the row is 2, which is refused. Above the
    // box the division can also round to 0, so the box test is needed too.
    const int row = (y - box.y()) / option_height;
    // The box's bottom margin lies under the last answer and chooses none.
    if (!point_in_rect(point(x, y), box) || row >= n) {
        option_selected_ = -1;
        return false;
    }
    option_selected_ = row;
    return true;
}

void speech_dialog::draw() const {
    const int sw = graphics::screen_width(), sh = graphics::screen_height();
    const rect tc = top_corner_->area(), bc = bottom_corner_->area(), te = top_edge_->area(),
               be = bottom_edge_->area(), se = side_edge_->area(), ar = arrow_->area();

    // Where the speaker's feet are on the screen.
    int ax = INT_MAX, ay = INT_MAX;
    if (const const_entity_ptr speaker = current_speaker()) {
        const screen_position& pos = last_draw_position();
        // The camera eases its zoom from 1 upwards; a zoom never set reads as 1.
        const float z = pos.zoom > 0 ? pos.zoom : 1.0f;
        // The zoom is about the middle of the screen, so the world's left edge in view moves right
        // as it grows: on a screen 800 wide at zoom 2 it lies 400 * (1 - 1/2) = 200 right of the
        // camera position. The camera position is held in hundredths.
        const int cx = int(float(sw / 2) * (1.0f - 1.0f / z)) + pos.x / 100;
        const int cy = int(float(sh / 2) * (1.0f - 1.0f / z)) + pos.y / 100;
        ax = int(float(speaker->feet_x() - cx) * z) - 36;
        ay = int(float(speaker->feet_y() - cy) * z) - 10;
    }

    // The place is chosen once and kept until a new speaker is set, so the window does not jump
    // while the speaker or camera moves. Without a speaker ay stays INT_MAX and the window goes to
    // the bottom.
    if (pane_area_.w() == 0 || pane_area_.h() == 0) {
        const int vw = preferences::virtual_screen_width(),
                  vh = preferences::virtual_screen_height();
        // A speaker near the top would be hidden behind a window at the top.
        const int y = ay < 100 ? 2 * tc.h() + 50 : vh - 70;
        pane_area_ = rect(2 * tc.w(), y, vw - 4 * tc.w(), 80 - 2 * bc.h());
    }
    const rect& area = pane_area_;
    const int x = area.x(), y = area.y(), x2 = area.x2(), y2 = area.y2(), w = area.w(),
              h = area.h();
    graphics::draw_rect(area, graphics::color(85, 53, 53, 255));

    top_corner_->blit(x - 2 * tc.w(), y - 2 * tc.h(), 2 * tc.w(), 2 * tc.h());
    // The right-hand pieces are the left-hand ones given a negative width, so one picture serves
    // both sides.
    top_corner_->blit(x2 - 1, y - 2 * tc.h(), -2 * tc.w(), 2 * tc.h());
    top_edge_->blit(x, y - 2 * te.h(), w, 2 * te.h());
    bottom_corner_->blit(x - 2 * bc.w(), y2, 2 * bc.w(), 2 * bc.h());
    bottom_corner_->blit(x2 - 1, y2, -2 * bc.w(), 2 * bc.h());
    bottom_edge_->blit(x, y2, w, 2 * be.h());
    side_edge_->blit(x - 2 * se.w(), y, 2 * se.w(), h);
    side_edge_->blit(x2 - 1, y, -2 * se.w(), h);

    // The arrow shows only while the speaker is within the pane's span between the corners; a
    // speaker off the screen gets none.
    if (current_speaker() && ax > 2 * tc.w() && ax < sw - 2 * tc.w() - 2 * ar.w())
        arrow_->blit(ax, y - 2 * ar.h() - 32, 2 * ar.w(), 2 * ar.h());

    const const_graphical_font_ptr font = text_font();
    const rect text_area(x - 30, y - 30, w + 60, h + 60);
    int block_height = 0;
    for (size_t i = 0; i < text_.size() && i < 2; ++i)
        block_height += font->dimensions(text_[i]).h();
    int top = text_area.y() + (text_area.h() - block_height) / 2;
    // The count is spent line by line: with 25 revealed and a first line of 20 bytes, the second
    // shows 5. Each line is centred by its full width, so it does not shift as it grows.
    int remaining = text_char_;
    set_text_colour();
    for (size_t i = 0; i < text_.size() && i < 2 && remaining > 0; ++i) {
        const std::string& line = text_[i];
        const int line_x = text_area.x() + text_area.w() / 2 - font->dimensions(line).w() / 2;
        const rect drawn =
            font->draw(line_x, top - 2, line.substr(0, std::min<size_t>(line.size(), remaining)));
        top = drawn.y2() + 4;
        remaining -= int(line.size());
    }
    set_white();

    // Bit 16 of the counter makes the arrow blink, 16 cycles hidden and 16 shown.
    if (text_.size() > 2 && text_char_ >= text_length() && (cycle_ & 16)) {
        const const_gui_section_ptr down = gui_section::get("speech_text_down_arrow");
        const rect da = down->area();
        down->blit(text_area.x2() - 10 - 2 * da.w(), text_area.y2() - 10 - 2 * da.h(),
                   2 * da.w(), 2 * da.h());
    }

    if (!showing_options()) return;
    const int n = int(options_.size());
    framed_gui_element::get("regular_window")
        ->blit(sw - option_width_ - 175, sh - n * option_height - 155, option_width_ + 40,
               n * option_height + 40, true);
    set_text_colour();
    for (int j = 0; j < n; ++j) {
        const std::string& option = options_[size_t(j)];
        const rect drawn = font->draw(
            sw - option_width_ - 145,
            sh - n * option_height - 119 + option_height * j - font->dimensions(option).h() / 4,
            option);
        if (j == option_selected_) {
            // The cursor in its own colours, not tinted as the text is.
            set_white();
            const const_gui_section_ptr cursor = gui_section::get("cursor");
            cursor->blit(drawn.x2(), drawn.y(), 2 * cursor->area().w(), 2 * cursor->area().h());
            set_text_colour();
        }
    }
    // The GL colour outlasts this call, so it is put back to white or whatever is drawn next would
    // be tinted.
    set_white();
}
