// One animation of an object or GUI element, built from its "animation" element: equally sized
// pictures cut from one image with their transparent borders trimmed, their timing, the
// rectangles of collisions, hits and platforms, per-pixel transparency, timed events, sounds,
// named areas and pivots; and playing it: the picture for a time, drawing, pixel and hit tests.
#pragma once

#include <climits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/variant.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"

// Defined by the game objects (objects/solid_map.hpp, objects/entity.hpp); frames reach them
// through graphics_hooks.
class solid_info;
class entity;
typedef std::shared_ptr<const solid_info> const_solid_info_ptr;

// One picture: the transparent columns and rows trimmed from each side of its box, and the rest
// of it in the texture (texture pixels).
struct frame_info {
    int x_adjust = 0, y_adjust = 0, x2_adjust = 0, y2_adjust = 0;
    rect area;
};

class frame {
public:
    // A picture box outside the image, too many pictures or none, a box or solid too large;
    // what() is the report naming the animation, which has been written to the diagnostics
    // stream.
    struct error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // At most this many pictures, each box at most this many pixels wide and high, so that an
    // element cannot make the transparency bits exhaust memory.
    static const int max_frames = 1024;
    static const int max_box_size = 4096;

    // Drawn pixels, i.e. already multiplied by the scale.
    struct collision_area {
        std::string name;
        rect area;
        bool solid;
    };

    explicit frame(ksn::const_node_ptr node);
    ~frame();
    frame(const frame&) = delete;
    frame& operator=(const frame&) = delete;

    // Every live frame with palettes, by address, as the registry holds them now.
    static std::set<frame*> all_frames();
    // Stores the mask (bit n allows palette id n) and re-textures every frame with palettes;
    // frames built meanwhile on loader threads wait for it, then apply the new mask.
    static void set_color_palette(unsigned int palettes);
    // The lowest allowed palette this frame recognises, or its plain image when none is allowed.
    void set_palettes(unsigned int palettes);

    const std::string& id() const { return id_; }
    const std::string& image() const { return image_; }
    const variant& variant_id() const { return variant_id_; }
    int enter_event_id() const { return enter_event_id_; }
    int end_event_id() const { return end_event_id_; }
    int leave_event_id() const { return leave_event_id_; }
    int process_event_id() const { return process_event_id_; }
    const graphics::texture& img() const { return texture_; }
    const const_solid_info_ptr& solid() const { return solid_; }
    const rect& collide_rect() const { return collide_rect_; }
    const rect& hit_rect() const { return hit_rect_; }
    const rect& platform_rect() const { return platform_rect_; }
    const rect& area() const { return img_rect_; }
    const std::vector<frame_info>& frames() const { return frames_; }
    const std::vector<int>& hit_frames() const { return hit_frames_; }
    int feet_x() const { return feet_x_; }
    int feet_y() const { return feet_y_; }
    // INT_MIN when unset.
    int accel_x() const { return accel_x_; }
    int accel_y() const { return accel_y_; }
    int velocity_x() const { return velocity_x_; }
    int velocity_y() const { return velocity_y_; }
    int num_frames() const { return nframes_; }
    int num_frames_per_row() const { return nframes_per_row_; }
    int frame_time() const { return frame_time_; }
    bool reverse_frame() const { return reverse_frame_; }
    bool play_backwards() const { return play_backwards_; }
    int scale() const { return scale_; }
    int pad() const { return pad_; }
    int rotate() const { return rotate_; }
    int blur() const { return blur_; }
    bool rotate_on_slope() const { return rotate_on_slope_; }
    int damage() const { return damage_; }
    const std::vector<int>& event_frames() const { return event_frames_; }
    const std::vector<std::string>& event_names() const { return event_names_; }
    const std::vector<std::string>& sounds() const { return sounds_; }
    const std::vector<collision_area>& collision_areas() const { return collision_areas_; }
    const std::vector<int>& palettes_recognized() const { return palettes_recognized_; }
    int current_palette() const { return current_palette_; }
    // Drawn width and height of the picture box.
    int width() const { return img_rect_.w() * scale_; }
    int height() const { return img_rect_.h() * scale_; }

