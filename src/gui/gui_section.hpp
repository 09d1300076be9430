// GUI sections: named rectangles of images from the GUI configuration, drawn stretched into any
// destination at an integer scale (arrows, scrollbar and slider pieces, checkbox marks, icons).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class gui_section;
typedef std::shared_ptr<const gui_section> const_gui_section_ptr;

// Every number the GUI skin gives (corners, sizes and adjustments, in image pixels) lies within
// this either way, so that no arithmetic on them overflows.
const long max_skin_number = 16384;

// Whether every number of those keys of the skin element lies within max_skin_number; the first
// that does not is reported, naming the element (kind "GUI SECTION", say) and its place, as left
// out.
bool skin_numbers_bounded(const ksn::node& n, const char* kind,
                          std::initializer_list<const char*> keys);

class gui_section {
public:
    // Every "section" child of the configuration's root, in order; a later id replaces an
    // earlier one. A section whose rect has no width or height, or whose numbers are out of
    // bounds, is reported and left out.
    static void init(ksn::const_node_ptr root);
    // An id that is not registered stops the program.
    static const_gui_section_ptr get(const std::string& id);
    // Null when no section has the id.
    static const_gui_section_ptr find(const std::string& id);

    explicit gui_section(ksn::const_node_ptr node);

    // The section's rectangle in its image: its natural size.
    const rect& area() const { return area_; }
    // Scaled by w / area width (integer; a negative width or height mirrors it in place), the
    // packed pixels of a compiled section placed by their adjustments.
    void blit(int x, int y, int w, int h) const;

private:
    graphics::texture texture_;
    rect area_;
    // Where the pixels lie in the texture: the area, or the packed place of a compiled section.
    rect draw_area_;
    int x_adjust_, y_adjust_, x2_adjust_, y2_adjust_;
};
