// The level's tile layers: editing the tile maps, reading compiled tile runs, and rebuilding the
// placed tiles fully, inside a rectangle, or for chosen layers on the one worker thread.
#include <SDL.h>

#include <algorithm>
#include <memory>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/threading.hpp"
#include "level/level.hpp"

namespace {

// The cells of a rectangle, column by column.
template <typename F>
void for_each_cell(int x1, int y1, int x2, int y2, F f) {
    // The corners may come in either order, and the far corner's cell is visited too: from 0 to 64
    // the columns are 0, 32 and 64. Writing and reading share this order, so a list read from a
    // rectangle can be written back cell for cell.
    const int xend = round_to_tile(std::max(x1, x2) + 32);
    const int yend = round_to_tile(std::max(y1, y2) + 32);
    for (int x = round_to_tile(std::min(x1, x2)); x < xend; x += 32) {
        for (int y = round_to_tile(std::min(y1, y2)); y < yend; y += 32)
            f(x, y);
    }
}

// Tests the tile's origin alone, with the right and bottom edges left out, so a tile that starts
// left of the rectangle and reaches into it counts as outside.
bool inside(const rect& r, const level_tile& t) {
    return t.x >= r.x() && t.x < r.x2() && t.y >= r.y() && t.y < r.y2();
}

// The one background rebuild of the program. Every member but done belongs to the main thread;
// the worker reads layers and writes results only while running is set, and the main thread
// reads the results only after it has seen done under the mutex and joined the worker.
struct background_rebuild {
    // Layers asked for but not yet handed to a worker, sorted and without duplicates. Empty stands
    // for all layers once a rebuild starts.
    std::vector<int> pending_layers;
    // The layers of the current rebuild; empty means all. They must stay sorted, because the merge
    // looks them up by binary search.
    std::vector<int> layers;
    std::vector<level_tile> results;
    bool running = false;
    // Set when a request comes in while running is set; the merge then starts another rebuild.
    bool again = false;
    // Guarded by mutex; taken by the worker and the main thread.
    bool done = false;
    threading::mutex mutex;
    // The level that started the rebuild. It is compared but not dereferenced, so it may outlive
    // the level it points to.
    const level* owner = nullptr;
    // Destroyed before the lists it writes, so that it is joined at exit.
    std::unique_ptr<threading::thread> thread;
};

background_rebuild& rebuild_state() {
    static background_rebuild state;
    return state;
}

// Works on the map handed over at the start and not on the level, which may change or go away
// meanwhile. A requested layer without a tile map adds nothing, so merging just removes its old
// tiles.
void build_tiles_worker(const std::shared_ptr<std::map<int, tile_map>>& maps) {
    background_rebuild& s = rebuild_state();
    s.results.clear();
    if (s.layers.empty()) {
        for (const auto& m : *maps)
            m.second.build_tiles(&s.results);
    } else {
        for (int layer : s.layers) {
            auto m = maps->find(layer);
            if (m != maps->end()) m->second.build_tiles(&s.results);
        }
    }
    // Must come last: once done is seen, the main thread joins the worker and takes the results as
    // complete.
    threading::lock l(s.mutex);
    s.done = true;
}

}  // namespace

// Among tiles of one zorder, rows come before columns: a tile at (96, 0) precedes one at (0, 32).
bool tile_layer_order(const level_tile& a, const level_tile& b) {
    if (a.zorder != b.zorder) return a.zorder < b.zorder;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
}

// Hands out the names column by column and repeats the last one when they run out. Names a, b, c
// over two columns and two rows give a, b in the first column and c, c in the second. The placed
// tiles stay as they are until a rebuild. True when at least one cell reported a change.
bool level::add_tile_rect_vector(int zorder, int x1, int y1, int x2, int y2,
                                 const std::vector<std::string>& tiles) {
    if (tiles.empty()) return false;
    tile_map& m = tile_maps_[zorder];
    m.set_zorder(zorder);
    size_t i = 0;
    bool changed = false;
    for_each_cell(x1, y1, x2, y2, [&](int x, int y) {
        // set_tile stands before the || so that it still runs for the remaining cells after the
        // first change.
        changed = m.set_tile(x, y, tiles[i]) || changed;
        if (i + 1 < tiles.size()) ++i;
    });
    return changed;
}

void level::add_tile_rect(int zorder, int x1, int y1, int x2, int y2, const std::string& tile) {
    add_tile_rect_vector(zorder, x1, y1, x2, y2, std::vector<std::string>(1, tile));
}

