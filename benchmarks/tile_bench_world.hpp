// The tile world of the tile and level benchmarks: a layer of 400 x 100 cells (hills of grass
// over dirt, stone caves, brick platforms, water, doors and moss) with a full set of edge rules
// for every material and a handful of multi-tile rules, written into a folder of its own.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"
#include "tiles/tile_map.hpp"

namespace tile_bench {

const int map_width = 400;
const int map_height = 100;
constexpr const char* materials[] = {"grs", "drt", "stn", "brk", "wtr"};

// For every material, one rule per combination of same and other material in the four
// orthogonal neighbours, mirrored where the rule allows it, then inner corners and a fill.
inline std::string edge_rules(const std::string& m, int sheet_row) {
    std::string text;
    const std::string same = m, other = "!" + m;
    for (int mask = 0; mask < 16; ++mask) {
        const std::string up = mask & 1 ? same : other, down = mask & 2 ? same : other;
        const std::string left = mask & 4 ? same : other, right = mask & 8 ? same : other;
        char cell[3];
        std::snprintf(cell, sizeof cell, "%x%x", sheet_row, mask);
        text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::string(cell) + "\"\n";
        if ((mask & 12) == 4 || (mask & 12) == 8)
            text += "reverse=yes\n";
        else
            text += "reverse=no\n";
        text += "pattern=\".*," + up + ",.*,\n" + left + "," + m + "," + right + ",\n.*," + down +
                ",.*\"\n";
        if (mask == 15)
            text +=
                "[variation]\nimage=tiles.png\ntiles=\"" + std::string(cell) + "\"\n[/variation]\n";
        if (mask == 14 && m == "grs")
            text += "[tile]\nimage=tiles.png\ntiles=\"ff\"\nzorder=5\n[/tile]\n";
        text += "[/tile_pattern]\n";
    }
    for (int corner = 0; corner < 4; ++corner) {
        const std::string a = corner & 1 ? other : same, b = corner & 2 ? other : same;
        text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::to_string(sheet_row + 5) +
                "0\"\n"
                "pattern=\"" +
                a + "," + m + "," + b + ",\n" + m + "," + m + "," + m + ",\n" + m + "," + m + "," +
                m + "\"\n[/tile_pattern]\n";
    }
    text += "[tile_pattern]\nimage=tiles.png\ntiles=\"" + std::to_string(sheet_row) +
            "f\"\n"
            "solid=yes\npattern=\"" +
            m + "\"\n[/tile_pattern]\n";
    return text;
}

inline std::string multi_rules() {
    return "[multi_tile_pattern]\nid=door\npattern=\"dor->u\ndor->l\"\n"
           "[u]\nimage=tiles.png\ntiles=a0\n[/u]\n[l]\nimage=tiles.png\ntiles=b0\n[/l]\n"
           "[alternative]\n[u]\nimage=tiles.png\ntiles=a1\n[/u]\n[l]\nimage=tiles.png\ntiles=b1\n"
           "[/l]\n[/alternative]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=block\npattern=\"brk->a,brk->b,brk->c\nbrk->d,brk->e,brk->"
           "f\"\n"
           "[range]\nfrom=a\nto=f\ntiles=c0\nimage=tiles.png\n[/range]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=moss\nchance=30\npattern=\"!stn,!stn\nstn->m,stn->n\"\n"
           "[m]\nimage=tiles.png\ntiles=d0\nzorder=3\n[/m]\n[n]\nimage=tiles.png\ntiles=d1\n"
           "zorder=3\n[/n]\n[/multi_tile_pattern]\n"
           "[multi_tile_pattern]\nid=pond\npattern=\"wtr->a,wtr->b,wtr->c,wtr->d\"\n"
           "[range]\nfrom=a\nto=d\ntiles=e0\nimage=tiles.png\n[/range]\n[/multi_tile_pattern]\n";
}

// Hills of grass over dirt with stone caves, brick platforms in the air, ponds and doors.
inline std::vector<std::string> level_rows() {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) & 0x7fff);
    };
    std::vector<std::vector<std::string>> cells(map_height, std::vector<std::string>(map_width));
    int ground = 60;
    for (int x = 0; x < map_width; ++x) {
        if (next() % 4 == 0) ground += next() % 3 - 1;
        ground = std::max(40, std::min(80, ground));
        for (int y = ground; y < map_height; ++y) {
            cells[y][x] = y == ground ? "grs" : y < ground + 4 ? "drt" : "stn";
        }
        if (x % 37 < 6 && ground > 45) {
            for (int y = ground - 12; y < ground - 10; ++y)
                cells[y][x] = "brk";
        }
        if (x % 53 < 4) cells[ground][x] = "wtr";
        if (x % 71 == 10) cells[ground - 1][x] = cells[ground - 2][x] = "dor";
    }
    for (int c = 0; c < 40; ++c) {
        const int cx = next() % map_width, cy = 70 + next() % 25;
        for (int y = cy - 2; y <= cy + 2; ++y) {
            for (int x = cx - 5; x <= cx + 5; ++x) {
                if (x >= 0 && x < map_width && y < map_height) cells[y][x] = "";
            }
        }
    }
    std::vector<std::string> rows;
    for (const auto& row : cells) {
        std::string text;
        for (int x = 0; x < map_width; ++x)
            text += (x ? "," : "") + row[x];
        rows.push_back(text);
    }
    return rows;
}

// The layer's "tiles" text, rows joined by line feeds; widths repeats the map side by side.
inline std::string map_tiles_text(int widths = 1) {
    std::string tiles;
    for (const std::string& r : level_rows()) {
        if (!tiles.empty()) tiles += "\n";
        for (int i = 0; i < widths; ++i)
            tiles += (i ? "," : "") + r;
    }
    return tiles;
}

// Makes a fresh temporary folder the working folder, writes the rules and the sheet into it and
// installs the tile configuration; returns the folder.
inline std::string make_tile_world() {
    std::string dir = std::filesystem::temp_directory_path().string() + "/tile-bench-XXXXXX";
    if (!::mkdtemp(&dir[0]) || ::chdir(dir.c_str()) != 0) std::abort();
    std::filesystem::create_directories("data/tiles");
    std::filesystem::create_directories("images");
    graphics::surface sheet = graphics::create_gl_surface(256, 256);
    graphics::save_png("images/tiles.png", sheet.get(), -1);
    std::string config = "[tiles]\n";
    int row = 0;
    for (const char* m : materials) {
        std::ofstream("data/tiles/" + std::string(m) + ".cfg")
            << "[tiles]\n"
            << edge_rules(m, row++) << "[/tiles]\n";
        config += std::string(m) + "=\"" + m + ".cfg,decor.cfg\"\n";
    }
    std::ofstream("data/tiles/decor.cfg") << "[tiles]\n" << multi_rules() << "[/tiles]\n";
    config += "dor=decor.cfg\n[/tiles]\n";
    tile_map::init(ksn::parse_ksn(config));
    return dir;
}

}  // namespace tile_bench
