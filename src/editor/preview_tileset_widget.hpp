// A tileset's preview map drawn straight from the tile sheets, scaled to fit the widget.
#pragma once

#include <vector>

#include "gui/widget.hpp"
#include "tiles/level_object.hpp"

class tile_map;

namespace gui {

class preview_tileset_widget : public widget {
public:
    // Builds the whole map's tiles once; the widget takes the size they cover.
    explicit preview_tileset_widget(const tile_map& tiles);
    ~preview_tileset_widget() override;

    void handle_draw() const override;

    // Pixels from the origin to the far edge of the last tile; 0 without tiles.
    int preview_width() const { return width_; }
    int preview_height() const { return height_; }

private:
    std::vector<level_tile> tiles_;
    int width_, height_;
};

}  // namespace gui
