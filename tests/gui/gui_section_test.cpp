#include "gui/gui_section.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui_test_support.hpp"

namespace {

// A 16 x 8 image of 4 x 4 cells, each a colour of its own: cell (cx, cy) is colour(cx, cy).
std::uint32_t colour(int cx, int cy) {
    return rgba_word(40 + cx * 50, 60 + cy * 120, 200 - cx * 40);
}

void write_cells(const std::string& name) {
    std::vector<std::uint32_t> words;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            words.push_back(colour(x / 4, y / 4));
    }
    write_image("images/test/" + name, make_gl_surface(16, 8, words));
}

ksn::const_node_ptr config(const std::string& text) {
    return ksn::parse_ksn("[gui]\n" + text + "[/gui]\n");
}

}  // namespace

class gui_section_test : public gui_test {};

TEST_F(gui_section_test, a_section_stretches_into_its_destination_at_the_width_scale) {
    write_cells("cells.png");
    gui_section::init(
        config("[section]\nid=\"plain\"\nimage=\"test/cells.png\"\nrect=\"4,0,11,3\"\n[/section]\n"
               "[section]\nid=\"packed\"\nimage=\"test/cells.png\"\nrect=\"0,0,7,7\"\n"
               "frame_info=\"2,3,1,0,8,0,5,5\"\n[/section]\n"));
    const pixel_model::picture cells = pixel_model::load("images/test/cells.png");

    // Twice the natural size: exactly the destination, each texel 2 x 2.
    gui_section::get("plain")->blit(10, 10, 16, 8);
    // Packed pixels at (x + 2 * 2, y + 2 * 3), size (w - 2 * 3, h - 2 * 3).
    gui_section::get("packed")->blit(40, 10, 16, 16);
    // Narrower than the rect: scale 0, the adjustments vanish and the draw area fills all.
    gui_section::get("packed")->blit(70, 10, 6, 6);
    pixel_model want(100, 30, rgba_word(0, 0, 0));
    want.draw_section(cells, rect(4, 0, 8, 4), 10, 10, 16, 8);
    want.draw_section(cells, rect(8, 0, 5, 5), 44, 16, 10, 10);
    want.draw_section(cells, rect(8, 0, 5, 5), 70, 10, 6, 6);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 100, 30, want.words()));
    EXPECT_EQ(gui_section::get("plain")->area(), rect(4, 0, 8, 4));
}

TEST_F(gui_section_test, frame_info_needs_exactly_eight_numbers_and_later_ids_replace) {
    write_cells("cells.png");
    gui_section::init(config(
        "[section]\nid=\"seven\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n"
        "frame_info=\"1,1,1,1,4,4,4\"\n[/section]\n"
        "[section]\nid=\"nine\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n"
        "frame_info=\"1,1,1,1,4,4,4,4,4\"\n[/section]\n"
        "[section]\nid=\"twice\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n[/section]\n"
        "[section]\nid=\"twice\"\nimage=\"test/cells.png\"\nrect=\"12,4,15,7\"\n[/section]\n"));
    gui_section::get("seven")->blit(0, 0, 4, 4);
    gui_section::get("nine")->blit(10, 0, 4, 4);
    gui_section::get("twice")->blit(20, 0, 4, 4);
    std::vector<std::uint32_t> want;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool drawn = x % 10 < 4;
            want.push_back(!drawn ? rgba_word(0, 0, 0) : x < 20 ? colour(0, 0) : colour(3, 1));
        }
    }
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 24, 4, want));
}

TEST_F(gui_section_test, a_section_without_width_or_height_is_rejected_by_name) {
    std::string said;
    {
        diagnostics::capture err;
        gui_section::init(config(
            "[section]\nid=\"flat\"\nimage=\"gui/widgets.png\"\nrect=\"5,5,4,9\"\n[/section]\n"
            "[section]\nid=\"line\"\nimage=\"gui/widgets.png\"\nrect=\"5,5,9,4\"\n"
            "[/section]\n"));
        said = err.take();
    }
    EXPECT_NE(said.find("ERROR: GUI SECTION 'flat'"), std::string::npos) << said;
    EXPECT_NE(said.find("ERROR: GUI SECTION 'line'"), std::string::npos) << said;
    EXPECT_DEATH(gui_section::get("flat"), "no GUI section 'flat'");
}

TEST_F(gui_section_test, unknown_ids_stop_the_program) {
    EXPECT_DEATH(gui_section::get("no-such-section"),
                 regex_literal("ASSERTION FAILED: false in static const_gui_section_ptr "
                               "gui_section::get(const std::string&): no GUI section "
                               "'no-such-section'"));
    EXPECT_DEATH(framed_gui_element::get("no-such-frame"), "no framed GUI element 'no-such-frame'");
}

class framed_gui_element_test : public gui_test {};

TEST_F(framed_gui_element_test, draws_interior_edges_and_corners_upscaled_or_not) {
    write_cells("cells.png");
    framed_gui_element::init(
        config("[framed_gui_element]\nid=\"box\"\nimage=\"test/cells.png\"\nrect=\"0,0,11,7\"\n"
               "corner_height=4\n[/framed_gui_element]\n"
               "[framed_gui_element]\nid=\"bare\"\nimage=\"test/cells.png\"\nrect=\"4,0,7,7\"\n"
               "[/framed_gui_element]\n"));
    const pixel_model::picture cells = pixel_model::load("images/test/cells.png");
    const const_framed_gui_element_ptr box = framed_gui_element::get("box");
    box->blit(4, 4, 40, 20);
    box->blit(60, 4, 40, 30, true);
    // Without a corner height only the interior, the whole area, shows.
    framed_gui_element::get("bare")->blit(110, 4, 12, 12);
    pixel_model want(130, 40, rgba_word(0, 0, 0));
    want.draw_frame(cells, rect(0, 0, 12, 8), 4, 4, 4, 40, 20, 1);
    want.draw_frame(cells, rect(0, 0, 12, 8), 4, 60, 4, 40, 30, 2);
    want.draw_piece(cells, rect(4, 0, 4, 8), 110, 4, 12, 12);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 130, 40, want.words()));
    EXPECT_EQ(box->corner_height(), 4);
    EXPECT_EQ(framed_gui_element::get("bare")->corner_height(), 0);
}

TEST_F(framed_gui_element_test, the_skin_holds_every_piece_the_toolkit_and_game_ask_for) {
    for (const char* id :
         {"regular_button", "regular_button_pressed", "regular_button_focus", "default_button",
          "default_button_pressed", "default_button_focus", "empty_window", "regular_window"})
        EXPECT_TRUE(framed_gui_element::get(id)) << id;
    for (const char* id : {"scrollbar-vertical-up-arrow",
                           "scrollbar-vertical-down-arrow",
                           "scrollbar-vertical-handle-top",
                           "scrollbar-vertical-handle-middle",
                           "scrollbar-vertical-handle-bottom",
                           "scrollbar-vertical-background",
                           "slider_side_left",
                           "slider_side_right",
                           "slider_middle",
                           "slider_button",
                           "checkbox_ticked",
                           "checkbox_unticked",
                           "checkbox-empty",
                           "checkbox-filled",
                           "speech_dialog_arrow",
                           "speech_text_down_arrow",
                           "achievements_left",
                           "achievements_main",
                           "achievements_right",
                           "menu_button_normal",
                           "menu_button_down",
                           "skip_button_normal",
                           "skip_button_down",
                           "powerup_selector"})
        EXPECT_GT(gui_section::get(id)->area().w(), 0) << id;
}
