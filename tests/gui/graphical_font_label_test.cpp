/*
 * Checks that a label's size follows its text, font and scale, that it draws at its own location,
 * and that an unknown font id ends the process.
 */
#include "gui/graphical_font_label.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"
#include "gui_test_support.hpp"

class GraphicalFontLabel : public gui_test {};

TEST_F(GraphicalFontLabel, TakesTheSizeOfTheTextInItsFontAndScale) {
    // Two 8-pixel glyphs and a kerning of 2 at scale 2.
    std::vector<std::uint32_t> words(16 * 8, rgba_word(255, 255, 255));
    write_image("images/test/glyphs.png", make_gl_surface(16, 8, words));
    graphical_font::init(
        ksn::parse_ksn("[fonts]\n[font]\nid=label_test\ntexture=test/glyphs.png\nkerning=2\n"
                       "[chars]\nchars=ab\nrect=0,0,7,7\n[/chars]\n[/font]\n[/fonts]\n"));
    gui::graphical_font_label l("ab", "label_test", 2);
    // Kerning counts between glyphs only: (8 + 2 + 8) * 2 = 36 for "ab", while a lone "a" takes 8
    // * 2 = 16.
    EXPECT_EQ(l.width(), 36);
    EXPECT_EQ(l.height(), 16);
    l.set_text("a");
    EXPECT_EQ(l.width(), 16);
    l.set_loc(4, 6);
    l.draw();
    EXPECT_EQ(gl_test_support::read_frame(4, 6, 16, 16),
              std::vector<std::uint32_t>(256, rgba_word(255, 255, 255)));

    // The list given to init above does not name this font, yet it must still be found.
    gui::graphical_font_label shipped("Velmorin", "door_label");
    EXPECT_GT(shipped.width(), 0);
}

TEST_F(GraphicalFontLabel, AnUnknownFontStopsTheProgram) {
    EXPECT_DEATH(gui::graphical_font_label("x", "no_such_font"),
                 "graphical_font_label.cpp:10 ASSERTION FAILED: UNKNOWN FONT: no_such_font");
}
