// The drawing data of a level's tile layers: per-layer vertices and cell grids built once after
// every change of the placed tiles, flat rectangles standing in for solid-colour tiles, the
// marks of tiles hidden behind opaque ones, and the drawing of one layer's visible cells.
#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "foundation/asserts.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"

int level_draw_counter = 0;

namespace {

// The key of a view's tile range; only its changes matter.
int view_tile(int v) {
    // Division rounds toward zero, so without the extra step -31 to 31 would share key 0 and
    // crossing zero would go unnoticed; with it, 5 gives 0 and -5 gives -1.
    return v / 32 - (v < 0 ? 1 : 0);
}

// Two triangles over four vertices in strip order, sharing the edge between the second and third:
// first 12 gives 12, 13, 14 and 13, 14, 15.
void append_quad_indexes(std::vector<unsigned int>& out, int first) {
    const unsigned int v = unsigned(first);
    const unsigned int quad[6] = {v, v + 1, v + 2, v + 1, v + 2, v + 3};
    out.insert(out.end(), quad, quad + 6);
}

// One indexed pass: one call in the layer's texture, or six indices at a time for layers that
// mix textures.
void draw_indexes(const level::layer_blit_info& info, const std::vector<unsigned int>& indexes) {
    if (indexes.empty()) return;
    glVertexPointer(2, GL_SHORT, sizeof(tile_vertex), &info.blit_vertexes[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(tile_vertex), &info.blit_vertexes[0].u);
    if (info.texture_id != -1) {
        glDrawElements(GL_TRIANGLES, GLsizei(indexes.size()), GL_UNSIGNED_INT, indexes.data());
        return;
    }
    // vertex_texture_ids holds one entry per quad and a quad owns four vertices, so a first index
    // of 12 belongs to quad 3.
    for (size_t i = 0; i < indexes.size(); i += 6) {
        graphics::texture::set_current_texture(GLuint(info.vertex_texture_ids[indexes[i] / 4]));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, &indexes[i]);
    }
}

}  // namespace

namespace {

// Sorts by position, stably, tiles of one zorder that come in a few runs already in order (a map
// builds its tiles row by row) by merging the runs, in time linear in the tiles; many runs are
// sorted instead.
void sort_one_layer(std::vector<level_tile>::iterator begin,
                    std::vector<level_tile>::iterator end) {
    const size_t most_runs = 16;
    // Holds boundaries: the start of each run and, once the scan is over, the end of the range.
    // Equal tiles do not split a run, and an empty range gives two equal boundaries and no merge.
    std::vector<std::vector<level_tile>::iterator> runs{begin};
    for (auto it = begin; it != end && runs.size() <= most_runs; ++it) {
        if (it != begin && tile_layer_order(*it, it[-1])) runs.push_back(it);
    }
    if (runs.size() > most_runs) {
        std::stable_sort(begin, end, tile_layer_order);
        return;
    }
    runs.push_back(end);
    // Neighbouring runs merge pairwise until one is left; earlier tiles stay first among equals.
    while (runs.size() > 2) {
        std::vector<std::vector<level_tile>::iterator> merged{runs[0]};
        // Three runs have four boundaries, r0 to r3. The first round merges the runs between r0
        // and r2; an even count of boundaries means one run is without a partner, so its end r3 is
        // carried over to the next round.
        for (size_t i = 0; i + 2 < runs.size(); i += 2) {
            std::inplace_merge(runs[i], runs[i + 1], runs[i + 2], tile_layer_order);
            merged.push_back(runs[i + 2]);
        }
        if (runs.size() % 2 == 0) merged.push_back(runs.back());
        runs.swap(merged);
    }
}

}  // namespace

