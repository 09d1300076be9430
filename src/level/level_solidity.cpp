// The solid and standable grids of a level: filling them from tiles and rectangles, and the
// pixel, rectangle and point-list queries.
#include <algorithm>
#include <set>

#include "level/level.hpp"

namespace {

void merge_damage(level_solid_grid::cell& c, int damage) {
    if (c.damage < 0 || damage < c.damage) c.damage = damage;
}

// The part of one cell that a rectangle covers, in-cell pixels, both ends included.
struct cell_part {
    int px1, py1, px2, py2;
};

// Calls f(cx, cy, part) for every cell holding a pixel of r, row by row, until it returns false.
template <typename F>
void for_each_cell_part(const rect& r, F f) {
    if (r.x2() <= r.x() || r.y2() <= r.y()) return;
    const int cx1 = solid_cell_of(r.x()), cx2 = solid_cell_of(r.x2() - 1);
    const int cy1 = solid_cell_of(r.y()), cy2 = solid_cell_of(r.y2() - 1);
    for (int cy = cy1; cy <= cy2; ++cy) {
        for (int cx = cx1; cx <= cx2; ++cx) {
            const cell_part part{cx == cx1 ? solid_pixel_in_cell(r.x()) : 0,
                                 cy == cy1 ? solid_pixel_in_cell(r.y()) : 0,
                                 cx == cx2 ? solid_pixel_in_cell(r.x2() - 1) : 31,
                                 cy == cy2 ? solid_pixel_in_cell(r.y2() - 1) : 31};
            if (!f(cx, cy, part)) return;
        }
    }
}

// The first solid pixel of the part, row by row, in rows up to last_row: false when none.
bool first_in_cell(const level_solid_grid::cell& c, const cell_part& part, int last_row, int* row,
                   int* column) {
    for (int py = part.py1; py <= last_row; ++py) {
        for (int px = part.px1; px <= part.px2; ++px) {
            if (c.all_solid || c.bits.test(px + 32 * py)) {
                *row = py;
                *column = px;
                return true;
            }
        }
    }
    return false;
}

// The cell of the first pixel of r, row by row, that grid a or else grid b (may be null) holds
// solid; null when there is none. Only the cells the grids hold are read, so a large rectangle
// over open space costs a look-up per cell, not a test per pixel.
const level_solid_grid::cell* first_solid_pixel(const rect& r, const level_solid_grid& a,
                                                const level_solid_grid* b) {
    const level_solid_grid::cell* found = nullptr;
    int found_cy = 0, found_cx = 0, found_row = 0, found_column = 0;
    for_each_cell_part(r, [&](int cx, int cy, const cell_part& part) {
        // Cells come row by row: a hit in an earlier row of cells is first.
        if (found && cy != found_cy) return false;
        for (const level_solid_grid* grid : {&a, b}) {
            const level_solid_grid::cell* c = grid ? grid->find(cx, cy) : nullptr;
            // A later cell of the row comes first only in an earlier pixel row.
            const int last_row = found ? found_row - (cx != found_cx) : part.py2;
            int row, column;
            if (!c || !first_in_cell(*c, part, std::min(last_row, part.py2), &row, &column)) {
                continue;
            }
            if (found && cx == found_cx && row == found_row && column >= found_column) continue;
            found = c;
            found_cy = cy;
            found_cx = cx;
            found_row = row;
            found_column = column;
        }
        return true;
    });
    return found;
}

bool surface_of(const level_solid_grid::cell* c, int* friction, int* traction, int* damage) {
    if (!c) return false;
    if (friction) *friction = c->friction;
    if (traction) *traction = c->traction;
    if (damage) *damage = c->damage;
    return true;
}

}  // namespace