void level::clear_tile_rect(int x1, int y1, int x2, int y2) {
    // One empty name, repeated over the whole rectangle; a list without elements would make
    // add_tile_rect_vector return at once.
    const std::vector<std::string> empty(1, std::string());
    for (int z : layers_) {
        if (!hidden_layers_.count(z)) add_tile_rect_vector(z, x1, y1, x2, y2, empty);
    }
}

void level::set_tile_layer_speed(int zorder, int x_speed, int y_speed) {
    tile_map& m = tile_maps_[zorder];
    m.set_speed(x_speed, y_speed);
    m.set_zorder(zorder);
}

// Appends to out. A layer without a tile map yields a single empty name whatever the rectangle's
// size, so callers can't count on one entry per cell.
void level::get_tile_rect(int zorder, int x1, int y1, int x2, int y2,
                          std::vector<std::string>* out) const {
    auto m = tile_maps_.find(zorder);
    if (m == tile_maps_.end()) {
        out->push_back(std::string());
        return;
    }
    for_each_cell(x1, y1, x2, y2,
                  [&](int x, int y) { out->push_back(m->second.get_tile_from_pixel_pos(x, y)); });
}

void level::get_all_tile_rect(int x1, int y1, int x2, int y2,
                              std::map<int, std::vector<std::string>>* out) const {
    for (int z : layers_) {
        if (hidden_layers_.count(z)) continue;
        std::vector<std::string> ids;
        get_tile_rect(z, x1, y1, x2, y2, &ids);
        if (std::any_of(ids.begin(), ids.end(), [](const std::string& s) { return !s.empty(); }))
            (*out)[z] = ids;
    }
}

void level::hide_tile_layer(int layer, bool hidden) {
    if (hidden) {
        hidden_layers_.insert(layer);
    } else {
        hidden_layers_.erase(layer);
    }
}

// Adds to all but replaces the contents of hidden; either may be null. The layers come from the
// placed tiles, so one whose map built no tile is missing.
void level::get_tile_layers(std::set<int>* all, std::set<int>* hidden) const {
    if (all) {
        for (const level_tile& t : tiles_)
            all->insert(t.zorder);
    }
    if (hidden) *hidden = hidden_layers_;
}

// Fills tiles_ in place from out, which moves on for the next run; the caller must have sized
// tiles_ beforehand. A comma steps one column right, a newline returns to x0 one row down, and a
// bar moves nothing. From (0, 0), "abc,~def\nghi" puts abc at (0, 0), def at (32, 0) with
// face_right set, and ghi at (0, 32).
void level::read_compiled_tiles(ksn::const_node_ptr node, std::vector<level_tile>::iterator& out) {
    const int x0 = int(std::strtol(node->attr("x").str().c_str(), nullptr, 10));
    int y = int(std::strtol(node->attr("y").str().c_str(), nullptr, 10));
    const int zorder = int(std::strtol(node->attr("zorder").str().c_str(), nullptr, 10));
    int x = x0;
    const std::string& text = node->attr("tiles").str();
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '|') {
            ++i;
        } else if (c == ',') {
            x += 32;
            ++i;
        } else if (c == '\n') {
            x = x0;
            y += 32;
            ++i;
        } else {
            FATAL_CHECK(out != tiles_.end(), "NOT ENOUGH COMPILED TILES REPORTED");
            out->x = x;
            out->y = y;
            out->zorder = zorder;
            out->face_right = false;
            out->draw_disabled = false;
            if (c == '~') {
                out->face_right = true;
                ++i;
            }
            // The code is passed on as a bare pointer into the text, so three characters must
            // remain. After a final ~ the index equals the size and the difference is 0, not a
            // wrapped value.
            FATAL_CHECK(text.size() - i >= 3, "ILLEGAL TILE FOUND");
            out->object = level_object::get_compiled(text.c_str() + i);
            ++out;
            i += 3;
        }
    }
}

void level::record_zorders() {
    for (level_tile& t : tiles_) {
        if (!t.object) continue;
        // A null result means that the tile keeps its present object.
        if (level_object_ptr copy = t.object->record_zorder(t.zorder)) t.object = copy;
    }
}

