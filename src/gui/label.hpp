// Labels: free text rendered with the TrueType font in a colour and point size, and dialog
// labels that show only the first bytes of their text while keeping the size of the whole.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "graphics/texture.hpp"
#include "gui/widget.hpp"

namespace gui {

class label : public widget {
public:
    // The text is translated; ordinary captions use point size 14.
    label(const std::string& text, const SDL_Color& color, int size = 14);

    void set_text(const std::string& text);
    void set_fixed_width(bool fixed);
    const std::string& text() const { return text_; }

    // Re-renders when the size asked for differs; the label keeps the size of its text.
    void set_dim(int w, int h) override;
    void handle_draw() const override;

protected:
    // Renders the displayed text and takes the texture's size.
    virtual void recalculate_texture();

    // The formatted text while the width is fixed, else the text.
    const std::string& displayed_text() const { return fixed_width_ ? formatted_ : text_; }
    const SDL_Color& color() const { return color_; }
    int size() const { return size_; }
    void set_texture(const graphics::texture& t) { texture_ = t; }
    // Sets the widget's size without re-rendering.
    void take_size(int w, int h) { widget::set_dim(w, h); }

private:
    // No wrapping: the formatted text is a copy of the text.
    void reformat_text();

    std::string text_;
    std::string formatted_;
    graphics::texture texture_;
    SDL_Color color_;
    int size_;
    bool fixed_width_;
};

typedef std::shared_ptr<label> label_ptr;

class dialog_label : public label {
public:
    dialog_label(const std::string& text, const SDL_Color& color, int size = 14);

    // In bytes of the displayed text; takes effect at the next rendering.
    void set_progress(int progress) { progress_ = progress; }
    void update_progress(int progress);
    int progress() const { return progress_; }
    // The byte length of the displayed text at the last rendering.
    int stages() const { return stages_; }

protected:
    void recalculate_texture() override;

private:
    int progress_;
    int stages_;
};

typedef std::shared_ptr<dialog_label> dialog_label_ptr;

// Makes labels of one colour and size.
class label_factory {
public:
    label_factory(const SDL_Color& color, int size) : color_(color), size_(size) {}

    label_ptr create(const std::string& text) const;
    label_ptr create(const std::string& text, const std::string& tooltip) const;

private:
    SDL_Color color_;
    int size_;
};

}  // namespace gui
