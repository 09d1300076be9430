/*
 * Ages, records and draws the trail of a moving object. next_frame fades the copies already held
 * before it adds new ones, so a new copy is drawn at its full starting opacity until the next
 * call. draw only reads the copies, so drawing more than once per cycle does not speed up the
 * fading.
 */
#include "graphics/blur.hpp"

#include <GL/glew.h>

#include <algorithm>

#include "graphics/frame.hpp"

blur_info::blur_info(double alpha, double fade, int granularity)
    : alpha_(alpha), fade_(fade), granularity_(granularity) {}

void blur_info::copy_settings(const blur_info& other) {
    alpha_ = other.alpha_;
    fade_ = other.fade_;
    granularity_ = other.granularity_;
}

void blur_info::next_frame(int start_x, int start_y, int end_x, int end_y, const frame& f,
                           float rotation, int time, bool face_right, bool upside_down) {
    for (frame_to_draw& copy : copies_)
        copy.alpha -= fade_;
    // Only from the front: a faded copy behind a visible one waits its turn.
    while (!copies_.empty() && copies_.front().alpha <= 0)
        copies_.pop_front();

    // In wide integers: the weights of a large granularity overflow an int.
    const long long n = granularity_;
    // A granularity of zero or less skips the loop, and with it the division by n. Going from x 0
    // to 100 with n = 4 records 100, 75, 50 and 25; the start itself is left out.
    for (long long i = 0; i < std::min<long long>(n, max_copies); ++i) {
        frame_to_draw copy;
        copy.picture = &f;
        copy.time = time;
        copy.x = double((end_x * (n - i) + start_x * i) / n);
        copy.y = double((end_y * (n - i) + start_y * i) / n);
        copy.face_right = face_right;
        copy.upside_down = upside_down;
        copy.rotation = rotation;
        // Copies nearer the end position start more opaque: alpha 0.5, fade 0.2 and n = 4 give
        // 0.7, 0.65, 0.6 and 0.55.
        copy.alpha = alpha_ + fade_ * (n - i) / n;
        copies_.push_back(copy);
    }
    while (copies_.size() > size_t(max_copies))
        copies_.pop_front();
}

void blur_info::draw() const {
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    for (const frame_to_draw& copy : copies_) {
        glColor4f(color[0], color[1], color[2], GLfloat(color[3] * copy.alpha));
        copy.picture->draw(int(copy.x), int(copy.y), copy.face_right, copy.upside_down, copy.time,
                           copy.rotation);
    }
    // Puts back the colour read at the start, so the last copy's opacity does not carry over to
    // later drawing.
    glColor4f(color[0], color[1], color[2], color[3]);
}