// Expects tiles_ to be filled already and derives the rest from it. Solidity starts from nothing,
// or ground of removed tiles would remain; layers_ only gains entries here.
void level::complete_rebuild_tiles() {
    const Uint32 start = SDL_GetTicks();
    diagnostics::out() << "adding solids..." << (SDL_GetTicks() - start) << "\n";
    solid_.clear();
    standable_.clear();
    for (const level_tile& t : tiles_) {
        add_tile_solid(t);
        layers_.insert(t.zorder);
    }
    // The file's solid rectangles are solidity too, and outlive every rebuild.
    for (const solid_rect& s : solid_rects_)
        add_solid_rect(s.r.x(), s.r.y(), s.r.x2(), s.r.y2(), s.friction, s.traction, s.damage);
    diagnostics::out() << "sorting..." << (SDL_GetTicks() - start) << "\n";
    if (!std::is_sorted(tiles_.begin(), tiles_.end(), tile_layer_order)) {
        sort_tiles_in_layer_order(tiles_);
    }
    prepare_tiles_for_drawing();
    diagnostics::out() << "done..." << (SDL_GetTicks() - start) << "\n";
}

void level::rebuild_tiles() {
    if (editor_tile_updates_frozen_ != 0) return;
    tiles_.clear();
    for (const auto& m : tile_maps_)
        m.second.build_tiles(&tiles_);
    complete_rebuild_tiles();
}

// Freezes are counted, so after two of them only the second release rebuilds. That full rebuild
// makes up for the ones skipped meanwhile.
void level::freeze_rebuild_tiles(bool freeze) {
    if (freeze) {
        ++editor_tile_updates_frozen_;
    } else if (--editor_tile_updates_frozen_ == 0) {
        rebuild_tiles();
    }
}

void level::rebuild_tiles_rect(const rect& r) {
    if (editor_tile_updates_frozen_ != 0 || r.w() <= 0 || r.h() <= 0) return;
    // Every cell the rectangle touches loses its solidity; what stays in those cells (tiles
    // outside the rectangle, solid rectangles of the file) gets it back below.
    const int cx1 = solid_cell_of(r.x()), cx2 = solid_cell_of(r.x2() - 1);
    const int cy1 = solid_cell_of(r.y()), cy2 = solid_cell_of(r.y2() - 1);
    for (int cx = cx1; cx <= cx2; ++cx) {
        for (int cy = cy1; cy <= cy2; ++cy) {
            solid_.erase(cx, cy);
            standable_.erase(cx, cy);
        }
    }
    // The area of whole cells that lost solidity, often larger than r. For x 16 and width 32,
    // cells 0 and 1 are erased, so this spans 0 to 64; a tile at x 0 is not inside r but needs its
    // solidity back.
    const rect erased(cx1 * 32, cy1 * 32, (cx2 - cx1 + 1) * 32, (cy2 - cy1 + 1) * 32);
    tiles_.erase(std::remove_if(tiles_.begin(), tiles_.end(),
                                [&](const level_tile& t) { return inside(r, t); }),
                 tiles_.end());
    for (const level_tile& t : tiles_) {
        if (rects_intersect(erased, rect(t.x, t.y, 32, 32))) add_tile_solid(t);
    }

    // Building includes the rectangle's last pixel and places multi-tile results beyond its
    // columns; only the tiles just removed come back, so that none is placed twice.
    const rect last_included(r.x(), r.y(), r.w() - 1, r.h() - 1);
    std::vector<level_tile> rebuilt;
    for (const auto& m : tile_maps_)
        m.second.build_tiles(&rebuilt, &last_included);
    for (const level_tile& t : rebuilt) {
        if (!inside(r, t)) continue;
        add_tile_solid(t);
        tiles_.push_back(t);
        layers_.insert(t.zorder);
    }
    for (const solid_rect& s : solid_rects_) {
        if (rects_intersect(s.r, erased))
            add_solid_rect(s.r.x(), s.r.y(), s.r.x2(), s.r.y2(), s.friction, s.traction, s.damage);
    }
    if (!std::is_sorted(tiles_.begin(), tiles_.end(), tile_layer_order)) {
        sort_tiles_in_layer_order(tiles_);
    }
    prepare_tiles_for_drawing();
}

// Widens the area by 128 pixels, four tiles, on each side: x1 0 and x2 32 give a rectangle from
// -128 to 160. The corners are not put in order here, so x1 and y1 must be the smaller ones.
void level::rebuild_tiles_around(int x1, int y1, int x2, int y2) {
    rebuild_tiles_rect(rect(x1 - 128, y1 - 128, x2 - x1 + 256, y2 - y1 + 256));
}

