// What a level shows behind its tiles: a sky colour above a horizon row, a ground colour below it,
// and parallax layers cut from images as horizontal bands, drawn at double size, repeated
// sideways and scrolling at their own fractions of the camera's speed; foreground layers are
// drawn over the level. Read from "data/backgrounds/" + id + ".cfg" or from a level's
// "background" element.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class background;
typedef std::shared_ptr<background> background_ptr;
typedef std::shared_ptr<const background> const_background_ptr;

class background {
public:
    // A background id or file that cannot be used; the message says why.
    struct error {
        std::string message;
    };

    struct layer {
        std::string image;
        // Applied to the image's pixels when no palette is in use.
        std::string image_formula;
        // Made on the layer's first draw.
        graphics::texture texture;
        // Parallax in percent of the camera's movement.
        int xscale = 100, yscale = 100;
        // Level pixels per 1000 cycles, to the right.
        int xspeed = 0;
        // Image pixels between horizontal repetitions.
        int xpad = 0;
        // Read and written only; layers are always drawn at double size.
        int scale = 1;
        // Level pixels added to the camera x; image pixels down to the band's top.
        int xoffset = 0, yoffset = 0;
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bool has_color_above = false, has_color_below = false;
        SDL_Color color_above = SDL_Color(), color_below = SDL_Color();
        GLenum mode = GL_FUNC_ADD;
        // The band's image rows [y1, y2); y2 0 means the image's height.
        int y1 = 0, y2 = 0;
        bool foreground = false;
        bool blend = true;
        bool tile_upwards = false, tile_downwards = false;
    };

    // The background of the id mapped through the palette (-1: none), read on first request and
    // then shared by every caller. Throws error for an id that is absolute or climbs out of the
    // folder, and for a file that cannot be read or does not parse.
    static const_background_ptr get(const std::string& id, int palette);
    // The ids of the files in "data/backgrounds/".
    static std::vector<std::string> get_available_backgrounds();

    background(ksn::const_node_ptr node, int palette);

    // A copy that a level owns, so that its offset is its own: shared backgrounds are drawn by
    // the main thread while preload threads build other levels.
    background_ptr clone_with_offset(const point& offset) const;

    ksn::node_ptr write() const;
    const std::string& id() const { return id_; }
    const point& offset() const { return offset_; }
    void set_offset(const point& offset) { offset_ = offset; }
    const std::vector<layer>& layers() const { return layers_; }
    const SDL_Color& top() const { return top_; }
    const SDL_Color& bottom() const { return bottom_; }

    // Camera (x, y) is the level pixel at the screen's top-left; area the part of the level to
    // draw, opaque_areas parts of it the level covers anyway. The rotation does not change the
    // background. Main thread.
    void draw(int x, int y, const rect& area, const std::vector<rect>& opaque_areas, int rotation,
              int cycle) const;
    void draw_foreground(int x, int y, int rotation, int cycle) const;

private:
    void draw_layers(int x, int y, const rect& area, const std::vector<rect>& opaque_areas,
                     int cycle) const;
    void draw_layer(int x, int y, const rect& area, layer& bg, int cycle) const;

    std::string id_;
    SDL_Color top_, bottom_;
    int width_ = 0, height_ = 0;
    point offset_;
    // Textures and band ends are filled in on the first draw.
    mutable std::vector<layer> layers_;
    int palette_;
};