    // Cycles of one whole play; negative with the default frame time.
    int duration() const;
    int frame_number(int time) const;
    // The picture's window in the texture (fractions of the image, inset by 0.1 pixel).
    void get_rect_in_texture(int time, GLfloat* output_rect, const frame_info** info) const;
    void get_rect_in_frame_number(int nframe, GLfloat* output_rect, const frame_info** info) const;

    // Draws the picture now, mirrored facing left and flipped upside down, turned by degrees.
    void draw(int x, int y, bool face_right = true, bool upside_down = false, int time = 0,
              GLfloat rotate = 0) const;
    // Draws the part area (image pixels of the picture box) of the picture now.
    void draw(int x, int y, const rect& area, bool face_right = true, bool upside_down = false,
              int time = 0, GLfloat rotate = 0) const;
    // Appends the picture's quad for the queue's owner to draw later.
    void draw_into_blit_queue(graphics::blit_queue& q, int x, int y, bool face_right = true,
                              bool upside_down = false, int time = 0) const;

    // Drawn pixels from the box's top-left; outside the box, and without transparency data,
    // everything is transparent.
    bool is_alpha(int x, int y, int time, bool face_right) const;
    bool hit(int time_in_frame) const;
    // The name scheduled exactly at the time, or null.
    const std::string* get_event(int time_in_frame) const;
    // Drawn pixels from the box's top-left; the feet point for an unknown name or a negative
    // time.
    point pivot(const std::string& name, int time_in_frame) const;
    // The number of cycles a pivot's schedule covers; 0 for an unknown name.
    int pivot_length(const std::string& name) const;

    void play_sound(const entity& object) const;
    // The solid becomes the opaque pixels of the first picture's box.
    void set_image_as_solid();

private:
    // Points repeated so that the schedule has one entry per cycle, run back again with reverse.
    struct pivot_schedule {
        std::string name;
        std::vector<point> points;
        int repeat;
        bool reverse;
        long long size() const {
            return static_cast<long long>(points.size()) * repeat * (reverse ? 2 : 1);
        }
        const point& at(int index) const;
    };

    void build_frame_rects();
    void build_alpha();
    void read_frame_info(const std::string& text);
    [[noreturn]] void reject(const std::string& problem) const;
    // Prints the report and throws it.
    [[noreturn]] static void fail(const std::string& report);

    std::string id_, image_;
    variant variant_id_;
    int enter_event_id_, end_event_id_, leave_event_id_, process_event_id_;
    graphics::texture texture_;
    const_solid_info_ptr solid_;
    rect collide_rect_;
    rect hit_rect_;
    rect img_rect_;
    std::vector<frame_info> frames_;
    rect platform_rect_;
    std::vector<int> hit_frames_;
    int feet_x_, feet_y_;
    int accel_x_, accel_y_;
    int velocity_x_, velocity_y_;
    int nframes_;
    int nframes_per_row_;
    int frame_time_;
    bool reverse_frame_;
    bool play_backwards_;
    int scale_;
    int pad_;
    int rotate_;
    int blur_;
    bool rotate_on_slope_;
    int damage_;
    std::vector<int> event_frames_;
    std::vector<std::string> event_names_;
    std::vector<std::string> sounds_;
    std::vector<collision_area> collision_areas_;
    // nframes_ x w x h bits; bit (y * nframes_ + i) * w + x is set where picture i is transparent.
    std::vector<bool> alpha_;
    std::vector<int> palettes_recognized_;
    int current_palette_;
    std::vector<pivot_schedule> pivots_;
};

typedef std::shared_ptr<frame> frame_ptr;
typedef std::shared_ptr<const frame> const_frame_ptr;
