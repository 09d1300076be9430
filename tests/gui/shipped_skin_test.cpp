// The skin's pieces of the speech window, the answer cursor and the editor's tool icons, drawn as
// the game and the editor put them together: the frame closes round the pane wherever the window
// stands, its stretched pieces stretch cleanly, the shipped arrow stands on it, and the icons fill
// their buttons at 26 x 26. Every frame is saved to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "graphics/color_utils.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "gui/border_widget.hpp"
#include "gui/button.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section.hpp"
#include "gui/gui_section_widget.hpp"
#include "gui_test_support.hpp"

namespace {

const std::uint32_t sky = 0xffe6b478;  // (120, 180, 230)

bool colour_key(std::uint32_t p) {
    const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
    return (r == 111 && g == 109 && b == 81) || (r == 249 && g == 48 && b == 61);
}

class ShippedSkin : public gui_test {
protected:
    // The section's pixels cut from its image.
    pixel_model::picture cut(const std::string& id) {
        const rect& a = gui_section::get(id)->area();
        const pixel_model::picture sheet = pixel_model::load("images/" + image_of(id));
        pixel_model::picture out;
        out.w = a.w();
        out.h = a.h();
        for (int y = a.y(); y < a.y2(); ++y) {
            for (int x = a.x(); x < a.x2(); ++x)
                out.words.push_back(sheet.at(x, y));
        }
        return out;
    }

    std::string image_of(const std::string& id) const {
        for (auto i = skin_->begin_child("section"); i != skin_->end_child("section"); ++i) {
            if (i->second->attr("id").str() == id) return i->second->attr("image").str();
        }
        ADD_FAILURE() << "no section " << id;
        return "";
    }

    static rect area(const char* id) { return gui_section::get(id)->area(); }

