// The water of a level: rectangular areas with a colour and an optional object value, drawn as
// tinted bodies with a highlighted surface, surface waves, and the current formulas that push
// objects under water.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <utility>
#include <vector>

#include "formula/formula_fwd.hpp"
#include "formula/variant.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/raster_distortion.hpp"

class level;
class level_entity;

class water {
public:
    struct wave {
        // Level pixels along the area's top edge.
        double xpos;
        double xvelocity;
        // The wave dies at 0.5 or below.
        double height;
        // The wave dies at 0 or below.
        double length;
        // Kept with the wave; nothing reads it.
        double delta_height;
        double delta_length;
        // The x range the wave bounces in.
        int left, right;
    };

    struct area {
        area(const rect& r, const unsigned char c[4], const variant& obj);

        rect rect_;
        boost::intrusive_ptr<graphics::water_distortion> distortion;
        std::vector<wave> waves;
        // (start, end) x ranges of the top edge that are open, left to right.
        std::vector<std::pair<int, int>> surface_segments;
        // Found once, at the first process after the area was added.
        bool surface_computed = false;
        unsigned char color[4];
        variant obj;
    };

    water();
    // A "water" node: "zorder", "current_x_formula", "current_y_formula" and "area" children.
    explicit water(ksn::const_node_ptr node);

    ksn::node_ptr write() const;
    int zorder() const { return zorder_; }
    const std::vector<area>& areas() const { return areas_; }

    void add_area(const rect& r, const unsigned char color[4], const variant& obj);
    // Every area of that rectangle.
    void delete_area(const rect& r);
    void add_wave(const point& p, double xvelocity, double height, double length,
                  double delta_height, double delta_length);
    // Whether the point 20 pixels above the middle of r's bottom edge is in an area; the outputs
    // (may be null) get the first such area's rect and object.
    bool is_underwater(const rect& r, rect* area_rect = nullptr, variant* obj = nullptr) const;
    // Adds the current formulas' values, run against e, to the velocity.
    void get_current(const level_entity& e, int* velocity_x, int* velocity_y) const;
    // One level cycle: surfaces, distortions and waves.
    void process(const level& lvl);
    void begin_drawing();
    // Draws every area, whatever the view; true when there was an area to draw.
    bool draw(int x, int y, int w, int h);

private:
    std::vector<area> areas_;
    int zorder_;
    game_logic::const_formula_ptr current_x_formula_, current_y_formula_;
};
