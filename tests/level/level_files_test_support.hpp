// Helpers of the level file tests: a working folder holding the tile fixtures, the level
// fixtures under "data/level/", a per-user folder "user/", and compiled tile ids that resolve.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "tiles/tile_test_support.hpp"

// Compiled tile files in which each id names a solid definition of "tiles.png" whose cell is the
// id's first letter's place after 'A' (ABC is cell 0, DEF cell 3); the other entries of those
// files are empty definitions.
inline void write_compiled_tiles(const std::vector<std::string>& ids) {
    std::map<int, std::vector<std::string>> files;
    for (const std::string& id : ids) {
        const int index = level_object::decode_compiled_id(id.c_str());
        std::vector<std::string>& entries = files[index / 64];
        entries.resize(64, "[tile]\n[/tile]\n");
        entries[index % 64] =
            "[tile]\nimage=tiles.png\nsolid=yes\ntiles=" + std::to_string(id[0] - 'A') +
            "\n[/tile]\n";
    }
    std::filesystem::create_directories(compiled_tiles_path(""));
    for (const auto& f : files) {
        std::ofstream out(compiled_tiles_path(std::to_string(f.first) + ".cfg"));
        out << "[tiles]\n";
        for (const std::string& e : f.second)
            out << e;
        out << "[/tiles]\n";
    }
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
        write_compiled_tiles({"ABC", "DEF", "GHI", "JKL"});
    }
    void TearDown() override {
        wait_for_level_ksn_loaders();
        clear_level_ksn_cache();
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
