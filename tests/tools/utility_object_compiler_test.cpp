// The object compiler run by the program on copies of the content: what becomes an area, how
// areas are shared, sorted and packed, the compiled form of the elements, the sheets' pixels,
// the files it writes or reports, and the same bytes from two runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/test_support.hpp"
#include "object_compiler_test_support.hpp"

namespace {

using namespace compiler_test;

// An element of a compiled file and one of its attributes: "file#id.attribute".
struct attribute_check {
    std::string where;
    // Empty: the attribute is absent.
    std::string value;
};

// The pixels of a rectangle of a sheet equal those of the picture from (x, y).
struct pixel_check {
    int sheet;
    rect area;
    std::string picture;
    // The top left corner in the picture. Width and height are those of area, so a trimmed margin
    // is skipped by starting further in.
    int x, y;
};

// One run of the compiler and what must hold after it. The table fills the fields by position, so
// an unneeded list in the middle is written as {} and only trailing fields can be left out; a
// field inserted in the middle shifts the values of the cases.
struct compiler_case {
    // The case's name in the test's name.
    const char* tag;
    const char* name;
    // Written over the copy, whose object types and GUI files are taken away first unless the
    // case keeps the shipped content; "data/gui.cfg" is an empty GUI configuration by default.
    std::vector<std::pair<std::string, std::string>> files = {};
    // The images the content refers to. The rectangles of a picture are its drawn parts and the
    // rest is margin: 20 x 10 with rect(2, 2, 16, 6) has a margin of 2 on each side.
    std::vector<picture> pictures = {};
    bool succeeds;
    // Pieces of text looked for in the log. TooTall uses both lists to show that the height was
    // refused and not the width, and TooManyPictures to show that 129 frames are reported while
    // 128 are not.
    std::vector<std::string> log_has = {}, log_lacks = {};
    // frame_info holds eight numbers for each frame: the margins cut off at the left, top, right
    // and bottom, then x, y, width and height on the sheet. In Trimmed the first frame is 12 x 10
    // with a drawn part of 6 x 8 at (2, 1), so its margins are 2, 1, 12 - 8 = 4 and 10 - 9 = 1.
    // The second frame follows at x = 6, which makes the area 6 + 10 = 16 wide and puts the next
    // area at x = 16.
    std::vector<attribute_check> attributes = {};
    std::vector<pixel_check> pixels = {};
    std::vector<std::string> exist = {}, missing = {};
    // Whole sheets that must be empty: 1024 x 1024 and every pixel transparent.
    std::vector<int> empty_sheets = {};
    bool shipped_content = false;
    // Folders made where the run wants to write files.
    std::vector<std::string> in_the_way = {};
};

// The body has to be empty or end with a line break, here and in the helpers below, because the
// closing tag follows it directly.
std::string object_type(const std::string& id, const std::string& body) {
    return "[object_type]\nid=\"" + id + "\"\n" + body + "[/object_type]\n";
}

std::string element(const std::string& kind, const std::string& id, const std::string& keys) {
    return "[" + kind + "]\nid=\"" + id + "\"\n" + keys + "[/" + kind + "]\n";
}

// The string r gives the first and the last pixel, both included: "0,0,1023,1023" is 1024 x 1024
// and "0,50,99,56" is 100 x 7. The rect class used for pictures and checks takes a width and a
// height instead.
std::string section(const std::string& id, const std::string& image, const std::string& r) {
    return element("section", id, "image=\"" + image + "\"\nrect=\"" + r + "\"\n");
}

std::string gui(const std::string& body, const std::string& keys = "") {
    return "[gui]\n" + keys + body + "[/gui]\n";
}

picture full(const std::string& name, int w, int h) {
    return picture{name, w, h, {rect(0, 0, w, h)}};
}

const char gui_cfg[] = "data/gui.cfg";
const char compiled_gui[] = "data/compiled/gui.cfg";

std::string compiled_object(const std::string& id) {
    return "data/compiled/objects/" + id + ".cfg";
}

// Expected places follow from the order of packing and the best fit of the packer. In
// SectionOnSheet3 three full areas use up sheets 0 to 2, p1 takes the top 50 rows of sheet 3 and
// p2, 100 x 7, lies below it, leaving a strip of 924 x 7 at (100, 50). The section trimmed to 16 x
// 6 fits that strip best. Its compiled rect is moved back by the margins but keeps the old size,
// so it starts at 100 - 2 = 98 and 50 - 2 = 48.
const compiler_case compiler_cases[] = {
    {"NoArea",
     "with no area at all sheet 0 is still written, empty",
     {},
     {},
     true,
     {},
     {},
     {},
     {},
     {"images/compiled-0.png", compiled_gui},
     {"images/compiled-1.png"},
     {0}},

    {"FullSheet",
     "an area of 1024 x 1024 fills a sheet alone and leaves no free strip",
     {{gui_cfg, gui(section("big", "fx/big.png", "0,0,1023,1023") +
                    section("small", "fx/small.png", "0,0,7,7"))}},
     {full("fx/big.png", 1024, 1024), full("fx/small.png", 8, 8)},
     true,
     {},
     {},
     {{"data/compiled/gui.cfg#big.image", "compiled-0.png"},
      {"data/compiled/gui.cfg#big.frame_info", "0,0,0,0,0,0,1024,1024"},
      {"data/compiled/gui.cfg#small.image", "compiled-1.png"},
      {"data/compiled/gui.cfg#small.frame_info", "0,0,0,0,0,0,8,8"}},
     {{1, rect(0, 0, 8, 8), "fx/small.png", 0, 0}},
     {"images/compiled-1.png"},
     {"images/compiled-2.png"}},

    {"TooWide",
     "an area 1025 pixels wide stops the run before anything is written",
     {{gui_cfg, gui(section("wide", "fx/wide.png", "0,0,1024,3"))}},
     {full("fx/wide.png", 1026, 4)},
     false,
     {"anim->width"},
     {},
     {},
     {},
     {},
     {"images/compiled-0.png", compiled_gui}},

    {"TooTall",
     "an area 1025 pixels high stops the run as well",
     {{gui_cfg, gui(section("tall", "fx/tall.png", "0,0,3,1024"))}},
     {full("fx/tall.png", 4, 1026)},
     false,
     {"anim->height"},
     {"anim->width"},
     {},
     {},
     {},
     {"images/compiled-0.png", compiled_gui}},

    {"SectionOnSheet3",
     "a section of 20 x 10 with a margin of 2 packed at (100, 50) of sheet 3",
     {{gui_cfg, gui(section("f0", "fx/f0.png", "0,0,1023,1023") +
                    section("f1", "fx/f1.png", "0,0,1023,1023") +
                    section("f2", "fx/f2.png", "0,0,1023,1023") +
                    section("p1", "fx/strip.png", "0,0,1023,49") +
                    section("p2", "fx/strip.png", "0,50,99,56") +
                    section("s", "fx/margin.png", "0,0,19,9"))}},
     {full("fx/f0.png", 1024, 1024), full("fx/f1.png", 1024, 1024), full("fx/f2.png", 1024, 1024),
      full("fx/strip.png", 1024, 57), picture{"fx/margin.png", 20, 10, {rect(2, 2, 16, 6)}}},
     true,
     {},
     {},
     {{"data/compiled/gui.cfg#s.image", "compiled-3.png"},
      {"data/compiled/gui.cfg#s.rect", "98,48,117,57"},
      {"data/compiled/gui.cfg#s.frame_info", "2,2,2,2,100,50,16,6"}},
     {{3, rect(100, 50, 16, 6), "fx/margin.png", 2, 2},
      {3, rect(0, 50, 100, 7), "fx/strip.png", 0, 50}},
     {"images/compiled-3.png"},
     {"images/compiled-4.png"}},

    {"TwoPictures",
     "two pictures of 8 x 8 without margins lie side by side whatever their layout was",
     {{"data/objects/pair.cfg",
       object_type("pair", element("animation", "normal",
                                   "image=\"fx/pair.png\"\nx=0\ny=0\nw=8\nh=8\nframes=2\n"
                                   "frames_per_row=1\npad=4\n"))}},
     {picture{"fx/pair.png", 8, 20, {rect(0, 0, 8, 8), rect(0, 12, 8, 8)}}},
     true,
     {"OBJECT: pair -> data/objects//pair.cfg"},
     {},
     {{compiled_object("pair") + "#normal.frame_info", "0,0,0,0,0,0,8,8,0,0,0,0,8,0,8,8"},
      {compiled_object("pair") + "#normal.rect", "0,0,7,7"},
      {compiled_object("pair") + "#normal.image", "compiled-0.png"},
      {compiled_object("pair") + "#normal.frames_per_row", "1"},
      {compiled_object("pair") + "#normal.frames", "2"},
      {compiled_object("pair") + "#normal.x", ""},
      {compiled_object("pair") + "#normal.h", ""},
      {compiled_object("pair") + "#normal.pad", ""}},
     {{0, rect(0, 0, 8, 8), "fx/pair.png", 0, 0}, {0, rect(8, 0, 8, 8), "fx/pair.png", 0, 12}}},

    {"Trimmed",
     "trimmed pictures take the sum of their widths and the tallest height",
     {{"data/objects/trim.cfg",
       object_type("trim", element("animation", "normal",
                                   "image=\"fx/trim.png\"\nrect=\"0,0,11,9\"\nframes=2\n"))},
      {gui_cfg, gui(section("next", "fx/next.png", "0,0,3,1"))}},
     {picture{"fx/trim.png", 24, 10, {rect(2, 1, 6, 8), rect(13, 3, 10, 4)}},
      full("fx/next.png", 4, 2)},
     true,
     {},
     {},
     {{compiled_object("trim") + "#normal.frame_info", "2,1,4,1,0,0,6,8,1,3,1,3,6,0,10,4"},
      {compiled_object("trim") + "#normal.rect", "-2,-1,9,8"},
      {"data/compiled/gui.cfg#next.frame_info", "0,0,0,0,16,0,4,2"}},
     {{0, rect(0, 0, 6, 8), "fx/trim.png", 2, 1}, {0, rect(6, 0, 10, 4), "fx/trim.png", 13, 3}}},

    {"Shared",
     "elements of one region share one area, in one file or in several; another pad is another "
     "region",
     {{gui_cfg, gui(section("a", "fx/ab.png", "0,0,9,9") + section("b", "fx/ab.png", "10,0,19,9") +
                    element("section", "c", "image=\"fx/ab.png\"\nrect=\"0,0,9,9\"\npad=1\n"))},
      {"data/gui/hud.cfg",
       gui(element("animation", "hud_a", "image=\"fx/ab.png\"\nx=0\ny=0\nw=10\nh=10\n"))},
      {"data/objects/sharer.cfg",
       object_type("sharer",
                   element("animation", "normal", "image=\"fx/ab.png\"\nrect=\"0,0,9,9\"\n"))}},
     {full("fx/ab.png", 20, 10)},
     true,
     {},
     {},
     {{"data/compiled/gui.cfg#a.frame_info", "0,0,0,0,0,0,10,10"},
      {"data/compiled/gui.cfg#b.frame_info", "0,0,0,0,10,0,10,10"},
      {"data/compiled/gui.cfg#c.frame_info", "0,0,0,0,20,0,10,10"},
      {"data/compiled/gui/hud.cfg#hud_a.image", "compiled-0.png"},
      {"data/compiled/gui/hud.cfg#hud_a.rect", "0,0,9,9"},
      {"data/compiled/gui/hud.cfg#hud_a.frame_info", "0,0,0,0,0,0,10,10"},
      {compiled_object("sharer") + "#normal.rect", "0,0,9,9"},
      {compiled_object("sharer") + "#normal.frame_info", "0,0,0,0,0,0,10,10"}}},

    {"LeftOut",
     "palettes, no image, no width and images named by any no_compile_image are left as they were",
     {{gui_cfg,
       gui(element("section", "nc1_section", "image=\"fx/nc1.png\"\nx=0\ny=0\nw=4\nh=4\n") +
           section("packed", "fx/small.png", "0,0,7,7"))},
      {"data/gui/hud.cfg",
       gui(element("animation", "nc2_hud", "image=\"fx/nc2.png\"\nx=0\ny=0\nw=4\nh=4\npad=2\n"),
           "no_compile_image=\" fx/other.png,, fx/nc1.png \"\n")},
      {"data/objects/outs.cfg",
       object_type(
           "outs",
           element("animation", "normal",
                   "image=\"fx/p.png\"\nx=0\ny=0\nw=4\nh=4\npad=2\npalettes=\"shade\"\n") +
               element("animation", "no_image", "x=0\ny=0\nw=4\nh=4\npad=2\n") +
               element("animation", "no_width", "image=\"fx/small.png\"\nx=0\ny=0\nw=0\nh=4\n") +
               "no_compile_image=\"fx/nc2.png\"\n")}},
     {full("fx/nc1.png", 4, 4), full("fx/nc2.png", 4, 4), full("fx/p.png", 4, 4),
      full("fx/small.png", 8, 8), full("palette/shade.png", 2, 1)},
     true,
     {},
     {},
     {{"data/compiled/gui.cfg#nc1_section.image", "fx/nc1.png"},
      {"data/compiled/gui.cfg#nc1_section.w", "4"},
      {"data/compiled/gui.cfg#nc1_section.frame_info", ""},
      {"data/compiled/gui/hud.cfg#nc2_hud.image", "fx/nc2.png"},
      {"data/compiled/gui/hud.cfg#nc2_hud.pad", "2"},
      {"data/compiled/gui/hud.cfg#nc2_hud.frame_info", ""},
      {compiled_object("outs") + "#normal.image", "fx/p.png"},
      {compiled_object("outs") + "#normal.x", "0"},
      {compiled_object("outs") + "#normal.pad", "2"},
      {compiled_object("outs") + "#normal.frame_info", ""},
      {compiled_object("outs") + "#no_image.image", ""},
      {compiled_object("outs") + "#no_image.w", "4"},
      {compiled_object("outs") + "#no_image.frame_info", ""},
      {compiled_object("outs") + "#no_width.image", "fx/small.png"},
      {compiled_object("outs") + "#no_width.frame_info", ""},
      {"data/compiled/gui.cfg#packed.frame_info", "0,0,0,0,0,0,8,8"}}},

    {"Experimental",
     "a type under a path naming experimental is neither read nor written",
     {{"data/objects/old_experimental/lab.cfg", "this [is not KSN"},
      {"data/objects/plain.cfg",
       object_type("plain",
                   element("animation", "normal", "image=\"fx/small.png\"\nrect=\"0,0,7,7\"\n"))}},
     {full("fx/small.png", 8, 8)},
     true,
     {"OBJECT: plain -> data/objects//plain.cfg"},
     {"OBJECT: lab"},
     {},
     {},
     {compiled_object("plain")},
     {compiled_object("lab")}},

    {"ParticlesFirst",
     "the animations of particle systems are packed first",
     {{"data/objects/sparky.cfg",
       object_type("sparky",
                   element("animation", "normal", "image=\"fx/tall.png\"\nrect=\"0,0,9,29\"\n") +
                       "[particle_system]\ntype=\"simple\"\nid=\"sparks\"\n" +
                       element("animation", "spark",
                               "image=\"fx/spark.png\"\nrect=\"0,0,3,3\"\nduration=1\n") +
                       "[/particle_system]\n")}},
     {full("fx/tall.png", 10, 30), full("fx/spark.png", 4, 4)},
     true,
     {},
     {},
     {{compiled_object("sparky") + "#spark.frame_info", "0,0,0,0,0,0,4,4"},
      {compiled_object("sparky") + "#normal.frame_info", "0,0,0,0,0,4,10,30"}}},

    {"BadPicture",
     "a picture outside its image stops the run with the frame's report",
     {{gui_cfg, gui(section("bad", "fx/small.png", "0,0,15,15"))}},
     {full("fx/small.png", 8, 8)},
     false,
     {"IMAGE RECT FOR FRAME", "CANNOT BE CUT; NOTHING WAS WRITTEN"},
     {},
     {},
     {},
     {},
     {"images/compiled-0.png", compiled_gui}},

    {"TooManyPictures",
     "an animation of more pictures than frame_info can describe keeps its own image",
     {{"data/objects/long.cfg",
       object_type("long",
                   element("animation", "normal",
                           "image=\"fx/long.png\"\nx=0\ny=0\nw=2\nh=2\nframes=129\n") +
                       element("animation", "most",
                               "image=\"fx/long.png\"\nx=2\ny=0\nw=2\nh=2\nframes=128\n"))}},
     {full("fx/long.png", 258, 2)},
     true,
     {"'normal' OF data/objects//long.cfg HAS 129 FRAMES"},
     {"'most'"},
     {{compiled_object("long") + "#normal.image", "fx/long.png"},
      {compiled_object("long") + "#normal.w", "2"},
      {compiled_object("long") + "#normal.frame_info", ""},
      {compiled_object("long") + "#most.image", "compiled-0.png"},
      {compiled_object("long") + "#most.rect", "0,0,1,1"}}},

    {"FramedWhole",
     "a framed element is packed whole, margins and all, as it draws from its rect alone",
     {{gui_cfg, gui(element("framed_gui_element", "frame",
                            "image=\"fx/framed.png\"\nrect=\"0,0,11,11\"\ncorner_height=3\n"))}},
     {picture{"fx/framed.png", 12, 12, {rect(1, 1, 10, 10)}}},
     true,
     {},
     {},
     {{"data/compiled/gui.cfg#frame.rect", "0,0,11,11"},
      {"data/compiled/gui.cfg#frame.frame_info", "0,0,0,0,0,0,12,12"},
      {"data/compiled/gui.cfg#frame.corner_height", "3"}},
     {{0, rect(0, 0, 12, 12), "fx/framed.png", 0, 0}}},

    {"UnwritableFiles",
     "files that cannot be written are each reported, the others written, and the run fails",
     {{"data/compiled/objects", "a file where the folder goes"}},
     {},
     false,
     {"ERROR: COULD NOT WRITE images/compiled-0.png\n",
      "ERROR: COULD NOT CREATE THE FOLDER data/compiled/objects/",
      "ERROR: COULD NOT WRITE data/compiled/objects/ant_black.cfg\n",
      "ERROR: COULD NOT WRITE data/compiled/objects/velmorin_playable.cfg\n",
      "ERROR: COULD NOT WRITE data/compiled/gui.cfg\n", "COULD NOT BE WRITTEN"},
     {"COULD NOT WRITE data/compiled/gui/"},
     {{"data/compiled/gui/default.cfg#panel.image", "compiled-0.png"}},
     {},
     {},
     {},
     {},
     true,
     {"images/compiled-0.png", compiled_gui}},
};

// The parameter is an index into compiler_cases. take_content builds the input, compile runs the
// program, and the check functions then read the written files back from disk, each by itself.
class ObjectCompiler : public compiler_folder, public testing::WithParamInterface<size_t> {
protected:
    // Later steps replace what earlier ones left, so their order matters: shipped content, its
    // removal, the case's own files, then the folders in the way. The paths are relative, so the
    // working directory must already be the copy, or the removal would hit other files.
    void take_content(const compiler_case& c) {
        copy_shipped_content(root_);
        if (!c.shipped_content) {
            // Areas of the shipped types and GUI files would take space on the sheets and shift
            // the places the cases expect.
            std::filesystem::remove_all("data/objects");
            std::filesystem::remove_all("data/gui");
            std::filesystem::create_directories("data/objects");
            std::filesystem::create_directories("data/gui");
            folder_.put(gui_cfg, gui(""));
        }
        for (const auto& f : c.files)
            folder_.put(f.first, f.second);
        // A folder that bears the name of an output file makes opening that file for writing fail,
        // whichever user runs the test.
        for (const std::string& path : c.in_the_way)
            std::filesystem::create_directories(path);
        for (const picture& p : c.pictures)
            write_picture(p);
    }
    // Parses the compiled file anew and looks up one element by its id. In
    // "data/compiled/gui.cfg#big.image" the '#' is at 21 and the last '.' at 25, so the file is
    // the first 21 characters, the id the 25 - 21 - 1 = 3 characters after the '#', and the
    // attribute what follows the dot. The last dot is needed because the file name has one too.
    static void check_attribute(const attribute_check& a) {
        SCOPED_TRACE(a.where);
        const size_t hash = a.where.find('#'), dot = a.where.rfind('.');
        const std::string file = a.where.substr(0, hash);
        // A failed ASSERT leaves only this function, so the test goes on with the next attribute.
        ASSERT_TRUE(sys::file_exists(file));
        const ksn::const_node_ptr e =
            find_element(ksn::parse_ksn_from_file(file), a.where.substr(hash + 1, dot - hash - 1));
        ASSERT_TRUE(e);
        // Values are compared as text, so w=4 is expected as "4". An absent attribute reads as an
        // empty string, which is how the dropped x, h and pad of TwoPictures are checked.
        EXPECT_EQ(e->attr(a.where.substr(dot + 1)).str(), a.value);
    }

