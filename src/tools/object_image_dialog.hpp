// The object editor's editing screen: one image of an object type at twice its size, whose frame
// boxes (one-pixel outlines in (249, 48, 61), the colour key the game never shows) are picked by
// dragging, beside the controls of the current animation (name, duration, reverse), the list of
// the type's animations and a preview playing the current one. Every change goes straight into
// the animation elements of the type's element. Main thread only.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"
#include "graphics/surface.hpp"
#include "graphics/texture.hpp"
#include "gui/dialog.hpp"
#include "gui/label.hpp"
#include "gui/widget.hpp"

// Picked frames row by row, each the interior of its box in image pixels.
typedef std::vector<std::vector<rect>> frame_rows;

// True on a pixel of the colour (249, 48, 61) inside the 32-bit surface of bytes R, G, B, A;
// alpha is not looked at.
bool is_border_pixel(const graphics::surface& s, int x, int y);

// The interiors of the frame boxes of the surface, row by row from the top, each row from the
// left, by where their outlines start. Outlines that touch read as one box.
std::vector<rect> find_frame_boxes(const graphics::surface& s);

// The boxes a drag from one image pixel to another picks, row by row: a block of boxes of one
// size, equally spaced across and down; empty when the drag picks nothing.
frame_rows pick_frame_boxes(const std::vector<rect>& boxes, const point& from, const point& to);

// The image shown at twice its size with its boxes tinted; a drag picks a block of them.
class object_image_widget : public gui::widget {
public:
    typedef std::function<void(const frame_rows&)> select_callback;

    // An image that cannot be loaded shows nothing and has no boxes.
    object_image_widget(const std::string& image, const select_callback& on_select);
    ~object_image_widget() override;

    const std::vector<rect>& boxes() const { return boxes_; }
    const frame_rows& selection() const { return selection_; }
    // Shown as picked; the callback is not called.
    void set_selection(const frame_rows& selection) { selection_ = selection; }

    void handle_draw() const override;
    // Never claims.
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    bool on_widget(int x, int y) const;
    // The pointer as SDL has it now, in image pixels.
    point mouse_in_image(Uint8* buttons) const;

    select_callback on_select_;
    graphics::texture texture_;
    graphics::surface surf_;
    std::vector<rect> boxes_;
    frame_rows selection_;
    point anchor_;
};

class object_image_dialog : public gui::dialog {
public:
    // obj is the type's element (its prototypes merged) and holds at least one animation; image
    // is what the widget shows. The first animation becomes current. Full screen.
    object_image_dialog(const ksn::node_ptr& obj, const std::string& image);
    ~object_image_dialog() override;

    // Rebuilds every child widget from the current animation.
    void init();
    void set_animation(const ksn::node_ptr& anim);
    // A copy of the first animation, made current; its duration is written into it.
    void append_animation_copy();
    void new_animation();
    void toggle_reverse();
    void change_duration(int delta);
    void delete_animation(const ksn::node_ptr& anim);
    void change_name();
    // The picked frames into the current animation: "rect", "frames", "frames_per_row", "pad".
    void set_rects(const frame_rows& rows);

    const ksn::node_ptr& current_animation() const { return anim_; }
    const std::multimap<std::string, ksn::node_ptr>& animations() const { return animations_; }
    // Null when the current animation cannot be cut from its image.
    const std::shared_ptr<const frame>& preview() const { return frame_; }
    int duration() const { return duration_; }
    bool reverse() const { return reverse_; }
    // The image widget of the last init.
    const std::shared_ptr<object_image_widget>& image_widget() const { return image_widget_; }

    void handle_draw() const override;

private:
    // The frame of the current animation, or null after its report when it cannot be built.
    void rebuild_frame();
    void read_duration_and_reverse();
    // The boxes the current frame's cells lie in, row by row; the last row may be shorter.
    frame_rows cells_of_frame() const;

    std::string image_;
    ksn::node_ptr obj_;
    // By "id"; equal ids in the order they were added.
    std::multimap<std::string, ksn::node_ptr> animations_;
    ksn::node_ptr anim_;
    gui::label_ptr name_label_;
    std::shared_ptr<const frame> frame_;
    std::shared_ptr<object_image_widget> image_widget_;
    int duration_;
    bool reverse_;
};