// Takes cell indices, not pixels, hence the factor 32 below. Maps with fewer than two variations
// at the cell are left alone.
void level::flip_tile_variation(int cx, int cy, int delta) {
    for (auto& m : tile_maps_) {
        diagnostics::out() << "get_variations zorder: " << m.second.zorder() << "\n";
        if (m.second.get_variations(cx, cy) > 1) m.second.flip_variation(cx, cy, delta);
    }
    rebuild_tiles_rect(rect(32 * cx, 32 * cy, 32, 32));
}

// An empty list asks for all layers. While a rebuild runs, requests are merged: {2} followed by
// {1, 2} leaves {1, 2} pending. When a full rebuild is already queued, later layers are not added,
// since they would narrow it to those layers.
void level::start_rebuild_tiles_in_background(const std::vector<int>& layers) {
    background_rebuild& s = rebuild_state();
    if (layers.empty()) {
        s.pending_layers.clear();
    } else if (!(s.again && s.pending_layers.empty())) {
        s.pending_layers.insert(s.pending_layers.end(), layers.begin(), layers.end());
        std::sort(s.pending_layers.begin(), s.pending_layers.end());
        s.pending_layers.erase(std::unique(s.pending_layers.begin(), s.pending_layers.end()),
                               s.pending_layers.end());
    }
    if (s.running) {
        s.again = true;
        return;
    }
    s.owner = this;
    s.running = true;
    {
        // Cleared before the new worker exists, or the flag of the previous one would make the
        // merge block in join until this one ends.
        threading::lock l(s.mutex);
        s.done = false;
    }
    s.layers = s.pending_layers;
    s.pending_layers.clear();
    const std::shared_ptr<std::map<int, tile_map>> maps(new std::map<int, tile_map>(tile_maps_));
    s.thread.reset(new threading::thread([maps] { build_tiles_worker(maps); }));
}

// Meant to be called repeatedly on the main thread: it returns at once until the worker has
// reported done, then merges. When the owner is not this level the tiles are dropped, but the
// shared state is still reset for the next rebuild.
void level::complete_rebuild_tiles_in_background() {
    background_rebuild& s = rebuild_state();
    // Without a worker there is nothing new to merge: a done flag left by an earlier rebuild
    // would otherwise empty the placed tiles while rebuilding is paused.
    if (!s.running || !s.thread) return;
    {
        threading::lock l(s.mutex);
        if (!s.done) return;
    }
    const Uint32 start = SDL_GetTicks();
    s.thread->join();
    s.thread.reset();
    if (s.owner == this) {
        if (s.layers.empty()) {
            tiles_.clear();
        } else {
            // Matches base_zorder, not the zorder that the tiles are sorted by.
            tiles_.erase(std::remove_if(tiles_.begin(), tiles_.end(),
                                        [&](const level_tile& t) {
                                            return std::binary_search(
                                                s.layers.begin(), s.layers.end(), t.base_zorder);
                                        }),
                         tiles_.end());
        }
        tiles_.insert(tiles_.end(), s.results.begin(), s.results.end());
        s.results.clear();
        complete_rebuild_tiles();
    }
    diagnostics::out() << "COMPLETE TILE REBUILD: " << (SDL_GetTicks() - start) << "\n";
    const bool again = s.again;
    // Must precede the restart below, which would otherwise just set again and return.
    s.running = false;
    s.layers.clear();
    if (again) {
        s.again = false;
        // A copy, because the call appends its argument to pending_layers and a vector can't be
        // given its own range to insert.
        const std::vector<int> pending = s.pending_layers;
        start_rebuild_tiles_in_background(pending);
    }
}

// Keeps a level later created at the same address from passing as the owner and merging this one's
// tiles.
void level::forget_background_rebuild() {
    background_rebuild& s = rebuild_state();
    if (s.owner == this) s.owner = nullptr;
}

// With no worker present, the running flag alone holds things back: new requests just gather as
// pending, and the merge returns because there is no thread.
void level::pause_rebuild_tiles_in_background() {
    rebuild_state().running = true;
}

void level::resume_rebuild_tiles_in_background() {
    background_rebuild& s = rebuild_state();
    // A worker still at work keeps running set; its merge clears the flag and starts what is
    // pending.
    if (s.thread) return;
    s.running = false;
    const std::vector<int> pending = s.pending_layers;
    // With nothing pending the list is empty, which rebuilds all layers.
    start_rebuild_tiles_in_background(pending);
}
