// Helpers shared by the tile tests: a private working folder holding the fixture pattern files
// under "data/tiles/" and generated tile sheets under "images/", and placed tiles in a form that
// compares and prints.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/test_support.hpp"
#include "graphics/graphics_test_support.hpp"
#include "graphics/surface_palette.hpp"
#include "graphics/texture.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"

// A placed tile as the tests state it: position, layer, sheet cell and orientation.
struct placed {
    int x, y, zorder, cell;
    bool face_right;

    bool operator==(const placed& o) const {
        return std::tie(x, y, zorder, cell, face_right) ==
               std::tie(o.x, o.y, o.zorder, o.cell, o.face_right);
    }
};

inline std::ostream& operator<<(std::ostream& s, const placed& p) {
    return s << "{" << p.x << "," << p.y << " z" << p.zorder << " cell " << p.cell
             << (p.face_right ? " right" : "") << "}";
}

// Also checks that every tile came from a map on layer base_zorder.
inline std::vector<placed> describe(const std::vector<level_tile>& tiles, int base_zorder = 0) {
    std::vector<placed> out;
    for (const level_tile& t : tiles) {
        EXPECT_EQ(t.base_zorder, base_zorder);
        out.push_back({t.x, t.y, t.zorder, t.object ? t.object->tiles()[0] : -1, t.face_right});
    }
    return out;
}

inline std::vector<placed> build(const tile_map& m, const rect* r = nullptr) {
    std::vector<level_tile> tiles;
    m.build_tiles(&tiles, r);
    return describe(tiles, m.zorder());
}

inline ksn::node_ptr parse(const std::string& text) {
    return ksn::parse_ksn(text);
}

// A "tile_map" node with the grid's rows joined by line feeds.
inline ksn::node_ptr map_node(const std::vector<std::string>& rows, const std::string& unique,
                              const std::string& extra = "") {
    std::string tiles;
    for (const std::string& row : rows)
        tiles += (tiles.empty() ? "" : "\n") + row;
    return parse("[tile_map]\nunique_tiles=\"" + unique + "\"\ntiles=\"" + tiles + "\"\n" + extra +
                 "[/tile_map]\n");
}

// Each case runs in a folder of its own holding "data/tiles/" (the fixture files) and the tile
// sheets "images/tiles.png" (256 pixels square: cells are two hexadecimal digits, row then
// column) and "images/big.png" (512 pixels). The tile configuration is the fixtures'
// "tiles.cfg".
class tile_fixture : public in_test_folder {
protected:
    void SetUp() override {
        const std::filesystem::path fixtures =
            std::filesystem::current_path() / "tests/tiles/fixtures";
        in_test_folder::SetUp();
        // Sheets are textures; no GL name is ever needed, so no window either.
        manager_.reset(new graphics::texture::manager);
        std::filesystem::create_directories("data/tiles");
        for (const auto& f : std::filesystem::directory_iterator(fixtures)) {
            std::filesystem::copy_file(f.path(), "data/tiles" / f.path().filename());
        }
        write_sheet("images/tiles.png", 256);
        write_sheet("images/big.png", 512);
        tile_map::init(ksn::parse_ksn_from_file("data/tiles/tiles.cfg"));
    }
    void TearDown() override {
        manager_.reset();
        in_test_folder::TearDown();
    }

    // A sheet whose cells are shaded by their number, so that a drawn cell can be told apart.
    static void write_sheet(const std::string& path, int size) {
        std::vector<std::uint32_t> words(size * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                words[y * size + x] = rgba_word((x / 16) * 16, (y / 16) * 16, 128 + (x % 16) * 8);
            }
        }
        write_image(path, make_gl_surface(size, size, words));
    }

private:
    std::unique_ptr<graphics::texture::manager> manager_;
};

// The shipped pattern files and tile sheet linked into the working folder from the repository at
// root, the shipped schema and tile configuration read and installed; returns the configuration.
inline ksn::const_node_ptr use_shipped_tiles(const std::string& root) {
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("images");
    std::filesystem::create_symlink(root + "/data/tiles", "data/tiles");
    std::filesystem::create_symlink(root + "/images/tiles", "images/tiles");
    ksn::schema::init(ksn::parse_ksn_from_file(root + "/data/schema.cfg"));
    const ksn::const_node_ptr config =
        ksn::parse_ksn_from_file(root + "/data/tiles.cfg", ksn::schema::get("tiles"));
    tile_map::init(config);
    return config;
}
