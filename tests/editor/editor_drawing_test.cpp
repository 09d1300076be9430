// The editor's frame read back: the level at each zoom, the neighbours' labels, the boundaries,
// the grid and the tile selection's marching outline.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_support.hpp"

namespace {

class EditorDrawing : public editor_screen {
protected:
    std::vector<std::uint32_t> frame(editor& e, const std::string& label) {
        start_frame();
        e.draw_frame();
        return finish_frame(label);
    }
    static int red(std::uint32_t p) { return p & 0xff; }
    static int green(std::uint32_t p) { return (p >> 8) & 0xff; }
    static int blue(std::uint32_t p) { return (p >> 16) & 0xff; }
    static bool is_white(std::uint32_t p) { return (p & 0xffffff) == 0xffffff; }
    static bool is_black(std::uint32_t p) { return (p & 0xffffff) == 0; }
};

TEST_F(EditorDrawing, TheLevelAtEachZoomWithTheBoundariesAndGrid) {
    editor& e = open("meadow.cfg");
    // The mouse far from every edge, so that the edges are white.
    input_test_support::devices().x = 300;
    input_test_support::devices().y = 300;
    for (int zoom : {1, 2, 4, 8}) {
        SCOPED_TRACE(zoom);
        while (e.zoom() < zoom) e.zoom_out();
        e.set_camera(-64 * zoom, -64 * zoom);
        const std::vector<std::uint32_t> f = frame(e, "zoom" + std::to_string(zoom));
        // The boundary's top left corner at (64, 64): its top and left edges white (the left one
        // checked above where the debug messages of earlier cases may stand).
        EXPECT_TRUE(is_white(at(f, 100, 64))) << std::hex << at(f, 100, 64);
        EXPECT_TRUE(is_white(at(f, 64, 72))) << std::hex << at(f, 64, 72);
        // Above the level, below the menu bar: the sky at zoom 1 only, black behind the grid
        // at the other zooms.
        int sky = 0;
        for (int x = 64; x < 200; ++x) sky += blue(at(f, x, 50)) > red(at(f, x, 50)) + 40;
        if (zoom == 1) {
            EXPECT_GT(sky, 60);
        } else {
            EXPECT_EQ(sky, 0);
        }
        // Grid lines every 32 / zoom pixels, faint white over black left of the level (the
        // boundary line beside x 64 left out).
        int lines = 0;
        bool on_line = false;
        for (int x = 0; x < 60; ++x) {
            const std::uint32_t p = at(f, x, 50);
            const bool line = red(p) > 30 && red(p) < 100 && red(p) == green(p);
            lines += line && !on_line;
            on_line = line;
        }
        if (zoom > 1) {
            EXPECT_EQ(lines, 64 / (32 / zoom));
        }
    }
}

TEST_F(EditorDrawing, NeighbourLabelsAndTheSelectionOutline) {
    // The meadow leads on to the cave and back to nowhere.
    editor& e = open("meadow.cfg");
    toggle_show_grid();
    input_test_support::devices().x = 400;
    input_test_support::devices().y = 400;
    e.set_camera(-320, 0);
    e.select_tile_rect(0, 64, 63, 127);
    const std::vector<std::uint32_t> f = frame(e, "labels-and-selection");
    toggle_show_grid();
    // "(no previous level)" in black over the sky, left of the left edge at x 320, half way
    // down.
    auto dark = [&](int x1, int x2, int y1, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += red(at(f, x, y)) < 40 && blue(at(f, x, y)) < 40;
        return n;
    };
    EXPECT_GT(dark(100, 318, 300, 330), 100);
    EXPECT_EQ(dark(100, 318, 240, 290), 0) << "nothing dark above the text";
    // The 2 x 2 selection at (320, 64): only its border, dashed, eight set pixels of sixteen.
    int top = 0, inside = 0;
    for (int x = 320; x < 384; ++x) top += is_white(at(f, x, 64));
    for (int x = 321; x < 383; ++x) inside += is_white(at(f, x, 96));
    EXPECT_GE(top, 28);
    EXPECT_LE(top, 36);
    EXPECT_EQ(inside, 0) << "no line between selected cells";
}

}  // namespace
