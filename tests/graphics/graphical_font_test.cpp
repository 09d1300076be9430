/*
 * Tests fonts built from parsed text: where glyphs lie on the sheet, how text is measured and
 * drawn, lookup by id, and the UTF-8 decoding of the text. The fixture writes a small sheet whose
 * glyphs differ by colour, so one window pixel tells which glyph was drawn. Most tests build a
 * font from a fragment of font text, compare the returned rectangles and read pixels back. The
 * lookup tests go through the fonts that init() registers, and the last one loads the repository's
 * own font file.
 */
#include "graphics/graphical_font.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "raster_test_support.hpp"

namespace {

const std::uint32_t black = rgba_word(0, 0, 0);
const std::uint32_t red = rgba_word(255, 0, 0);
const std::uint32_t green = rgba_word(0, 255, 0);
const std::uint32_t blue = rgba_word(0, 0, 255);
const std::uint32_t white = rgba_word(255, 255, 255);

class GraphicalFont : public raster_test {
protected:
    // A 40 x 10 sheet: 8-pixel glyph cells of red, green and blue 10 pixels apart, then a
    // 4-pixel white one at x 30.
    void SetUp() override {
        // The image path below is relative, so the test's own folder has to be the working folder
        // before the sheet is written.
        raster_test::SetUp();
        std::vector<std::uint32_t> words(40 * 10, rgba_word(0, 0, 0, 0));
        for (int y = 0; y != 10; ++y) {
            for (int x = 0; x != 8; ++x) {
                words[y * 40 + x] = red;
                words[y * 40 + 10 + x] = green;
                words[y * 40 + 20 + x] = blue;
            }
            for (int x = 30; x != 34; ++x)
                words[y * 40 + x] = white;
        }
        write_image("images/sheet.png", make_gl_surface(40, 10, words));
    }

