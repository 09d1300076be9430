/*
 * Checks the lookup and the drawing of the skin's frames. One test defines two small frames over a
 * test picture and compares their drawing, at normal and double scale, with a model built from the
 * same picture. Another asks the skin for a list of frames and sections by id and lays them out on
 * one sheet, which is saved rather than compared. Looking up an unknown frame id ends the program,
 * so there a successful lookup is itself a check.
 */
#include "gui/framed_gui_element.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"
#include "gui/gui_section.hpp"
#include "gui_test_support.hpp"

using namespace skin_test_support;

class FramedGuiElement : public gui_test {};

TEST_F(FramedGuiElement, UnknownIdsStopTheProgram) {
    // The statement runs in a child process, so the abort does not end the test run. The message
    // is full of characters special to regular expressions, hence regex_literal.
    EXPECT_DEATH(framed_gui_element::get("no-such-frame"),
                 regex_literal("ASSERTION FAILED: false in static const_framed_gui_element_ptr "
                               "framed_gui_element::get(const std::string&): no framed GUI "
                               "element 'no-such-frame'"));
}

TEST_F(FramedGuiElement, DrawsInteriorEdgesAndCornersUpscaledOrNot) {
    // The picture must exist before the configuration that names it is used and before the model
    // loads it.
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
    // The configured rect names its last pixel, not its size: 0,0,11,7 is an area of 12 by 8. In
    // the same way 4,0,7,7 below is 4 by 8.
    want.draw_frame(cells, rect(0, 0, 12, 8), 4, 4, 4, 40, 20, 1);
    want.draw_frame(cells, rect(0, 0, 12, 8), 4, 60, 4, 40, 30, 2);
    want.draw_piece(cells, rect(4, 0, 4, 8), 110, 4, 12, 12);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 130, 40, want.words()));
    EXPECT_EQ(box->corner_height(), 4);
    EXPECT_EQ(framed_gui_element::get("bare")->corner_height(), 0);
}

TEST_F(FramedGuiElement, TheSkinHoldsEveryPieceTheToolkitAndGameAskFor) {
    // Each piece is drawn the way the toolkit draws it, and the sheet is saved to look at.
    gl_test_support::clear_to(70, 80, 60);
    // Three to a row, 64 pixels apart, with rows 30 apart: number 4 goes to x = 4 + 64 = 68 and y
    // = 4 + 30 = 34.
    const char* frames[] = {"regular_button", "regular_button_pressed", "regular_button_focus",
                            "default_button", "default_button_pressed", "default_button_focus"};
    for (int i = 0; i != 6; ++i)
        framed_gui_element::get(frames[i])->blit(4 + (i % 3) * 64, 4 + (i / 3) * 30, 60, 26);
    framed_gui_element::get("empty_window")->blit(4, 64, 96, 64, true);
    framed_gui_element::get("regular_window")->blit(104, 64, 96, 64, true);
    const char* sections[] = {"scrollbar-vertical-up-arrow",
                              "scrollbar-vertical-handle-top",
                              "scrollbar-vertical-handle-middle",
                              "scrollbar-vertical-handle-bottom",
                              "scrollbar-vertical-background",
                              "scrollbar-vertical-down-arrow",
                              "slider_side_left",
                              "slider_middle",
                              "slider_side_right",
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
                              "powerup_selector"};
    // The windows above end at y = 128, so the sections start clear of them.
    int x = 4, y = 132;
    for (const char* id : sections) {
        const const_gui_section_ptr s = gui_section::get(id);
        ASSERT_GT(s->area().w(), 0) << id;
        ASSERT_GT(s->area().h(), 0) << id;
        // Pieces are drawn at double size, and one that would pass x = 252 starts a new row: at x
        // = 230 a piece 16 wide would reach 262. The row step of 34 leaves room for pieces up to
        // 17 pixels high.
        if (x + 2 * s->area().w() > 252) {
            x = 4;
            y += 34;
        }
        s->blit(x, y, 2 * s->area().w(), 2 * s->area().h());
        x += 2 * s->area().w() + 2;
    }
    gl_test_support::save_frame("");
}
