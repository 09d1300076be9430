/*
 * Draws a texture over the widget's rectangle: both constructors settle the size through init, and
 * drawing picks the whole texture or the chosen part.
 */
#include "gui/image_widget.hpp"

#include "graphics/raster.hpp"

namespace gui {

image_widget::image_widget(const graphics::texture& t, int w, int h)
    : texture_(t), rotate_(0), area_(0, 0, 0, 0) {
    init(w, h);
}

image_widget::image_widget(const std::string& image, int w, int h)
    : texture_(graphics::texture::get(image)), rotate_(0), area_(0, 0, 0, 0) {
    init(w, h);
}

void image_widget::init(int w, int h) {
    // Each side falls back on its own: w 50 and h -1 with a 20 x 30 texture give 50 x 30.
    set_dim(w < 0 ? texture_.width() : w, h < 0 ? texture_.height() : h);
}

void image_widget::handle_draw() const {
    if (area_.w() == 0) {
        graphics::blit_texture(texture_, x(), y(), width(), height(), rotate_);
        return;
    }
    // Floats, so that the divisions below give fractions: pixel 16 of a texture 64 wide becomes
    // 0.25.
    const float tw = float(texture_.width()), th = float(texture_.height());
    graphics::blit_texture(texture_, x(), y(), width(), height(), rotate_, area_.x() / tw,
                           area_.y() / th, area_.x2() / tw, area_.y2() / th);
}

}  // namespace gui