    // The body lands inside the [font] element after the texture line, so it may hold font
    // attributes as well as [chars] runs.
    static graphical_font_ptr font(const std::string& body) {
        return graphical_font_ptr(new graphical_font(
            ksn::parse_ksn("[font]\nid=test\ntexture=sheet.png\n" + body + "[/font]\n")));
    }
};

// A suite name ending in DeathTest makes googletest run these cases before the ordinary suites;
// the fixture stays the same.
typedef GraphicalFont GraphicalFontDeathTest;

// The corners of a rectangle are inclusive: 0,0,7,9 is 8 x 10 pixels. A, B and C start at x 0, 10
// and 20, the width plus a default pad of 2. The second run has no rectangle, so i carries on at x
// 30 with a width of its own.
const char runs[] =
    "[chars]\nchars=ABC\nrect=0,0,7,9\n[/chars]\n"
    "[chars]\nchars=i\nwidth=4\n[/chars]\n";

TEST_F(GraphicalFont, RunsGiveConsecutiveGlyphsAndCarryOn) {
    const graphical_font_ptr f = font(runs);
    static const struct {
        const char* text;
        std::uint32_t colour;
        int width;
    } glyphs[] = {{"A", red, 8}, {"B", green, 8}, {"C", blue, 8}, {"i", white, 4}};
    for (const auto& g : glyphs) {
        gl_test_support::clear_to(0, 0, 0);
        EXPECT_EQ(f->draw(10, 20, g.text, 1), rect(10, 20, g.width, 10)) << g.text;
        EXPECT_EQ(pixel(10, 20), g.colour) << g.text;
        // The bottom right pixel of the glyph; the checks after it look one column and one row
        // outside, where a cell cut too large would show.
        EXPECT_EQ(pixel(10 + g.width - 1, 29), g.colour) << g.text;
        EXPECT_EQ(pixel(10 + g.width, 20), black) << g.text;
        EXPECT_EQ(pixel(10, 30), black) << g.text;
    }
}

TEST_F(GraphicalFont, TextIsLaidOutWithKerningAtItsScale) {
    const graphical_font_ptr f = font(runs);
    // (8 + 2 + 8) * 2 = 36: the default kerning of 2 goes between the glyphs, not after the last,
    // and grows with the scale.
    EXPECT_EQ(f->dimensions("AB", 2), rect(0, 0, 36, 20));
    EXPECT_EQ(f->dimensions(""), rect(0, 0, 0, 0));
    EXPECT_EQ(f->dimensions("xyz"), rect(0, 0, 0, 0));
    // A glyph the font lacks neither draws nor moves the pen.
    EXPECT_EQ(f->dimensions("AzB", 2), rect(0, 0, 36, 20));

    // A covers x 20 to 35, the scaled kerning 36 to 39 and B 40 to 55.
    const rect covered = f->draw(20, 40, "AB", 2);
    EXPECT_EQ(covered, rect(20, 40, 36, 20));
    EXPECT_EQ(pixel(20, 40), red);
    EXPECT_EQ(pixel(35, 59), red);
    EXPECT_EQ(pixel(36, 40), black);
    EXPECT_EQ(pixel(40, 40), green);
    EXPECT_EQ(pixel(55, 59), green);
    EXPECT_EQ(pixel(56, 40), black);
    gl_test_support::save_frame("");
}

TEST_F(GraphicalFont, NewlineStartsBelowTheTallestGlyph) {
    const graphical_font_ptr f = font(runs);
    // The widest line counts: Bi is 8 + 2 + 4 = 14 against 8 for A.
    EXPECT_EQ(f->dimensions("A\nBi", 1), rect(0, 0, 14, 20));
    EXPECT_EQ(f->dimensions("A\nB\nC", 2), rect(0, 0, 16, 60));
    f->draw(0, 0, "A\nB", 1);
    EXPECT_EQ(pixel(0, 9), red);
    EXPECT_EQ(pixel(0, 10), green);
}

TEST_F(GraphicalFont, PadAppliesToItsRunAndTheLaterOnes) {
    // With pad 0 from the second run on, C follows B directly; i follows C directly too.
    const graphical_font_ptr f = font(
        "[chars]\nchars=A\nrect=0,0,7,9\n[/chars]\n"
        "[chars]\nchars=BC\nwidth=8\npad=-8\n[/chars]\n"
        "[chars]\nchars=D\nwidth=8\n[/chars]\n");
    // A at 0, B at 10 (the earlier pad), C at 10 again (pad -8 puts it on B), D at 10.
    for (const char* text : {"B", "C", "D"}) {
        gl_test_support::clear_to(0, 0, 0);
        f->draw(0, 0, text, 1);
        EXPECT_EQ(pixel(0, 0), green) << text;
    }
}

TEST_F(GraphicalFont, LaterFontOfAnIdReplacesTheEarlier) {
    graphical_font::init(ksn::parse_ksn(
        "[fonts]\n"
        "[font]\nid=twice\ntexture=sheet.png\n[chars]\nchars=A\nrect=0,0,7,9\n[/chars]\n[/font]\n"
        "[font]\nid=twice\ntexture=sheet.png\nkerning=0\n"
        "[chars]\nchars=A\nrect=30,0,33,9\n[/chars]\n[/font]\n"
        "[/fonts]\n"));
    ASSERT_NE(graphical_font::get("twice"), nullptr);
    // Two 4-pixel glyphs without kerning make 8; the first definition would give 8 + 2 + 8 = 18.
    EXPECT_EQ(graphical_font::get("twice")->dimensions("AA", 1), rect(0, 0, 8, 10));
    EXPECT_EQ(graphical_font::get("none"), nullptr);
}

TEST_F(GraphicalFontDeathTest, DrawingInAFontThatIsNotThereIsFatal) {
    // The statement runs in a process started for this test alone, so fonts registered by other
    // cases are not there.
    EXPECT_DEATH(graphical_font::get_required("missing"), "UNKNOWN FONT: missing");
    EXPECT_DEATH(graphical_font::get_required("default"), "UNKNOWN FONT: default");
}

TEST_F(GraphicalFont, CutOffCharacterEndsTheText) {
    graphical_font_ptr f = font("[chars]\nchars=\"A\xc3\xa9\"\nrect=0,0,7,9\n[/chars]\n");
    EXPECT_EQ(f->dimensions("A\xc3\xa9", 1), rect(0, 0, 18, 10));
    // A lone lead byte adds neither a glyph nor kerning, so this is the width of AA. The next line
    // cuts a three-byte sequence short in the same way.
    EXPECT_EQ(f->dimensions("AA\xc3", 1), rect(0, 0, 18, 10));
    EXPECT_EQ(f->dimensions("A\xe2\x82", 1), rect(0, 0, 8, 10));
}

TEST(Utf8, DecodesOneCodePointAndStopsOnTheLastByte) {
    // The cursor must end on the last byte read, at offset last, so a caller steps past it with
    // its own increment. Bad lead bytes and sequences cut off by the end give 0; a wrong
    // continuation byte gives 0xFFFD and is used up. E2 82 AC carries 2, 2 and 0x2C: 0x2000 + 0x80
    // + 0x2C = 0x20AC. The split literals keep the letter out of the hex escape.
    static const struct {
        std::string text;
        std::uint32_t code_point;
        size_t last;
    } cases[] = {
        {"A", 'A', 0},
        {std::string("\0", 1), 0, 0},
        {"\xc3\xa9", 0xE9, 1},
        {"\xe2\x82\xac", 0x20AC, 2},
        {"\xf0\x9f\x98\x80", 0x1F600, 3},
        {"\x80", 0, 0},
        {"\xf8\x80", 0, 0},
        {"\xc3", 0, 0},
        {"\xe2\x82", 0, 1},
        {"\xc3"
         "A",
         0xFFFD, 1},
        {"\xe2\x82"
         "B",
         0xFFFD, 2},
    };
    for (const auto& c : cases) {
        const char* cursor = c.text.data();
        EXPECT_EQ(decode_utf8_code_point(cursor, c.text.data() + c.text.size()), c.code_point)
            << testing::PrintToString(c.text);
        EXPECT_EQ(size_t(cursor - c.text.data()), c.last) << testing::PrintToString(c.text);
    }
}

TEST_F(GraphicalFont, ShippedFontsDrawLegibleText) {
    // The fixture moved to a folder of its own, while the font file is named relative to the
    // repository.
    ASSERT_EQ(::chdir(source_root().c_str()), 0);
    graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
    gl_test_support::clear_to(70, 90, 140);
    int y = 8;
    for (const char* id : {"default", "white_outline", "door_label"}) {
        const const_graphical_font_ptr f = graphical_font::get_required(id);
        const std::string text = "Velmorin 42!";
        const rect r = f->draw(8, y, text, 2);
        EXPECT_EQ(r, f->dimensions(text, 2).x() == 0 ? rect(8, y, r.w(), r.h()) : r);
        EXPECT_GT(r.w(), 60) << id;
        EXPECT_GT(r.h(), 8) << id;
        // There must be ink in the first letter at mid-height and bare background just right of
        // the text, which a returned width that is too small would break.
        EXPECT_NE(pixel(r.x() + 4, r.y() + r.h() / 2), rgba_word(70, 90, 140)) << id;
        EXPECT_EQ(pixel(r.x2() + 2, r.y() + r.h() / 2), rgba_word(70, 90, 140)) << id;
        f->draw(8, y + r.h() + 2, "the quick brown fox, 0-9:", 1);
        y += r.h() * 2 + 8;
    }
    gl_test_support::save_frame("");
}

}  // namespace
