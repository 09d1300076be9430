/*
 * Builds a map's tiles once, measures how far right and down they reach, and on each draw scales
 * them all by one factor to fit the widget.
 */
#include "editor/preview_tileset_widget.hpp"

#include <GL/glew.h>

#include <algorithm>

#include "graphics/raster.hpp"
#include "tiles/tile_map.hpp"

namespace gui {

preview_tileset_widget::preview_tileset_widget(const tile_map& tiles) : width_(0), height_(0) {
    tiles.build_tiles(&tiles_);
    // Tiles keep the map's own coordinates, so a map that does not start at 0 keeps its margin.
    for (const level_tile& t : tiles_) {
        width_ = std::max(width_, t.x + level_object::tile_width());
        height_ = std::max(height_, t.y + level_object::tile_height());
    }
    set_dim(width_, height_);
}

preview_tileset_widget::~preview_tileset_widget() = default;

void preview_tileset_widget::handle_draw() const {
    // Without tiles both sizes are 0 and would be divided by below.
    if (width_ == 0 || height_ == 0) return;
    // The smaller ratio keeps the proportions: 320 x 160 in a 160 x 160 widget gives 0.5.
    const float scale = std::min(float(height()) / float(height_), float(width()) / float(width_));
    glPushMatrix();
    glTranslatef(GLfloat(x()), GLfloat(y()), 0);
    glScalef(scale, scale, 1);
    for (const level_tile& t : tiles_) {
        graphics::blit_queue queue;
        level_object::queue_draw_from_tilesheet(queue, t);
        queue.do_blit();
    }
    glPopMatrix();
}

}  // namespace gui
