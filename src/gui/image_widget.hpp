// A widget that shows a texture, or a rectangle of it, stretched to the widget's size.
#pragma once

#include <string>

#include "foundation/geometry.hpp"
#include "graphics/texture.hpp"
#include "gui/widget.hpp"

namespace gui {

class image_widget : public widget {
public:
    // A negative width or height takes the texture's.
    explicit image_widget(const graphics::texture& t, int w = -1, int h = -1);
    explicit image_widget(const std::string& image, int w = -1, int h = -1);

    // In image pixels; an area of width 0 shows the whole texture.
    void set_area(const rect& area) { area_ = area; }
    void set_rotation(float degrees) { rotate_ = degrees; }

    void handle_draw() const override;

private:
    void init(int w, int h);

    graphics::texture texture_;
    float rotate_;
    rect area_;
};

}  // namespace gui
