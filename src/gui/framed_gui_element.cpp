/*
 * Cuts one rectangle of an image into nine pieces and draws them as a frame of any size. init
 * builds the elements from the skin's nodes and files them by id in a shared map, so it has to run
 * before get can find one. The constructor works out the pieces once, in image pixels; blit then
 * chooses a screen rectangle for each and leaves the drawing to blit_subsection.
 */
#include "gui/framed_gui_element.hpp"

#include <cstdlib>
#include <map>

#include "foundation/asserts.hpp"
#include "graphics/raster.hpp"
#include "gui/gui_section.hpp"

namespace {

// Filled at start-up on the main thread and only read afterwards.
std::map<std::string, const_framed_gui_element_ptr>& elements() {
    static std::map<std::string, const_framed_gui_element_ptr> map;
    return map;
}

}  // namespace

void framed_gui_element::init(ksn::const_node_ptr root) {
    for (auto i = root->begin_child("framed_gui_element");
         i != root->end_child("framed_gui_element"); ++i) {
        // An element left out here is missing from the map, so a later get of its id stops the
        // program.
        if (!skin_numbers_bounded(*i->second, "FRAMED GUI ELEMENT", {"rect", "corner_height"}))
            continue;
        elements()[(*i->second)["id"].str()] =
            std::make_shared<const framed_gui_element>(i->second);
    }
}

const_framed_gui_element_ptr framed_gui_element::get(const std::string& id) {
    const auto i = elements().find(id);
    if (i == elements().end()) {
        FATAL_ERROR(
            "false in static const_framed_gui_element_ptr framed_gui_element::get(const "
            "std::string&): no framed GUI element '"
            << id << "'");
    }
    return i->second;
}

framed_gui_element::framed_gui_element(ksn::const_node_ptr node)
    : area_((*node)["rect"].str()),
      corner_height_(int(std::strtol((*node)["corner_height"].str().c_str(), nullptr, 10))),
      texture_(graphics::texture::get((*node)["image"].str())) {
    // With an area 30 wide and a corner of 8, the top border starts 8 in and is 30 - 16 = 14 wide.
    // A corner above half of a side would make the pieces between negative in size.
    const rect& a = area_;
    const int c = corner_height_;
    top_right_corner_ = rect(a.x2() - c, a.y(), c, c);
    top_left_corner_ = rect(a.x(), a.y(), c, c);
    bottom_right_corner_ = rect(a.x2() - c, a.y2() - c, c, c);
    bottom_left_corner_ = rect(a.x(), a.y2() - c, c, c);
    top_border_ = rect(a.x() + c, a.y(), a.w() - 2 * c, c);
    bottom_border_ = rect(a.x() + c, a.y2() - c, a.w() - 2 * c, c);
    left_border_ = rect(a.x(), a.y() + c, c, a.h() - 2 * c);
    right_border_ = rect(a.x2() - c, a.y() + c, c, a.h() - 2 * c);
    interior_ = rect(a.x() + c, a.y() + c, a.w() - 2 * c, a.h() - 2 * c);
}

// The edges run the full length of their sides, so the corners must come last to cover their ends.
// With w = 100, 8-pixel corners and upscaled set, the right border starts at x + 84 and is 16
// wide.
void framed_gui_element::blit(int x, int y, int w, int h, bool upscaled) const {
    const int g = upscaled ? 2 : 1;
    blit_subsection(interior_, x, y, w, h);
    blit_subsection(top_border_, x, y, w, g * top_border_.h());
    blit_subsection(bottom_border_, x, y + h - g * bottom_border_.h(), w, g * bottom_border_.h());
    blit_subsection(left_border_, x, y, g * left_border_.w(), h);
    blit_subsection(right_border_, x + w - g * right_border_.w(), y, g * right_border_.w(), h);
    blit_subsection(top_left_corner_, x, y, g * top_left_corner_.w(), g * top_left_corner_.h());
    blit_subsection(top_right_corner_, x + w - g * top_right_corner_.w(), y,
                    g * top_right_corner_.w(), g * top_right_corner_.h());
    blit_subsection(bottom_left_corner_, x, y + h - g * bottom_left_corner_.h(),
                    g * bottom_left_corner_.w(), g * bottom_left_corner_.h());
    blit_subsection(bottom_right_corner_, x + w - g * bottom_right_corner_.w(),
                    y + h - g * bottom_right_corner_.h(), g * bottom_right_corner_.w(),
                    g * bottom_right_corner_.h());
}

void framed_gui_element::blit_subsection(const rect& piece, int x, int y, int w, int h) const {
    // Texture coordinates are fractions of the image: pixel 32 of 256 gives 0.125. The sizes are
    // floats because integer division would cut such fractions to 0.
    const float tw = float(texture_.width()), th = float(texture_.height());
    graphics::blit_texture(texture_, x, y, w, h, 0, piece.x() / tw, piece.y() / th, piece.x2() / tw,
                           piece.y2() / th);
}