void level::set_solid_pixel(level_solid_grid& grid, int x, int y, int friction, int traction,
                            int damage, bool set) {
    level_solid_grid::cell& c = *grid.insert_or_find(solid_cell_of(x), solid_cell_of(y));
    merge_damage(c, damage);
    const int bit = solid_pixel_in_cell(x) + 32 * solid_pixel_in_cell(y);
    if (set) {
        c.friction = friction;
        c.traction = traction;
        c.bits.set(bit);
        return;
    }
    if (c.all_solid) {
        c.all_solid = false;
        c.bits.set();
    }
    c.bits.reset(bit);
}

void level::add_solid(int x, int y, int friction, int traction, int damage) {
    set_solid_pixel(solid_, x, y, friction, traction, damage, true);
}

void level::add_standable(int x, int y, int friction, int traction, int damage) {
    set_solid_pixel(standable_, x, y, friction, traction, damage, true);
}

void level::add_solid_rect(int x1, int y1, int x2, int y2, int friction, int traction, int damage) {
    if (x1 % 32 != 0 || y1 % 32 != 0 || x2 % 32 != 0 || y2 % 32 != 0) {
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x)
                add_solid(x, y, friction, traction, damage);
        }
        return;
    }
    for (int y = y1; y < y2; y += 32) {
        for (int x = x1; x < x2; x += 32) {
            level_solid_grid::cell& c = *solid_.insert_or_find(solid_cell_of(x), solid_cell_of(y));
            c.friction = friction;
            c.traction = traction;
            c.all_solid = true;
            merge_damage(c, damage);
        }
    }
}

void level::set_solid_area(const rect& r, bool solid) {
    for_each_cell_part(r, [&](int cx, int cy, const cell_part& part) {
        level_solid_grid::cell* c = solid ? solid_.insert_or_find(cx, cy) : solid_.find(cx, cy);
        // Clearing a cell the grid does not hold changes nothing.
        if (!c) return true;
        merge_damage(*c, 0);
        if (solid) {
            c->friction = 0;
            c->traction = 0;
        } else if (c->all_solid) {
            c->all_solid = false;
            c->bits.set();
        }
        for (int py = part.py1; py <= part.py2; ++py) {
            for (int px = part.px1; px <= part.px2; ++px)
                c->bits.set(px + 32 * py, solid);
        }
        return true;
    });
}

bool level::standable(int x, int y, int* friction, int* traction, int* damage) const {
    return test_solid_pixel(solid_, x, y, friction, traction, damage) ||
           test_solid_pixel(standable_, x, y, friction, traction, damage);
}

bool level::solid_in_rect(const rect& r, int* friction, int* traction, int* damage) const {
    return surface_of(first_solid_pixel(r, solid_, nullptr), friction, traction, damage);
}

bool level::standable_in_rect(const rect& r, int* friction, int* traction, int* damage) const {
    return surface_of(first_solid_pixel(r, solid_, &standable_), friction, traction, damage);
}

bool level::may_be_solid_in_rect(const rect& r) const {
    // The last cell is the one holding the pixel before the far edge.
    const int cx1 = solid_cell_of(r.x()), cx2 = solid_cell_of(r.x() + r.w() + 31) - 1;
    const int cy1 = solid_cell_of(r.y()), cy2 = solid_cell_of(r.y() + r.h() + 31) - 1;
    for (int cy = cy1; cy <= cy2; ++cy) {
        for (int cx = cx1; cx <= cx2; ++cx) {
            if (solid_.find(cx, cy)) return true;
        }
    }
    return false;
}

