// One frame of a level: the camera that follows the player (or what the level asks it to keep in
// view), shakes, squeezes and zooms; the level under it; and the screen-wide overlays: colour
// flashes, debug messages, the status layer, the scene title, the achievement banner, and the
// frame-rate overlay.
#pragma once

#include <memory>
#include <string>

#include "graphics/color_utils.hpp"

class level;
class level_entity;

// The camera of a drawn frame.
struct screen_position {
    // Placed once; the next update eases instead of jumping.
    bool init = false;
    // The view's top-left corner, 1/100 pixel.
    int x = 0, y = 0;
    // Feet of the focus at the last update, pixels; both 0: none yet.
    int focus_x = 0, focus_y = 0;
    // 1/100 pixel, and 1/100 pixel per frame.
    int shake_x_offset = 0, shake_y_offset = 0;
    int shake_x_vel = 0, shake_y_vel = 0;
    // The squeeze, 0 (none) to 1000 (squeezed to nothing).
    int flip_rotate = 0;
    // Eases towards the level's zoom.
    float zoom = 1.0f;
};

// What the banner shows of an achievement (the game runtime's achievements provide it).
class displayed_achievement_info {
public:
    virtual ~displayed_achievement_info() {}
    virtual const std::string& name() const = 0;
    virtual const std::string& description() const = 0;
};
typedef std::shared_ptr<const displayed_achievement_info> achievement_ptr;

// Filled by the play loop once a second.
struct performance_data {
    int fps = 0;
    int cycles_per_second = 0;
    // Milliseconds of the last second.
    int idle = 0, draw = 0, process = 0, flip = 0;
    int cycle = 0;
    int nevents = 0;
    std::string text;
};

// A null focus means the level's player. With do_draw false only the camera moves; a camera
// never placed is placed without drawing.
void draw_scene(const level& lvl, screen_position& pos, const level_entity* focus = nullptr,
                bool do_draw = true);
// The camera that the game, the object functions and the HUD read and change.
screen_position& last_draw_position();

void set_scene_title(const std::string& text, int frames);
// Drawn on each of the next frames drawn, its colour changing by delta after each.
void screen_color_flash(const graphics::color_transform& color,
                        const graphics::color_transform& delta, int frames);
void set_displayed_achievement(achievement_ptr a);
bool is_achievement_displayed();
// Only in debug mode.
void draw_fps(const level& lvl, const performance_data& perf);
