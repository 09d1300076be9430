#include "gui/rolling_number.hpp"

#include <cstdio>

#include "foundation/preferences.hpp"

namespace {

// The sheet's texture coordinates are fractions of this size whatever the image's own size.
const float sheet_width = 400.0f;
const float sheet_height = 104.0f;
const int cell_height = 14;
const int cell_pitch = 18;

const graphics::texture& status_bar() {
    static const graphics::texture t = graphics::texture::get("statusbar.png");
    return t;
}

// The cut of one glyph moved by offset: how far its top comes down (d) and its bottom goes up
// (f, negative), in screen pixels.
void glyph_cut(double offset, int* d, int* f) {
    *d = offset > 0 ? int(cell_height * offset) : 0;
    *f = offset < 0 ? int(cell_height * offset) : 0;
}

struct glyph_window {
    float x1, y1, x2, y2;
};

glyph_window window_of(char digit, int d, int f) {
    const int k = digit - '0';
    return {(234 + 9 * k) / sheet_width, (63 - f / 2.0f) / sheet_height,
            (242 + 9 * k) / sheet_width, (70 - d / 2.0f) / sheet_height};
}

// The old and the new text of a number: its whole part and the next value, zero-padded to
// places; rem is the hundredths, signed as the number is.
bool format_number(int number, int places, char (&old_text)[128], char (&new_text)[128], int* rem) {
    if (places < 0 || places > max_rolling_places) return false;
    char format[16];
    std::snprintf(format, sizeof(format), "%%0%dd", places);
    const int whole = number / 100;
    *rem = number % 100;
    std::snprintf(old_text, sizeof(old_text), format, whole);
    // whole + 1 cannot overflow: whole is at most INT_MAX / 100.
    std::snprintf(new_text, sizeof(new_text), format, whole + 1);
    return true;
}

template <typename Draw>
void draw_digits(int places, int x, int y, const char (&old_text)[128], const char (&new_text)[128],
                 int rem, Draw draw) {
    for (int i = 0; i < places; ++i) {
        const int cx = x + cell_pitch * i;
        const char o = old_text[i];
        const char n = new_text[i];
        if (o == n) {
            draw(o, cx, y, 0.0);
        } else {
            draw(o, cx, y, -rem / 100.0);
            if (rem > 0) draw(n, cx, y, (100 - rem) / 100.0);
        }
    }
}

}  // namespace

void queue_rolling_digit(graphics::blit_queue& q, char digit, int x, int y, double offset) {
    int d, f;
    glyph_cut(offset, &d, &f);
    const glyph_window w = window_of(digit, d, f);
    const graphics::texture& t = status_bar();
    const GLfloat u1 = t.translate_coord_x(w.x1), u2 = t.translate_coord_x(w.x2);
    const GLfloat v1 = t.translate_coord_y(w.y1), v2 = t.translate_coord_y(w.y2);
    const int mask = preferences::draw_position_mask;
    const GLshort left = GLshort(x & mask), right = GLshort((x + cell_pitch) & mask);
    const GLshort top = GLshort((y + d) & mask), bottom = GLshort((y + cell_height + f) & mask);
    q.add(left, top, u1, v1);
    q.add(left, bottom, u1, v2);
    q.add(right, top, u2, v1);
    q.add(right, bottom, u2, v2);
}

bool draw_rolling_number(graphics::blit_queue& q, int number, int places, int x, int y) {
    char old_text[128], new_text[128];
    int rem;
    if (!format_number(number, places, old_text, new_text, &rem)) return false;
    q.set_texture(status_bar().get_id());
    draw_digits(places, x, y, old_text, new_text, rem, [&q](char c, int cx, int cy, double offset) {
        queue_rolling_digit(q, c, cx, cy, offset);
    });
    return true;
}

void blit_rolling_digit(const graphics::texture& t, char digit, int x, int y, double offset) {
    int d, f;
    glyph_cut(offset, &d, &f);
    const glyph_window w = window_of(digit, d, f);
    graphics::queue_blit_texture(t, x, y + d, 16, cell_height - d + f, w.x1, w.y1, w.x2, w.y2);
    graphics::flush_blit_texture();
}

bool blit_rolling_number(int number, int places, int x, int y) {
    char old_text[128], new_text[128];
    int rem;
    if (!format_number(number, places, old_text, new_text, &rem)) return false;
    const graphics::texture t = graphics::texture::get("statusbar.png");
    draw_digits(places, x, y, old_text, new_text, rem, [&t](char c, int cx, int cy, double offset) {
        blit_rolling_digit(t, c, cx, cy, offset);
    });
    return true;
}
