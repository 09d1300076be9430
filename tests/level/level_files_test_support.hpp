// Helpers of the level file tests: a working folder holding the tile fixtures, the level
// fixtures under "data/level/", a per-user folder "user/", and compiled tile ids that resolve.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "tiles/tile_test_support.hpp"

// Every compiled id names one solid definition of the id's first letter's sheet cell.
inline const_level_object_ptr test_compiled_tile(const char* id) {
    ksn::node_ptr n(new ksn::node("tile"));
    n->set_attr("image", ksn::value("tiles.png"));
    n->set_attr("tiles", ksn::value(std::to_string(id[0] - 'A')));
    n->set_attr("solid", ksn::value("yes"));
    return const_level_object_ptr(new level_object(n));
}

// The level's placed tiles, in their order.
inline std::vector<placed> tiles_of(level& lvl) {
    std::vector<placed> out;
    for (const level_tile& t : lvl.tiles())
        out.push_back({t.x, t.y, t.zorder, t.object ? t.object->tiles()[0] : -1, t.face_right});
    return out;
}

class level_files_fixture : public tile_fixture {
protected:
    void SetUp() override {
        const std::filesystem::path fixtures =
            std::filesystem::current_path() / "tests/level/fixtures";
        tile_fixture::SetUp();
        // As at start-up: "tile" children name definitions of every pattern file.
        tile_map::load_all();
        std::filesystem::create_directories("data/level");
        for (const auto& f : std::filesystem::directory_iterator(fixtures))
            std::filesystem::copy_file(f.path(), "data/level" / f.path().filename());
        std::filesystem::create_directories("user");
        preferences::set_preferences_path(std::filesystem::current_path().string() + "/user");
        clear_level_ksn_cache();
        set_compiled_tile_lookup(test_compiled_tile);
    }
    void TearDown() override {
        wait_for_level_ksn_loaders();
        clear_level_ksn_cache();
        set_compiled_tile_lookup(nullptr);
        tile_fixture::TearDown();
    }

    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    static level_ptr load(const std::string& name) {
        return level_ptr(new level(name, level::from_file()));
    }
};
