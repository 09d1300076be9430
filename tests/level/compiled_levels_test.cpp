// End to end: the program compiles every shipped level in a scratch copy of the content, and with
// compiled data selected each level loads from the compiled tree with the same placed tiles,
// solidity and drawn frames as from the source tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/program_test_support.hpp"
#include "graphics/surface_cache.hpp"
#include "shipped_content_support.hpp"
#include "tiles/level_object.hpp"

namespace {

// What a placed tile is, as a player and an object meet it: where, on which layer, which way,
// its surface and pixel solidity, and the 16x16 pixels drawn for it (fully transparent ones as
// 0, colour keys included).
struct tile_look {
    int x, y, zorder;
    bool face_right;
    std::vector<bool> solid;
    bool all_solid, passthrough;
    int friction, traction, damage;
    std::vector<std::uint32_t> pixels;

    bool operator==(const tile_look& o) const {
        return x == o.x && y == o.y && zorder == o.zorder && face_right == o.face_right &&
               solid == o.solid && all_solid == o.all_solid && passthrough == o.passthrough &&
               friction == o.friction && traction == o.traction && damage == o.damage &&
               pixels == o.pixels;
    }
};

std::ostream& operator<<(std::ostream& s, const tile_look& t) {
    return s << "{" << t.x << "," << t.y << " z" << t.zorder << (t.face_right ? " right" : "")
             << "}";
}

// The sheet's pixels as textures show them (bytes R, G, B, A), loaded once per image.
const graphics::surface& sheet_pixels(const std::string& image) {
    static std::map<std::string, graphics::surface> sheets;
    graphics::surface& s = sheets[image];
    if (s.null()) {
        const graphics::surface loaded = graphics::surface_cache::get_no_cache(image);
        if (loaded.null()) return s;
        s = graphics::create_gl_surface(loaded->w, loaded->h);
        SDL_SetAlpha(loaded.get(), 0, 255);
        SDL_BlitSurface(loaded.get(), nullptr, s.get(), nullptr);
        graphics::set_alpha_for_transparent_colors(s);
    }
    return s;
}

std::vector<std::uint32_t> drawn_pixels(const level_tile& t) {
    const level_object& obj = *t.object;
    std::vector<std::uint32_t> out(256, 0);
    const rect& area = obj.draw_area();
    const graphics::surface& sheet = sheet_pixels(obj.image());
    const int cell = obj.cell_for(t.x, t.y);
    const int n = sheet.null() ? 0 : std::max(sheet->w, sheet->h) / 16;
    for (int y = area.y(); y < std::min(area.y2(), 16); ++y) {
        for (int x = area.x(); x < std::min(area.x2(), 16); ++x) {
            std::uint32_t p = 0;
            if (obj.solid_color()) {
                p = obj.solid_color()->word();
            } else if (n > 0) {
                const int sx = (cell % n) * 16 + x, sy = (cell / n) * 16 + y;
                if (sx < sheet->w && sy < sheet->h) {
                    p = reinterpret_cast<const std::uint32_t*>(
                        static_cast<const std::uint8_t*>(sheet->pixels) + sy * sheet->pitch)[sx];
                }
            }
            out[y * 16 + x] = (p >> 24) == 0 ? 0 : p;
        }
    }
    return out;
}

// No pixel of any of the definition's cells is fully transparent.
bool cells_opaque(const level_object& obj) {
    const graphics::surface& sheet = sheet_pixels(obj.image());
    const int n = sheet.null() ? 0 : std::max(sheet->w, sheet->h) / 16;
    if (n == 0) return false;
    for (int cell : obj.tiles()) {
        for (int p = 0; p < 256; ++p) {
            const int sx = (cell % n) * 16 + p % 16, sy = (cell / n) * 16 + p / 16;
            if (sx >= sheet->w || sy >= sheet->h) return false;
            const std::uint8_t* px =
                static_cast<const std::uint8_t*>(sheet->pixels) + sy * sheet->pitch + sx * 4;
            if (px[3] == 0) return false;
        }
    }
    return true;
}

// The tiles of the source level that compiling keeps: it leaves out those that carry no
// solidity and lie under a fully opaque tile of a higher layer that scrolls with the level, as
// such a tile changes nothing a player meets.
std::vector<bool> kept_by_compiling(level& lvl) {
    std::vector<level_tile>& tiles = lvl.tiles();
    std::vector<bool> kept(tiles.size(), true);
    std::set<std::pair<int, int>> covered;
    for (int i = int(tiles.size()) - 1; i >= 0; --i) {
        const level_tile& t = tiles[i];
        const auto map = lvl.tile_maps().find(t.zorder);
        if (map != lvl.tile_maps().end() &&
            (map->second.x_speed() != 100 || map->second.y_speed() != 100))
            continue;
        const std::pair<int, int> pos(t.x, t.y);
        if (covered.count(pos)) {
            kept[i] = !t.object || !t.object->solid().empty();
        } else if (t.object && (t.object->opaque() || cells_opaque(*t.object))) {
            covered.insert(pos);
        }
    }
    return kept;
}

std::vector<tile_look> looks_of(level& lvl, const std::vector<bool>& kept) {
    std::vector<tile_look> out;
    for (size_t i = 0; i < lvl.tiles().size(); ++i) {
        const level_tile& t = lvl.tiles()[i];
        EXPECT_TRUE(t.object) << t.x << "," << t.y;
        if (!t.object || !kept[i]) continue;
        const level_object& o = *t.object;
        out.push_back({t.x, t.y, t.zorder, t.face_right, o.solid(), o.all_solid(), o.passthrough(),
                       o.friction(), o.traction(), o.damage(), drawn_pixels(t)});
    }
    return out;
}

// Solidity and standability of every pixel of the level and a margin around it, with the
// surface of each solid pixel.
std::string solidity_of(const level& lvl) {
    std::ostringstream s;
    const rect& b = lvl.boundaries();
    for (int y = b.y() - 32; y < b.y2() + 32; ++y) {
        for (int x = b.x() - 32; x < b.x2() + 32; ++x) {
            int friction = 0, traction = 0, damage = 0;
            if (lvl.solid(x, y, &friction, &traction, &damage)) {
                s << 's' << friction << ',' << traction << ',' << damage;
            } else {
                s << (lvl.standable(x, y) ? 'p' : '.');
            }
        }
        s << '\n';
    }
    return s.str();
}

// The shipped content copied (the program writes beside it) and compiled by the program itself.
// The level folder is chosen once per process, so the compiled tree is selected here and the
// source levels are read as a level package holding copies of the source level files.
class CompiledLevels : public shipped_frames {
protected:
    // The level folder and the compiled tiles loaded stay for the process: the case runs in a
    // process of its own (RUN_IN_OWN_PROCESS), set up there only.
    void SetUp() override {
        if (own_process::runs_here()) shipped_frames::SetUp();
    }
    void take_content(const std::string& root) override {
        for (const char* part : {"data", "images"})
            std::filesystem::copy(root + "/" + part, part,
                                  std::filesystem::copy_options::recursive);
        read_shipped_rules(root);
        // Its preferences folder is the test's own, never one under the home folder.
        std::filesystem::create_directories("home");
        status_ =
            run_program({VELMORIN_EXECUTABLE,
                         "--config-path=" + std::filesystem::current_path().string() + "/user",
                         "--utility=compile_levels"},
                        "compile.log");
        // The HUD scripts as compiled GUI data, so that both levels draw the HUD.
        std::filesystem::copy("data/gui", "data/compiled/gui",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories("user/packages/source");
        std::filesystem::copy("data/level", "user/packages/source/level");
        preferences::set_load_compiled(true);
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        preferences::set_load_compiled(false);
        shipped_frames::TearDown();
    }

    // Constructed only: the tiles and solidity compared are all there before segments are cut.
    static level_ptr load(const std::string& name) {
        return level_ptr(new level(name, level::from_file()));
    }

    int status_ = -1;
};

TEST_F(CompiledLevels, EveryShippedLevelLoadsFromTheCompiledTreeAsFromTheSource) {
    RUN_IN_OWN_PROCESS();
    ASSERT_EQ(status_, 0) << sys::read_file("compile.log");
    EXPECT_TRUE(std::filesystem::is_empty("home")) << "the program wrote under its home folder";
    std::vector<std::string> files;
    sys::get_files_in_dir("data/level/", &files);
    ASSERT_FALSE(files.empty());
    std::map<std::string, std::pair<level_ptr, level_ptr>> levels;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(sys::file_exists("data/compiled/level/" + f));
        const level_ptr source = load("source/" + f), compiled = load(f);
        EXPECT_GT(compiled->num_compiled_tiles(), 0);
        // Every tile comes from the compiled runs.
        EXPECT_EQ(compiled->tiles().size(), size_t(compiled->num_compiled_tiles()));
        const std::vector<tile_look> a = looks_of(*source, kept_by_compiling(*source)),
                                     b = looks_of(*compiled, std::vector<bool>(
                                                                 compiled->tiles().size(), true));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "tile " << i;
        EXPECT_TRUE(solidity_of(*source) == solidity_of(*compiled));
        levels[f] = {source, compiled};
    }
    EXPECT_TRUE(sys::file_exists("data/compiled/level_index.cfg"));
    EXPECT_TRUE(sys::file_exists("images/tiles-compiled-0.png"));

    for (const shipped_view& v : shipped_views()) {
        SCOPED_TRACE(v.label);
        ASSERT_TRUE(levels.count(v.level));
        const std::vector<std::uint32_t> from_source =
            draw(*levels[v.level].first, v.x, v.y, std::string(v.label) + "-source");
        const std::vector<std::uint32_t> from_compiled =
            draw(*levels[v.level].second, v.x, v.y, std::string(v.label) + "-compiled");
        size_t differing = 0;
        for (size_t i = 0; i < from_source.size(); ++i)
            differing += from_source[i] != from_compiled[i];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
