// The typewriter box in the middle of the screen: it reveals its message a character at a time,
// may offer options chosen with Up and Down, and closes at the first key once all is shown. At
// most one box exists: the current one. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "graphics/texture.hpp"

class message_box {
public:
    // Replaces any current box by one 650 pixels wide and three text rows tall, centred.
    static void show(const std::string& text, const std::vector<std::string>* options = nullptr);
    // Null when none.
    static message_box* current();
    // Destroys the current box.
    static void close();

    // Lines are wrapped at word ends to the area's width in characters of size 22.
    message_box(const std::string& text, const rect& area,
                const std::vector<std::string>* options = nullptr);

    // One cycle: takes every queued event (a quit goes back on the queue for the play loop),
    // then reveals a character every third cycle, or every cycle while a key is held. May
    // close, and so destroy, the box.
    void process();
    void draw() const;

    const rect& area() const { return area_; }
    const std::vector<graphics::texture>& lines() const { return lines_; }
    int current_line() const { return cur_row_; }
    int shown_characters() const { return cur_char_; }
    int selected_option() const { return selected_option_; }
    bool all_revealed() const { return cur_row_ >= int(lines_.size()); }

private:
    std::string text_;
    rect area_;
    int line_height_;
    int cur_row_, cur_char_, cur_wait_;
    std::vector<graphics::texture> lines_;
    std::vector<graphics::texture> options_;
    int selected_option_;
};
