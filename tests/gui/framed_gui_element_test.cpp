#include "gui/framed_gui_element.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"
#include "gui/gui_section.hpp"
#include "gui_test_support.hpp"

using namespace skin_test_support;

class FramedGuiElement : public gui_test {};

TEST_F(FramedGuiElement, UnknownIdsStopTheProgram) {
    EXPECT_DEATH(framed_gui_element::get("no-such-frame"),
                 regex_literal("ASSERTION FAILED: false in static const_framed_gui_element_ptr "
                               "framed_gui_element::get(const std::string&): no framed GUI "
                               "element 'no-such-frame'"));
}

TEST_F(FramedGuiElement, DrawsInteriorEdgesAndCornersUpscaledOrNot) {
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

TEST_F(FramedGuiElement, TheSkinHoldsEveryPieceTheToolkitAndGameAskFor) {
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
