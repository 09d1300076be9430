/*
 * Registers GUI sections from small skin texts and compares what they draw with a pixel model
 * built from the same image. Later tests feed in faulty numbers and check that the report names
 * the element and that asking for it afterwards ends the process. Entries take effect only through
 * init, so each test calls it before fetching its ids, and a capture surrounds init where the
 * report is examined.
 */
#include "gui/gui_section.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui_test_support.hpp"

using namespace skin_test_support;

class GuiSection : public gui_test {};

TEST_F(GuiSection, ASectionStretchesIntoItsDestinationAtTheWidthScale) {
    write_cells("cells.png");
    // Rect corners are inclusive, so 4,0,11,3 is 8 by 4. In frame_info the first two numbers shift
    // the position, they and the next two reduce the size, and the last four give the packed area.
    // At 16 / 8 = scale 2 the width is 16 - 2 * (2 + 1) = 10.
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

TEST_F(GuiSection, FrameInfoNeedsExactlyEightNumbersAndLaterIdsReplace) {
    write_cells("cells.png");
    gui_section::init(config(
        "[section]\nid=\"seven\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n"
        "frame_info=\"1,1,1,1,4,4,4\"\n[/section]\n"
        "[section]\nid=\"nine\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n"
        "frame_info=\"1,1,1,1,4,4,4,4,4\"\n[/section]\n"
        "[section]\nid=\"twice\"\nimage=\"test/cells.png\"\nrect=\"0,0,3,3\"\n[/section]\n"
        "[section]\nid=\"twice\"\nimage=\"test/cells.png\"\nrect=\"12,4,15,7\"\n[/section]\n"));
    // With seven or nine numbers the frame_info is ignored and the rect is drawn, which is cell 0,
    // 0. Had the numbers been used, the area at 4, 4 would have shown another colour.
    gui_section::get("seven")->blit(0, 0, 4, 4);
    gui_section::get("nine")->blit(10, 0, 4, 4);
    gui_section::get("twice")->blit(20, 0, 4, 4);
    std::vector<std::uint32_t> want;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Three squares of 4 pixels start at x 0, 10 and 20; the last shows cell 3, 1 from the
            // second entry with that id.
            const bool drawn = x % 10 < 4;
            want.push_back(!drawn ? rgba_word(0, 0, 0) : x < 20 ? colour(0, 0) : colour(3, 1));
        }
    }
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 24, 4, want));
}

TEST_F(GuiSection, ASectionWithoutWidthOrHeightIsRejectedByName) {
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

// Numbers beyond what any image holds are refused before anything computes with them: a rect
// spanning the int range, a huge corner, adjustments that the scale multiplies.
TEST_F(GuiSection, SkinNumbersOutOfBoundsAreRejectedByName) {
    write_cells("cells.png");
    const struct {
        const char* element;
        const char* id;
        const char* key;
        const char* value;
    } cases[] = {
        {"section", "wide", "rect", "-2147483648,0,2147483647,3"},
        {"section", "beyond_int", "rect", "0,0,4294967299,3"},
        {"section", "adjusted", "frame_info", "2000000000,0,0,0,0,0,4,4"},
        {"framed_gui_element", "cornered", "corner_height", "2000000000"},
        {"framed_gui_element", "spanning", "rect", "-2147483648,0,2147483647,7"},
    };
    std::string skin;
    for (const auto& c : cases) {
        // A case that tests another key gets a valid rect, so the key under test is the only
        // reason for refusal.
        const std::string rect_key = std::string(c.key) == "rect" ? "" : "rect=\"0,0,7,7\"\n";
        skin += std::string("[") + c.element + "]\nid=\"" + c.id +
                "\"\nimage=\"test/cells.png\"\n" + rect_key + c.key + "=\"" + c.value + "\"\n[/" +
                c.element + "]\n";
    }
    skin += "[section]\nid=\"edge\"\nimage=\"test/cells.png\"\nrect=\"-16384,0,16384,3\"\n"
            "frame_info=\"16384,0,0,0,0,0,4,4\"\n[/section]\n";
    std::string said;
    {
        diagnostics::capture err;
        // Both loaders get the same text, and each reports the entries of its own kind.
        gui_section::init(config(skin));
        framed_gui_element::init(config(skin));
        said = err.take();
    }
    for (const auto& c : cases) {
        const std::string kind =
            std::string(c.element) == "section" ? "GUI SECTION" : "FRAMED GUI ELEMENT";
        EXPECT_NE(said.find("ERROR: " + kind + " '" + c.id + "'"), std::string::npos)
            << c.id << "\n"
            << said;
        EXPECT_NE(said.find(std::string("IN \"") + c.key + "\", BEYOND 16384 EITHER WAY; IT IS LEFT OUT"),
                  std::string::npos)
            << said;
    }
    EXPECT_DEATH(gui_section::get("wide"), "no GUI section 'wide'");
    EXPECT_DEATH(framed_gui_element::get("cornered"), "no framed GUI element 'cornered'");
    // At the bounds the numbers are kept and drawing them stays within int.
    gui_section::get("edge")->blit(0, 0, 100000, 4);
    EXPECT_EQ(gui_section::get("edge")->area().w(), 32769);
}

TEST_F(GuiSection, UnknownIdsStopTheProgram) {
    // The expected message contains parentheses, which a death check would read as regular
    // expression syntax, so it is passed through regex_literal.
    EXPECT_DEATH(gui_section::get("no-such-section"),
                 regex_literal("ASSERTION FAILED: false in static const_gui_section_ptr "
                               "gui_section::get(const std::string&): no GUI section "
                               "'no-such-section'"));
}