    static std::vector<std::uint32_t> frame() {
        return gl_test_support::read_frame(0, 0, gl_test_support::window_width,
                                           gl_test_support::window_height);
    }
};

// Opaque or clear, and no colour key: the texture loader would punch holes in the piece.
void expect_clean_pixels(const pixel_model::picture& p, const std::string& id) {
    for (std::uint32_t w : p.words) {
        const unsigned alpha = w >> 24;
        EXPECT_TRUE(alpha == 0 || alpha == 255) << id;
        if (alpha) {
            EXPECT_FALSE(colour_key(w)) << id;
        }
    }
}

TEST_F(ShippedSkin, SpeechWindowFramesItsPaneAtTheBottomAndAtTheTop) {
    const rect tc = area("speech_dialog_top_corner"), bc = area("speech_dialog_bottom_corner"),
               te = area("speech_dialog_top_edge"), be = area("speech_dialog_bottom_edge"),
               se = area("speech_dialog_side_edge"), ar = area("speech_dialog_arrow"),
               da = area("speech_text_down_arrow");
    // The corners meet the edges: the window lays them out by the corners' sizes.
    EXPECT_EQ(tc.w(), se.w());
    EXPECT_EQ(bc.w(), se.w());
    EXPECT_EQ(tc.h(), te.h());
    EXPECT_EQ(bc.h(), be.h());
    // The pointer is drawn 32 pixels over the pane, its tip on the frame's top edge.
    EXPECT_EQ(2 * te.h(), 32);
    // What stretches is alike all along: the edges' columns and the side's rows.
    for (const char* id : {"speech_dialog_top_edge", "speech_dialog_bottom_edge"}) {
        const pixel_model::picture p = cut(id);
        for (int y = 0; y < p.h; ++y) {
            for (int x = 1; x < p.w; ++x)
                EXPECT_EQ(p.at(x, y), p.at(0, y)) << id << " " << x << "," << y;
        }
    }
    const pixel_model::picture side = cut("speech_dialog_side_edge");
    for (int y = 1; y < side.h; ++y) {
        for (int x = 0; x < side.w; ++x)
            EXPECT_EQ(side.at(x, y), side.at(x, 0)) << "side edge " << x << "," << y;
    }
    for (const char* id : {"speech_dialog_top_corner", "speech_dialog_bottom_corner",
                           "speech_dialog_top_edge", "speech_dialog_bottom_edge",
                           "speech_dialog_side_edge", "cursor"}) {
        expect_clean_pixels(cut(id), id);
    }

    const graphics::color pane(85, 53, 53, 255);
    const const_graphical_font_ptr font = graphical_font::get("default");
    ASSERT_TRUE(font);
    const int vw = gl_test_support::window_width, vh = gl_test_support::window_height;
    const struct {
        const char* label;
        int y;
    } placements[] = {{"bottom", vh - 70}, {"top", 2 * tc.h() + 50}};
    for (const auto& place : placements) {
        SCOPED_TRACE(place.label);
        gl_test_support::clear_to(120, 180, 230);
        // Laid out and drawn as the speech window is.
        const int x = 2 * tc.w(), y = place.y, w = vw - 4 * tc.w(), h = 80 - 2 * bc.h();
        const int x2 = x + w, y2 = y + h;
        graphics::draw_rect(rect(x, y, w, h), pane);
        gui_section::get("speech_dialog_top_corner")
            ->blit(x - 2 * tc.w(), y - 2 * tc.h(), 2 * tc.w(), 2 * tc.h());
        gui_section::get("speech_dialog_top_corner")
            ->blit(x2 - 1, y - 2 * tc.h(), -2 * tc.w(), 2 * tc.h());
        gui_section::get("speech_dialog_top_edge")->blit(x, y - 2 * te.h(), w, 2 * te.h());
        gui_section::get("speech_dialog_bottom_corner")->blit(x - 2 * bc.w(), y2, 2 * bc.w(),
                                                            2 * bc.h());
        gui_section::get("speech_dialog_bottom_corner")->blit(x2 - 1, y2, -2 * bc.w(),
                                                            2 * bc.h());
        gui_section::get("speech_dialog_bottom_edge")->blit(x, y2, w, 2 * be.h());
        gui_section::get("speech_dialog_side_edge")->blit(x - 2 * se.w(), y, 2 * se.w(), h);
        gui_section::get("speech_dialog_side_edge")->blit(x2 - 1, y, -2 * se.w(), h);
        gui_section::get("speech_dialog_arrow")
            ->blit(60, y - 2 * ar.h() - 32, 2 * ar.w(), 2 * ar.h());
        const rect text(x - 30, y - 30, w + 60, h + 60);
        glColor4ub(255, 187, 10, 255);
        const char* lines[] = {"Welcome, traveller!", "Mind the ants."};
        int top = text.y() + (text.h() - font->dimensions(lines[0]).h() -
                              font->dimensions(lines[1]).h()) / 2;
        for (const char* line : lines) {
            const rect r = font->draw(text.x() + text.w() / 2 - font->dimensions(line).w() / 2,
                                      top - 2, line);
            top = r.y2() + 4;
        }
        glColor4ub(255, 255, 255, 255);
        gui_section::get("speech_text_down_arrow")
            ->blit(text.x2() - 10 - 2 * da.w(), text.y2() - 10 - 2 * da.h(), 2 * da.w(),
                   2 * da.h());
        if (place.y < vh / 2) {
            // The answers' box below, the cursor beside the chosen answer.
            framed_gui_element::get("regular_window")->blit(40, 150, 150, 40, true);
            glColor4ub(255, 187, 10, 255);
            const rect answer = font->draw(60, 160, "Yes, please.");
            glColor4ub(255, 255, 255, 255);
            gui_section::get("cursor")->blit(answer.x2(), answer.y(), 2 * area("cursor").w(),
                                             2 * area("cursor").h());
        }
        graphics::flush_blit_texture();
        const std::vector<std::uint32_t> got = frame();
        gl_test_support::save_frame(place.label);

        // No gap where the pieces meet: the frame covers everything round the pane up to its
        // rounded outer corners, as far as the screen shows it.
        const int left = x - 2 * se.w(), right = x2 - 1 + 2 * se.w();
        const int top_edge = y - 2 * tc.h(), bottom_edge = std::min(vh, y2 + 2 * bc.h());
        for (int py = top_edge; py < bottom_edge; ++py) {
            for (int px = left; px < right; ++px) {
                const bool corner = (px < left + 2 || px >= right - 2) &&
                                    (py < top_edge + 2 || py >= y2 + 2 * bc.h() - 2);
                if (!corner) {
                    ASSERT_NE(got[size_t(py) * vw + px], sky) << "a gap at " << px << "," << py;
                }
            }
        }
        for (std::uint32_t p : got)
            ASSERT_FALSE(colour_key(p));
    }
    // The cursor is as tall as a line of the answers' text.
    EXPECT_EQ(2 * area("cursor").h(), font->dimensions("Yes").h());
}

TEST_F(ShippedSkin, ToolIconsFillThePaletteButtons) {
    const char* const icons[] = {"editor_draw_rect",  "editor_rect_select", "editor_wand",
                                 "editor_pencil",     "editor_eyedropper",  "editor_add_object",
                                 "editor_select_object"};
    std::set<std::vector<std::uint32_t>> distinct;
    for (const char* id : icons) {
        SCOPED_TRACE(id);
        const pixel_model::picture p = cut(id);
        // Shown at 26 x 26: each art pixel two screen pixels wide.
        EXPECT_EQ(p.w, 13);
        EXPECT_EQ(p.h, 13);
        expect_clean_pixels(p, id);
        int opaque = 0;
        for (std::uint32_t w : p.words)
            opaque += (w >> 24) == 255;
        EXPECT_GE(opaque, 30);
        EXPECT_LT(opaque, 13 * 13) << "the button should show round it";
        distinct.insert(p.words);
    }
    EXPECT_EQ(distinct.size(), std::size(icons));

    // The palette as the editor builds it: three columns of bordered buttons, the selected
    // tool framed in white.
    gl_test_support::clear_to(46, 44, 62);
    gui::grid palette(3);
    for (size_t i = 0; i < std::size(icons); ++i) {
        const gui::widget_ptr button = std::make_shared<gui::button>(
            std::make_shared<gui::gui_section_widget>(icons[i], 26, 26), nullptr);
        palette.add_col(std::make_shared<gui::border_widget>(
            button, i == 3 ? graphics::color(255, 255, 255, 255) : graphics::color(0, 0, 0, 0),
            2));
    }
    palette.finish_row();
    palette.set_loc(5, 5);
    palette.draw();
    graphics::flush_blit_texture();
    // And each icon alone at twice its size on the lit and the pressed button's face.
    for (size_t i = 0; i < std::size(icons); ++i) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            const int x = 8 + int(i) * 34, y = 130 + pressed * 30;
            framed_gui_element::get(pressed ? "regular_button_pressed" : "regular_button")
                ->blit(x - 2, y - 2, 30, 30);
            gui_section::get(icons[i])->blit(x, y, 26, 26);
        }
    }
    graphics::flush_blit_texture();
    const std::vector<std::uint32_t> got = frame();
    gl_test_support::save_frame("");
    for (std::uint32_t p : got)
        ASSERT_FALSE(colour_key(p));
}

}  // namespace