    // Compares the area with a part of the picture of the same size. The two offsets are
    // independent: in TwoPictures the second frame is at (8, 0) on the sheet but at (0, 12) in the
    // picture, 8 rows of the first frame and a pad of 4 further down.
    static void check_pixels(const pixel_check& p) {
        SCOPED_TRACE("sheet " + std::to_string(p.sheet) + " " + p.area.to_string());
        const graphics::surface sheet = read_image("compiled-" + std::to_string(p.sheet) + ".png");
        const graphics::surface source = read_image(p.picture);
        ASSERT_FALSE(sheet.null());
        ASSERT_FALSE(source.null());
        // Mismatches are counted and reported once; an expectation for each pixel could print
        // hundreds of failures for one wrong place.
        int differing = 0;
        for (int y = 0; y < p.area.h(); ++y) {
            for (int x = 0; x < p.area.w(); ++x) {
                differing +=
                    pixel(sheet, p.area.x() + x, p.area.y() + y) != pixel(source, p.x + x, p.y + y);
            }
        }
        EXPECT_EQ(differing, 0);
    }

    // Takes the top eight bits of a pixel as its alpha; colour under a zero alpha does not count.
    static void check_empty_sheet(int n) {
        const graphics::surface sheet = read_image("compiled-" + std::to_string(n) + ".png");
        ASSERT_FALSE(sheet.null());
        ASSERT_EQ(sheet->w, 1024);
        ASSERT_EQ(sheet->h, 1024);
        int opaque = 0;
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x)
                opaque += (pixel(sheet, x, y) >> 24) != 0;
        }
        EXPECT_EQ(opaque, 0);
    }
};

