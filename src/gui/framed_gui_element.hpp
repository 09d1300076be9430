// Framed GUI elements: nine-piece frames (four corners, four edges, an interior) cut from one
// rectangle of an image, drawn around a destination of any size (buttons, windows).
#pragma once

#include <memory>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class framed_gui_element;
typedef std::shared_ptr<const framed_gui_element> const_framed_gui_element_ptr;

class framed_gui_element {
public:
    // Every "framed_gui_element" child of the root, in order; a later id replaces an earlier one.
    // An element whose numbers are out of bounds (max_skin_number) is reported and left out.
    static void init(ksn::const_node_ptr root);
    // An id that is not registered stops the program.
    static const_framed_gui_element_ptr get(const std::string& id);

    explicit framed_gui_element(ksn::const_node_ptr node);

    // The interior over the whole destination, then the edges and the corners over it; upscaled
    // draws corners and edges at twice their size.
    void blit(int x, int y, int w, int h, bool upscaled = false) const;
    // One piece of the image stretched into a screen rectangle.
    void blit_subsection(const rect& piece, int x, int y, int w, int h) const;

    const rect& area() const { return area_; }
    int corner_height() const { return corner_height_; }

private:
    rect area_;
    int corner_height_;
    graphics::texture texture_;
    rect top_right_corner_, top_left_corner_, bottom_right_corner_, bottom_left_corner_;
    rect top_border_, bottom_border_, left_border_, right_border_;
    rect interior_;
};
