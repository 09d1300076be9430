/*
 * Renders translated text into a texture whenever text, size or width mode changes, so that
 * drawing is a plain blit. The widget's size follows the texture, and dialog_label then swaps in a
 * texture of the revealed part only.
 */
#include "gui/label.hpp"

#include <algorithm>

#include "graphics/font.hpp"
#include "graphics/raster.hpp"

namespace gui {

label::label(const std::string& text, const SDL_Color& color, int size)
    : text_(translate_string(text)), color_(color), size_(size), fixed_width_(false) {
    recalculate_texture();
}

void label::set_text(const std::string& text) {
    text_ = translate_string(text);
    reformat_text();
    recalculate_texture();
}

void label::set_fixed_width(bool fixed) {
    fixed_width_ = fixed;
    // Must run before the rendering, which reads formatted_ once the width is fixed.
    reformat_text();
    recalculate_texture();
}

void label::set_dim(int w, int h) {
    if (w == width() && h == height()) return;
    widget::set_dim(w, h);
    reformat_text();
    recalculate_texture();
}

void label::handle_draw() const {
    graphics::blit_texture(texture_, x(), y());
}

void label::recalculate_texture() {
    texture_ = font::render_text(displayed_text(), color_, size_);
    take_size(texture_.width(), texture_.height());
}

void label::reformat_text() {
    if (fixed_width_) formatted_ = text_;
}

dialog_label::dialog_label(const std::string& text, const SDL_Color& color, int size)
    : label(text, color, size), progress_(0), stages_(0) {
    // The base constructor's call runs label's own version, as virtual calls do during
    // construction, so the partial text is rendered here.
    recalculate_texture();
}

void dialog_label::update_progress(int progress) {
    progress_ = progress;
    recalculate_texture();
}

void dialog_label::recalculate_texture() {
    label::recalculate_texture();
    const std::string& text = displayed_text();
    stages_ = int(text.size());
    // Progress is clamped to the text: for 10 bytes, 15 shows all 10 and -1 shows nothing.
    const int n = std::min(std::max(progress_, 0), stages_);
    // The widget keeps the size of the whole text while it is revealed.
    set_texture(n == 0 ? graphics::texture()
                       : font::render_text(text.substr(0, size_t(n)), color(), size()));
}

label_ptr label_factory::create(const std::string& text) const {
    return std::make_shared<label>(text, color_, size_);
}

label_ptr label_factory::create(const std::string& text, const std::string& tooltip) const {
    const label_ptr l = create(text);
    l->set_tooltip(tooltip);
    return l;
}

}  // namespace gui