bool level::solid_at_points(const level_entity& e, const std::vector<point>& points, int* friction,
                            int* traction, int* damage) const {
    if (points.empty()) return false;
    const bool right = e.face_right();
    const int ex = e.x(), ey = e.y();
    const int width = right ? 0 : e.current_frame().width();
    const auto level_x = [&](const point& p) { return right ? ex + p.x : ex + width - 1 - p.x; };

    // The cell is looked up again only when a point leaves the cell of the previous one.
    int px = level_x(points[0]), py = ey + points[0].y;
    const level_solid_grid::cell* c = solid_.find(solid_cell_of(px), solid_cell_of(py));
    int in_x = solid_pixel_in_cell(px), in_y = solid_pixel_in_cell(py);
    for (std::size_t i = 0;; ++i) {
        if (c && (c->all_solid || c->bits.test(in_x + 32 * in_y))) {
            if (friction) *friction = c->friction;
            if (traction) *traction = c->traction;
            if (damage) *damage = c->damage;
            return true;
        }
        if (i + 1 == points.size()) return false;
        const int step_x = right ? points[i + 1].x - points[i].x : points[i].x - points[i + 1].x;
        in_x += step_x;
        in_y += points[i + 1].y - points[i].y;
        px += step_x;
        py += points[i + 1].y - points[i].y;
        if (in_x < 0 || in_x > 31 || in_y < 0 || in_y > 31) {
            c = solid_.find(solid_cell_of(px), solid_cell_of(py));
            in_x = solid_pixel_in_cell(px);
            in_y = solid_pixel_in_cell(py);
        }
    }
}

void level::add_tile_solid(const level_tile& t) {
    if (t.zorder >= 1000 || !t.object) return;
    const level_object& obj = *t.object;
    widest_tile_ = std::max(widest_tile_, level_object::tile_width());
    highest_tile_ = std::max(highest_tile_, level_object::tile_height());
    if (obj.all_solid()) {
        add_solid_rect(t.x, t.y, t.x + 32, t.y + 32, obj.friction(), obj.traction(), obj.damage());
        return;
    }
    if (obj.solid().empty()) return;
    level_solid_grid& grid = obj.passthrough() ? standable_ : solid_;
    for (int ty = 0; ty < 32; ++ty) {
        for (int tx = 0; tx < 32; ++tx) {
            const int sx = t.face_right ? tx : 31 - tx;
            if (obj.is_solid(sx, ty)) {
                set_solid_pixel(grid, t.x + tx, t.y + ty, obj.friction(), obj.traction(),
                                obj.damage(), true);
            }
        }
    }
}

void level::rebuild_merged_solidity() {
    // Assignment copies the cells: the level's own tiles and rectangles stay solid under the
    // sub-levels.
    solid_ = solid_base_;
    standable_ = standable_base_;
    for (const auto& entry : sub_levels_) {
        const sub_level_data& sub = entry.second;
        if (!sub.active) continue;
        solid_.merge(sub.lvl->solid_, sub.xoffset / 32, sub.yoffset / 32);
        standable_.merge(sub.lvl->standable_, sub.xoffset / 32, sub.yoffset / 32);
    }
}

std::vector<point> level::get_solid_contiguous_region(int x, int y) const {
    const auto filled = [this](int cx, int cy) {
        const level_solid_grid::cell* c = solid_.find(cx, cy);
        return c && (c->all_solid || c->bits.any());
    };
    std::vector<point> out;
    const point start(solid_cell_of(x), solid_cell_of(y));
    if (!filled(start.x, start.y)) return out;

    std::set<point> region{start};
    // Each pass looks around only the cells the previous pass added.
    std::vector<point> frontier{start};
    while (!frontier.empty()) {
        std::vector<point> added;
        for (const point& p : frontier) {
            const point around[] = {point(p.x - 1, p.y), point(p.x + 1, p.y), point(p.x, p.y - 1),
                                    point(p.x, p.y + 1)};
            for (const point& n : around) {
                if (!region.count(n) && filled(n.x, n.y)) {
                    region.insert(n);
                    added.push_back(n);
                }
            }
        }
        frontier.swap(added);
    }
    return std::vector<point>(region.begin(), region.end());
}

const level_tile* level::tile_at(int x, int y) const {
    for (const level_tile& t : tiles_) {
        if (t.x <= x && x < t.x + 32 && t.y <= y && y < t.y + 32) return &t;
    }
    return nullptr;
}