// Places on a sheet also show the order of packing. In ParticlesFirst the 4 x 4 spark, though
// written after the 10 x 30 animation, gets (0, 0); the strip to its right is only 4 high, so the
// larger area goes below, at (0, 4).
TEST_P(ObjectCompiler, PacksAndRewritesAsTheTableSays) {
    const compiler_case& c = compiler_cases[GetParam()];
    SCOPED_TRACE(c.name);
    take_content(c);
    // The status is kept and not checked at once, so that the log can be printed with it.
    const int status = compile();
    const std::string log = sys::read_file("compile.log");
    EXPECT_EQ(status == 0, c.succeeds) << log;
    for (const std::string& text : c.log_has)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    for (const std::string& text : c.log_lacks)
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    for (const std::string& path : c.exist)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    for (const std::string& path : c.missing)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // LeftOut rests on these checks: hud.cfg lists fx/nc1.png, used in gui.cfg, and outs.cfg lists
    // fx/nc2.png, used in hud.cfg, so a list in one file holds for the others. Blanks and the
    // empty entry between two commas are passed over.
    for (const attribute_check& a : c.attributes)
        check_attribute(a);
    for (const pixel_check& p : c.pixels)
        check_pixels(p);
    for (int sheet : c.empty_sheets)
        check_empty_sheet(sheet);
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectCompiler,
                         testing::Range(size_t(0), std::size(compiler_cases)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             // googletest allows only letters, digits and underscores in this name
                             // and no duplicates, so a new tag has to keep to that.
                             return std::string(compiler_cases[info.param].tag);
                         });

