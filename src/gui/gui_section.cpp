/*
 * Builds a program-wide table of named image rectangles from configuration nodes and draws them
 * stretched. init must run before get or find can return a section; it checks the numbers and the
 * rect first and only then constructs, so blit can rely on bounded numbers and a nonzero width for
 * the sections in the table. Lookups hand out shared pointers to const sections, which stay valid
 * even if a later entry takes over the id.
 */
#include "gui/gui_section.hpp"

#include <cstdlib>
#include <map>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/raster.hpp"

namespace {

// Filled at start-up on the main thread and only read afterwards.
std::map<std::string, const_gui_section_ptr>& sections() {
    // Built on first use, so it is ready whichever caller asks first.
    static std::map<std::string, const_gui_section_ptr> map;
    return map;
}

void report_place(const ksn::value& v) {
    if (v.filename()) diagnostics::out() << " IN " << *v.filename() << ":" << v.line();
}

}  // namespace

// Reads comma-separated decimal integers from each key and stops at the first text that is not
// one: "5,20000" fails at 20000, and an empty value passes. strtol clamps what does not fit a
// long, so huge numbers still fail the bound.
bool skin_numbers_bounded(const ksn::node& n, const char* kind,
                          std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const ksn::value& v = n[key];
        // The numbers as the skin's readers take them, but wide enough to see those beyond int.
        const char* s = v.str().c_str();
        for (;;) {
            char* end = nullptr;
            const long number = std::strtol(s, &end, 10);
            if (end == s) break;
            if (number < -max_skin_number || number > max_skin_number) {
                diagnostics::out() << "ERROR: " << kind << " '" << n["id"].str() << "'";
                report_place(v);
                diagnostics::out() << " HAS THE NUMBER " << number << " IN \"" << key
                                   << "\", BEYOND " << max_skin_number
                                   << " EITHER WAY; IT IS LEFT OUT\n";
                return false;
            }
            s = end;
            if (*s != ',') break;
            ++s;
        }
    }
    return true;
}

void gui_section::init(ksn::const_node_ptr root) {
    for (auto i = root->begin_child("section"); i != root->end_child("section"); ++i) {
        const ksn::node& n = *i->second;
        const std::string& id = n["id"].str();
        if (!skin_numbers_bounded(n, "GUI SECTION", {"rect", "frame_info"})) continue;
        const rect area(n["rect"].str());
        // Drawing scales by the width, and a section that shows nothing is a broken entry.
        if (area.w() <= 0 || area.h() <= 0) {
            const ksn::value& r = n["rect"];
            diagnostics::out() << "ERROR: GUI SECTION '" << id << "'";
            report_place(r);
            diagnostics::out() << " HAS A RECT OF ZERO WIDTH OR HEIGHT ('" << r.str()
                               << "'); THE SECTION IS LEFT OUT\n";
            continue;
        }
        sections()[id] = std::make_shared<const gui_section>(i->second);
    }
}

const_gui_section_ptr gui_section::find(const std::string& id) {
    const auto i = sections().find(id);
    return i == sections().end() ? nullptr : i->second;
}

const_gui_section_ptr gui_section::get(const std::string& id) {
    const auto i = sections().find(id);
    if (i == sections().end()) {
        FATAL_ERROR(
            "false in static const_gui_section_ptr gui_section::get(const std::string&): "
            "no GUI section '"
            << id << "'");
    }
    return i->second;
}

gui_section::gui_section(ksn::const_node_ptr node)
    : texture_(graphics::texture::get((*node)["image"].str())),
      area_((*node)["rect"].str()),
      draw_area_(area_),
      x_adjust_(0),
      y_adjust_(0),
      x2_adjust_(0),
      y2_adjust_(0) {
    if (!node->has_attr("frame_info")) return;
    int buf[8];
    int count = 8;
    util::split_into_ints((*node)["frame_info"].str().c_str(), buf, count);
    // Without exactly eight numbers the section keeps its plain rect and zero adjustments.
    if (count != 8) return;
    x_adjust_ = buf[0];
    y_adjust_ = buf[1];
    x2_adjust_ = buf[2];
    y2_adjust_ = buf[3];
    draw_area_ = rect(buf[4], buf[5], buf[6], buf[7]);
}

// The adjustments grow with an integer scale taken from the width alone: area width 16 and w 40
// give 2, and a w of 10 gives 0. With w -32, x_adjust_ 1 and x2_adjust_ 3, left is 6 and right is
// 2, so the picture is placed at x + 6 with width -24.
void gui_section::blit(int x, int y, int w, int h) const {
    // A negative size mirrors the picture in place, so the cut edges of a compiled section swap
    // sides there.
    const int scale = std::abs(w / area_.w());
    const int left = scale * (w < 0 ? x2_adjust_ : x_adjust_);
    const int right = scale * (w < 0 ? x_adjust_ : x2_adjust_);
    const int top = scale * (h < 0 ? y2_adjust_ : y_adjust_);
    const int bottom = scale * (h < 0 ? y_adjust_ : y2_adjust_);
    const float tw = float(texture_.width()), th = float(texture_.height());
    // The texture corners move in by a tenth of a pixel so that sampling stays off the
    // neighbouring pixels.
    graphics::blit_texture(texture_, x + left, y + top, w < 0 ? w + left + right : w - left - right,
                           h < 0 ? h + top + bottom : h - top - bottom, 0,
                           (draw_area_.x() + 0.1f) / tw, (draw_area_.y() + 0.1f) / th,
                           (draw_area_.x2() - 0.1f) / tw, (draw_area_.y2() - 0.1f) / th);
}
