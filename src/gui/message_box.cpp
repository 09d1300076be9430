/*
 * Keeps at most one message box, reveals its text character by character and lets keys choose an
 * option and close it. show wraps the text into one texture per line; process must then be called
 * repeatedly to take keys and advance the reveal, and draw paints as far as cur_row_ and cur_char_
 * have come. A static pointer owns the box, so what current returns is valid only until the box is
 * closed or replaced.
 */
#include "gui/message_box.hpp"

#include <cctype>
#include <memory>

#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/input.hpp"

namespace {

const int font_size = 22;
const int box_width = 650;
const int text_rows = 3;
const SDL_Color outer_colour = {162, 100, 118, 255};
const SDL_Color inner_colour = {190, 162, 143, 255};

std::unique_ptr<message_box>& current_box() {
    static std::unique_ptr<message_box> box;
    return box;
}

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Skips leading whitespace, newlines included, and then one word: from the start of " foo bar" it
// returns the position just after "foo".
std::string::const_iterator next_word_end(std::string::const_iterator i,
                                          std::string::const_iterator end) {
    while (i != end && is_space(*i))
        ++i;
    while (i != end && !is_space(*i))
        ++i;
    return i;
}

void draw_frame(const rect& r) {
    graphics::draw_rect(
        SDL_Rect{Sint16(r.x() - 14), Sint16(r.y() - 14), Uint16(r.w() + 28), Uint16(r.h() + 28)},
        outer_colour, 255);
    graphics::draw_rect(
        SDL_Rect{Sint16(r.x() - 10), Sint16(r.y() - 10), Uint16(r.w() + 20), Uint16(r.h() + 20)},
        inner_colour, 255);
}

}  // namespace

void message_box::show(const std::string& text, const std::vector<std::string>* options) {
    close();
    const int h = font::char_height(font_size);
    const rect area(graphics::screen_width() / 2 - box_width / 2,
                    graphics::screen_height() / 2 - (text_rows * h) / 2, box_width, text_rows * h);
    current_box().reset(new message_box(text, area, options));
}

message_box* message_box::current() {
    return current_box().get();
}

void message_box::close() {
    current_box().reset();
}

// Wraps greedily: a line takes further words while its length, counted from s, stays below limit.
// With a limit of 12, "alpha beta gamma" gives "alpha beta", as gamma would reach 16, and then
// "gamma". A longer single word gets a line of its own, uncut. A newline after a word ends the
// line, and since leading whitespace is skipped, blank lines vanish.
message_box::message_box(const std::string& text, const rect& area,
                         const std::vector<std::string>* options)
    : text_(text),
      area_(area),
      line_height_(font::char_height(font_size)),
      cur_row_(0),
      cur_char_(0),
      cur_wait_(0),
      selected_option_(0) {
    const int char_width = font::char_width(font_size);
    const int limit = std::max(1, char_width > 0 ? area_.w() / char_width : 1);
    const std::string::const_iterator end = text_.end();
    std::string::const_iterator s = text_.begin();
    while (s != end) {
        std::string::const_iterator e = next_word_end(s, end);
        if (e != end && *e != '\n') {
            for (;;) {
                const std::string::const_iterator n = next_word_end(e, end);
                if (n - s >= limit) break;
                if (n == end) {
                    e = n;
                    break;
                }
                e = n;
                if (*e == '\n') break;
            }
        }
        std::string::const_iterator begin = s;
        while (begin != e && is_space(*begin))
            ++begin;
        // A run of spaces at the very end leaves no word to show.
        if (begin != e) {
            lines_.push_back(
                font::render_text(std::string(begin, e), graphics::color_black(), font_size));
        }
        s = e;
    }
    if (options) {
        for (const std::string& option : *options)
            options_.push_back(font::render_text(option, graphics::color_black(), font_size));
    }
}

void message_box::process() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            quit = true;
            continue;
        }
        if (event.type == SDL_KEYDOWN) events.push_back(event);
    }
    // The play loop ends on a quit, whatever box is up.
    if (quit) {
        // The quit is pushed back only after the queue is drained; pushed inside the loop, it
        // would be polled again without end.
        SDL_Event q = SDL_Event();
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    }
    for (const SDL_Event& key : events) {
        const SDLKey sym = key.key.keysym.sym;
        const int noptions = int(options_.size());
        if (noptions > 0 && sym == SDLK_DOWN) {
            selected_option_ = selected_option_ + 1 >= noptions ? 0 : selected_option_ + 1;
        } else if (noptions > 0 && sym == SDLK_UP) {
            selected_option_ = selected_option_ == 0 ? noptions - 1 : selected_option_ - 1;
        } else if (all_revealed()) {
            // close destroys this object, so no member may be touched afterwards and the remaining
            // keys are dropped.
            close();
            return;
        }
    }
    if (all_revealed()) return;
    // A character appears on every third call, or on each call while a key is held.
    const int step = input::any_key_held() ? 1 : 3;
    if (++cur_wait_ < step) return;
    cur_wait_ = 0;
    ++cur_char_;
    const unsigned char_width = unsigned(font::char_width(font_size));
    // The character count comes from the rendered width: 130 pixels at 13 per character make 10.
    // cur_row_ must index an existing line here.
    const unsigned line_chars =
        char_width > 0 ? unsigned(lines_[size_t(cur_row_)].width()) / char_width : 0;
    if (unsigned(cur_char_) >= line_chars) {
        cur_char_ = 0;
        ++cur_row_;
    }
}

void message_box::draw() const {
    draw_frame(area_);
    const int char_width = font::char_width(font_size);
    for (int n = 0; n <= cur_row_ && n < int(lines_.size()); ++n) {
        const graphics::texture& line = lines_[size_t(n)];
        const int y = area_.y() + n * line_height_;
        if (n < cur_row_) {
            graphics::blit_texture(line, area_.x(), y);
        } else {
            // The row being revealed is cropped, with the texture coordinate cut in proportion: 4
            // characters of 13 pixels show 52 of 130, so the coordinate ends at 0.4.
            const int w = cur_char_ * char_width;
            graphics::blit_texture(line, area_.x(), y, w, line.height(), 0.0f, 0.0f, 0.0f,
                                   GLfloat(w) / GLfloat(line.width()), 1.0f);
        }
    }
    if (!all_revealed() || options_.empty()) return;
    int widest = 0, total = 0;
    for (const graphics::texture& t : options_) {
        widest = std::max(widest, t.width());
        total += t.height();
    }
    const rect box(area_.x2() - 100, area_.y2(), widest + 8, total);
    draw_frame(box);
    for (size_t j = 0; j < options_.size(); ++j)
        graphics::blit_texture(options_[j], box.x() + 8, box.y() + int(j) * line_height_);
    // The marker is a triangle of eight one-pixel columns, from 16 high at box.x() + 1 down to 2
    // high at box.x() + 8, pointing at the selected option and centred on its row.
    const int mid = box.y() + selected_option_ * line_height_ + line_height_ / 2;
    for (int m = 1; m <= 8; ++m) {
        graphics::draw_rect(SDL_Rect{Sint16(box.x() + 9 - m), Sint16(mid - m), 1, Uint16(2 * m)},
                            graphics::color_black(), 255);
    }
}