// TEST_F names its suite after the fixture; the alias gives the test below a suite name of its own
// without a new class.
typedef compiler_folder ShippedContent;

// Sees a comment only where '#' is the first character of a line; one behind blanks or a value is
// not found.
bool has_comment_line(const std::string& text) {
    for (const std::string& line : util::split(text, '\n')) {
        // For an empty line, line[0] is the terminating null character, so the length needs no
        // check.
        if (line[0] == '#') return true;
    }
    return false;
}

// Runs the compiler twice in one folder, with the output of the first run still there during the
// second. The snapshots cover the sources as well as the output, since data holds both, so a run
// that changed its own input would be noticed too.
TEST_F(ShippedContent, TwoRunsWriteTheSameBytesAndEveryTypeStandsAlone) {
    copy_shipped_content(root_);
    ASSERT_EQ(compile(), 0) << sys::read_file("compile.log");
    // Taken before the second run writes over the same files. The logs lie outside both folders
    // and do not disturb the comparison.
    const std::map<std::string, std::string> first = snapshot(".", {"data", "images"});
    ASSERT_EQ(compile("again.log"), 0) << sys::read_file("again.log");
    // The maps are compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both
    // on a failure.
    EXPECT_TRUE(snapshot(".", {"data", "images"}) == first);
    EXPECT_TRUE(first.count("./images/compiled-0.png"));
    // The shipped areas fit on one sheet. Content that outgrows it makes this line fail even if
    // the compiler is right.
    EXPECT_FALSE(first.count("./images/compiled-1.png"));

    std::vector<std::string> types;
    sys::get_files_in_dir("data/objects", &types);
    ASSERT_FALSE(types.empty());
    for (const std::string& file : types) {
        SCOPED_TRACE(file);
        const std::string text = sys::read_file("data/compiled/objects/" + file);
        // An empty text would pass both checks below.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("prototype"), std::string::npos);
        EXPECT_FALSE(has_comment_line(text));
    }
    // What the ant has of its prototype is its own now.
    EXPECT_EQ(ksn::parse_ksn_from_file("data/compiled/objects/ant_black.cfg")
                  ->attr("traction_in_air")
                  .str(),
              "250");
    // The counterpart of the check above: compiled object types have no comment lines, while
    // compiled GUI files keep theirs. It also shows that has_comment_line can find one.
    for (const char* file : {"data/compiled/gui.cfg", "data/compiled/gui/default.cfg"})
        EXPECT_TRUE(has_comment_line(sys::read_file(file))) << file;
}

}  // namespace