// Stable: of tiles stacked on one cell of a layer the one placed last stays on top, on every run
// and machine. The tiles are first parted by zorder, keeping their order, then each zorder's are
// put in order of position.
void sort_tiles_in_layer_order(std::vector<level_tile>& tiles) {
    std::vector<int> zorders;
    for (const level_tile& t : tiles) {
        if (zorders.empty() || zorders.back() != t.zorder) zorders.push_back(t.zorder);
    }
    std::sort(zorders.begin(), zorders.end());
    zorders.erase(std::unique(zorders.begin(), zorders.end()), zorders.end());
    // The count of layer i goes into slot i + 1, so the running sum turns counts into first
    // positions: layers of 2, 3 and 1 tiles give 0, 2, 3, 1 and then 0, 2, 5, 6, the last being
    // the end of the whole.
    std::vector<size_t> starts(zorders.size() + 1, 0);
    auto layer_of = [&zorders](int z) {
        return size_t(std::lower_bound(zorders.begin(), zorders.end(), z) - zorders.begin());
    };
    for (const level_tile& t : tiles)
        ++starts[layer_of(t.zorder) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<level_tile> parted(tiles.size());
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (level_tile& t : tiles)
        parted[next[layer_of(t.zorder)]++] = std::move(t);
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        sort_one_layer(parted.begin() + starts[i], parted.begin() + starts[i + 1]);
    tiles.swap(parted);
}

// Rebuilds from tiles_ what draw_layer reads, so it has to run after each change of the tiles. It
// expects tiles_ ascending by zorder, as sort_tiles_in_layer_order leaves them: the joining of
// flat tiles and the covering pass both depend on that order.
void level::prepare_tiles_for_drawing() {
    level_object::set_current_palette(palettes_used_);
    solid_color_rects_.clear();
    blit_cache_.clear();

    const bool segments = segment_width_ != 0 || segment_height_ != 0;
    const auto takes_part = [this](const level_tile& t) {
        return editor_ || (t.x >= boundaries_.x() - 31 && t.x < boundaries_.x2() &&
                           t.y >= boundaries_.y() - 31 && t.y < boundaries_.y2());
    };
    const auto flat = [segments](const level_tile& t) {
        return !segments && t.object->solid_color();
    };

    // A pass of its own, since grid cells are counted from the layer's smallest x and y, which
    // must be settled before the first tile takes a cell.
    for (const level_tile& t : tiles_) {
        if (!takes_part(t) || flat(t)) continue;
        layer_blit_info& info = blit_cache_[t.zorder];
        if (info.xbase == -1) {
            info.texture_id = int(t.object->texture().get_id());
            info.xbase = t.x;
            info.ybase = t.y;
        }
        info.xbase = std::min(info.xbase, t.x);
        info.ybase = std::min(info.ybase, t.y);
    }

    // Flat tiles count here as well, because draw_layer skips the whole layer, rectangles
    // included, once max_tile_y lies above the view.
    for (const level_tile& t : tiles_) {
        const auto entry = blit_cache_.find(t.zorder);
        if (entry != blit_cache_.end()) {
            entry->second.max_tile_y = std::max(entry->second.max_tile_y, t.y);
        }
    }

    for (level_tile& t : tiles_) {
        if (!takes_part(t)) continue;
        if (flat(t)) {
            t.draw_disabled = true;
            const graphics::color& c = *t.object->solid_color();
            // Only the last rectangle can grow: tiles of one colour at x 0, 32 and 64 in a row
            // become a single area 96 wide, while a gap or another colour starts a new one.
            if (!solid_color_rects_.empty()) {
                solid_color_rect& last = solid_color_rects_.back();
                if (last.layer == t.zorder && last.color == c && last.area.y() == t.y &&
                    last.area.x() + last.area.w() == t.x) {
                    last.area =
                        rect(last.area.x(), last.area.y(), last.area.w() + 32, last.area.h());
                    continue;
                }
            }
            solid_color_rect r;
            r.color = c;
            r.area = rect(t.x, t.y, 32, 32);
            r.layer = t.zorder;
            solid_color_rects_.push_back(r);
            continue;
        }
        t.draw_disabled = false;
        layer_blit_info& info = blit_cache_[t.zorder];
        // The four vertices are added first because queue_draw is handed their address; when it
        // returns 0 they are taken back, which keeps four vertices to each entry of
        // vertex_texture_ids.
        info.blit_vertexes.resize(info.blit_vertexes.size() + 4, tile_vertex());
        if (level_object::queue_draw(&info.blit_vertexes[info.blit_vertexes.size() - 4], t) == 0) {
            info.blit_vertexes.resize(info.blit_vertexes.size() - 4);
            continue;
        }
        const int tex = int(t.object->texture().get_id());
        info.vertex_texture_ids.push_back(tex);
        // From here on -1 stands for mixed textures and makes draw_indexes bind one per quad.
        if (tex != info.texture_id) info.texture_id = -1;
        const int xtile = (t.x - info.xbase) / 32;
        const int ytile = (t.y - info.ybase) / 32;
        FATAL_CHECK_GE(xtile, 0);
        FATAL_CHECK_GE(ytile, 0);
        if (int(info.vertex_index.size()) < ytile + 1) info.vertex_index.resize(ytile + 1);
        std::vector<int>& row = info.vertex_index[ytile];
        if (int(row.size()) < xtile + 1) row.resize(xtile + 1, INT_MAX);
        // INT_MAX marks an empty cell and the sign picks the pass: 12 is an opaque quad at vertex
        // 12, -12 a translucent one. Zero has no sign, so the layer's first quad goes to the
        // blended pass either way. A second tile on the same cell replaces the entry of the first.
        const int first = int(info.blit_vertexes.size()) - 4;
        row[xtile] = t.object->opaque() ? first : -first;
    }

    // Joins strips of equal width that touch vertically and are neighbours in the list. The lower
    // one gets zero width for now, so indexes hold during the loop; the erase afterwards keeps the
    // order, and with it each layer's rectangles in one block.
    for (size_t i = 1; i < solid_color_rects_.size(); ++i) {
        solid_color_rect& a = solid_color_rects_[i - 1];
        solid_color_rect& b = solid_color_rects_[i];
        if (a.area.w() > 0 && b.area.w() > 0 && a.area.x() == b.area.x() &&
            a.area.x2() == b.area.x2() && a.area.y() + a.area.h() == b.area.y() &&
            a.layer == b.layer && a.color == b.color) {
            a.area = rect(a.area.x(), a.area.y(), a.area.w(), a.area.h() + b.area.h());
            b.area = rect(0, 0, 0, 0);
        }
    }
    solid_color_rects_.erase(
        std::remove_if(solid_color_rects_.begin(), solid_color_rects_.end(),
                       [](const solid_color_rect& r) { return r.area.w() == 0; }),
        solid_color_rects_.end());

    // Highest layers first: an opaque tile hides what lies under it on layers below.
    std::set<std::pair<int, int>> covered;
    for (int i = int(tiles_.size()) - 1; i >= 0; --i) {
        level_tile& t = tiles_[i];
        const auto map = tile_maps_.find(t.zorder);
        const bool parallax = map != tile_maps_.end() &&
                              (map->second.x_speed() != 100 || map->second.y_speed() != 100);
        // A layer with its own scroll speed shifts against the others, so it can neither hide
        // their tiles nor be hidden by them. The inner loop stops on the layer's first tile and
        // the outer step leaves it.
        if (parallax) {
            while (i > 0 && tiles_[i - 1].zorder == t.zorder)
                --i;
            continue;
        }
        const std::pair<int, int> pos(t.x, t.y);
        // Flat tiles arrive already disabled, so they fall through to the second branch and, when
        // opaque, still cover what lies beneath.
        if (!t.draw_disabled && covered.count(pos)) {
            t.draw_disabled = true;
        } else if (t.object && t.object->opaque()) {
            covered.insert(pos);
        }
    }
}

void level::draw_layer(int layer, int x, int y, int w, int h) const {
    if (editor_ && layer >= 1000 && !show_foreground_) return;

    for (const auto& s : sub_levels_) {
        const sub_level_data& sub = s.second;
        if (!sub.active) continue;
        FATAL_CHECK(sub.lvl, "an active sub-level without a level: " << s.first);
        glPushMatrix();
        glTranslatef(GLfloat(sub.xoffset), GLfloat(sub.yoffset), 0);
        // The view moves into the sub-level's own coordinates. It begins 32 higher and is 32
        // taller, so its bottom edge stays where it was.
        sub.lvl->draw_layer(layer, x - sub.xoffset, y - sub.yoffset - 32, w, h + 32);
        glPopMatrix();
    }

    // A layer the editor fades is blended whole, its opaque tiles too.
    const bool faded = editor_ && (layer == highlight_layer_ || hidden_layers_.count(layer));
    if (editor_) {
        if (layer == highlight_layer_) {
            glColor4f(1, 1, 1, GLfloat((std::sin(level_draw_counter / 5.0) + 1) * 0.35 + 0.3));
        } else if (hidden_layers_.count(layer)) {
            glColor4f(1, 1, 1, 0.3f);
        }
    }

    glPushMatrix();
    graphics::distortion_translation distort;
    const auto map = tile_maps_.find(layer);
    if (map != tile_maps_.end()) {
        // At speed 100 the shift is 0. With x 200 and speed 50 it is -100: the layer is drawn 100
        // to the left and x becomes 300, the layer position that lands on the view's left edge.
        // The culling below uses the shifted values.
        const int tx = x * (map->second.x_speed() - 100) / 100;
        const int ty = y * (map->second.y_speed() - 100) / 100;
        glTranslatef(GLfloat(tx), GLfloat(ty), 0);
        distort.translate(tx, ty);
        x -= tx;
        y -= ty;
    }

    // Each way out from here on must call this, or the pushed matrix and the faded colour would
    // leak into the next drawing.
    const auto finish = [] {
        glPopMatrix();
        glColor4ub(255, 255, 255, 255);
    };

    const auto entry = blit_cache_.find(layer);
    if (entry == blit_cache_.end()) {
        // A layer of flat tiles only has rectangles to draw.
        if (flat_rects_reach(layer, y)) {
            if (!faded) glDisable(GL_BLEND);
            draw_solid_color_rects(layer, x, y, w, h);
            glEnable(GL_BLEND);
        }
        finish();
        return;
    }
    if (entry->second.max_tile_y < y) {
        finish();
        return;
    }
    layer_blit_info& info = entry->second;

    const rect range(view_tile(x), view_tile(y), view_tile(x + w), view_tile(y + h));
    // The index lists are reused while the view's edges stay within the same tiles; outside the
    // editor they are rebuilt when an edge crosses into another one.
    if (editor_ || !(range == info.tile_positions)) {
        info.tile_positions = range;
        info.opaque_indexes.clear();
        info.translucent_indexes.clear();
        const int rows = int(info.vertex_index.size());
        // The ends are exclusive and clamped to the stored grid; rows can differ in length, so the
        // column end is worked out per row. With ybase 0, y 40 and h 100, and enough rows stored,
        // rows 1 to 4 are taken.
        const int row_end = std::min(rows, (y + h - info.ybase) / 32 + 1);
        for (int r = std::max(0, (y - info.ybase) / 32); r < row_end; ++r) {
            const std::vector<int>& row = info.vertex_index[r];
            const int col_end = std::min(int(row.size()), (x + w - info.xbase) / 32 + 1);
            for (int c = std::max(0, (x - info.xbase) / 32); c < col_end; ++c) {
                const int v = row[c];
                if (v == INT_MAX) continue;
                const int index = v > 0 ? v : -v;
                append_quad_indexes(v > 0 ? info.opaque_indexes : info.translucent_indexes, index);
                FATAL_CHECK_INDEX(index, info.blit_vertexes);
                FATAL_CHECK_INDEX(index + 3, info.blit_vertexes);
            }
        }
    }

    if (!faded) glDisable(GL_BLEND);
    draw_solid_color_rects(layer, x, y, w, h);
    if (info.texture_id != -1) graphics::texture::set_current_texture(GLuint(info.texture_id));
    draw_indexes(info, info.opaque_indexes);
    glEnable(GL_BLEND);
    draw_indexes(info, info.translucent_indexes);
    finish();
}

bool level::flat_rects_reach(int layer, int y) const {
    for (const solid_color_rect& r : solid_color_rects_) {
        if (r.layer == layer && r.area.y2() - 32 >= y) return true;
    }
    return false;
}

void level::draw_solid_color_rects(int layer, int x, int y, int w, int h) const {
    // The drawing loop ends at the first rectangle of another layer, so it counts on a layer's
    // rectangles standing together, as prepare_tiles_for_drawing leaves them.
    auto it = std::find_if(solid_color_rects_.begin(), solid_color_rects_.end(),
                           [layer](const solid_color_rect& r) { return r.layer == layer; });
    if (it == solid_color_rects_.end()) return;
    const rect view(x, y, w, h);
    // The editor's fading of the layer stays for its tiles drawn next.
    GLfloat layer_color[4] = {1, 1, 1, 1};
    if (editor_) glGetFloatv(GL_CURRENT_COLOR, layer_color);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (; it != solid_color_rects_.end() && it->layer == layer; ++it) {
        if (!rects_intersect(view, it->area)) continue;
        const rect r = intersection_rect(view, it->area);
        glColor4ub(GLubyte(it->color.r()), GLubyte(it->color.g()), GLubyte(it->color.b()),
                   GLubyte(it->color.a() * layer_color[3]));
        const GLshort v[8] = {GLshort(r.x()), GLshort(r.y()),  GLshort(r.x2()), GLshort(r.y()),
                              GLshort(r.x()), GLshort(r.y2()), GLshort(r.x2()), GLshort(r.y2())};
        glVertexPointer(2, GL_SHORT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4fv(layer_color);
}

void level::add_tile(const level_tile& t) {
    // Inserting before the first tile of the same or a higher zorder keeps tiles_ ascending by
    // zorder without a new sort. Within its layer the tile comes first, whatever its position.
    const auto at = std::find_if(tiles_.begin(), tiles_.end(), [&t](const level_tile& other) {
        return other.zorder >= t.zorder;
    });
    tiles_.insert(at, t);
    add_tile_solid(t);
    layers_.insert(t.zorder);
    prepare_tiles_for_drawing();
}

void level::remove_tiles_at(int x, int y) {
    // Takes tiles of all layers whose box holds the point. Right and bottom edges are exclusive,
    // so a point on the border of two neighbours belongs to one of them.
    tiles_.erase(std::remove_if(tiles_.begin(), tiles_.end(),
                                [x, y](const level_tile& t) {
                                    return t.x <= x && x < t.x + level_object::tile_width() &&
                                           t.y <= y && y < t.y + level_object::tile_height();
                                }),
                 tiles_.end());
    prepare_tiles_for_drawing();
}

int level::tile_variations(int x, int y) const {
    for (const auto& m : tile_maps_) {
        const int v = m.second.get_variations(solid_cell_of(x), solid_cell_of(y));
        if (v > 1) return v;
    }
    return 1;
}
