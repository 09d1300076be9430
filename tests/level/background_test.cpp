/*
 * Checks how a background is read from its node, written back, shared by id and drawn. The reading
 * tests build nodes from text with layer_node() and read_layer(), and the file tests write .cfg
 * files for background::get() to find. The drawing tests render through the fixture's draw(),
 * which sets up a camera, and then probe single pixels or collect the columns where a layer's
 * trunk colour appears.
 */
#include "level/background.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ksn_writer.hpp"
#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

ksn::node_ptr layer_node(const std::string& attrs) {
    return ksn::parse_ksn("[background]\n[layer]\n" + attrs + "[/layer]\n[/background]");
}

// Returns a copy, because the background holding the layer is gone when the function returns.
background::layer read_layer(const std::string& attrs) {
    return background(layer_node(attrs), -1).layers().at(0);
}

void write_file(const std::string& path, const std::string& text) {
    // An ofstream doesn't create folders, so they have to exist before the file is opened.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // caller reads the file.
    std::ofstream(path) << text;
}

TEST(Background, ReadsLayersLeniently) {
    const background::layer d = read_layer("");
    EXPECT_EQ(std::make_tuple(d.xscale, d.yscale, d.xspeed, d.xpad, d.scale, d.y1, d.y2),
              std::make_tuple(100, 100, 0, 0, 1, 0, 0));
    EXPECT_TRUE(d.blend);
    EXPECT_FALSE(d.foreground || d.tile_upwards || d.tile_downwards || d.has_color_above);
    EXPECT_EQ(d.mode, GLenum(GL_FUNC_ADD));

    // Values that don't parse fall back instead of throwing. The xscale takes the number at the
    // front of its text, but 0.5.0 and 0.5x are dropped whole and leave the colour at 1, and y2
    // takes 0 from 4.5, not 4. A scale of 0 becomes 1.
    const background::layer l = read_layer(
        "xscale=\" 50px\"\nscale=0\nred=0.5\ngreen=0.5.0\nblue=0.5x\ny1=3\ny2=4.5\n"
        "mode=GL_MAX\ncolor_above=ff0000\nforeground=true\ntile_upwards=yes\n");
    EXPECT_EQ(l.xscale, 50);
    EXPECT_EQ(l.scale, 1);
    EXPECT_FLOAT_EQ(l.color[0], 0.5f);
    EXPECT_FLOAT_EQ(l.color[1], 1.0f);
    EXPECT_FLOAT_EQ(l.color[2], 1.0f);
    EXPECT_EQ(l.y1, 3);
    EXPECT_EQ(l.y2, 0);
    EXPECT_EQ(l.mode, GLenum(GL_MAX));
    EXPECT_TRUE(l.has_color_above);
    EXPECT_EQ(l.color_above.r, 255);
    EXPECT_TRUE(l.foreground && l.tile_upwards);

    const struct {
        const char* text;
        bool blend, foreground;
    } flags[] = {{"", true, false},    {"yes", true, true}, {"true", true, true},
                 {"no", false, false}, {"0", false, false}, {"false", false, false}};
    for (const auto& f : flags) {
        const std::string t = f.text;
        // An empty text stands for a missing attribute, which shows the two defaults: blend is on
        // and foreground off.
        const background::layer b =
            read_layer(t.empty() ? "" : "blend=" + t + "\nforeground=" + t + "\n");
        EXPECT_EQ(b.blend, f.blend) << t;
        EXPECT_EQ(b.foreground, f.foreground) << t;
    }
}

TEST(Background, WritesWhatReadsBackTheSame) {
    const ksn::node_ptr n = ksn::parse_ksn(
        "[background]\ntop=6496C8\nbottom=3c2a1e\nwidth=800\nheight=300\n"
        "[layer]\nimage=hills.png\nimage_formula=\"rgb(g, r, b)\"\nxscale=50\nyoffset=120\n"
        "blend=no\nmode=GL_MIN\nalpha=0.25\ncolor_below=808080\ntile_downwards=true\n[/layer]\n"
        "[layer]\nimage=fog.png\nforeground=yes\nmode=GL_MAX\n[/layer]\n[/background]");
    const ksn::node_ptr out = background(n, -1).write();
    EXPECT_EQ(out->attr("top").str(), "6496c8");
    EXPECT_EQ(out->attr("width").str(), "800");
    // A reference into out, which must stay alive while first is used.
    const ksn::node& first = *out->begin_child("layer")->second;
    EXPECT_EQ(first.attr("alpha").str(), "0.25");
    // The node never gave red, so the default is written out explicitly.
    EXPECT_EQ(first.attr("red").str(), "1");
    EXPECT_EQ(first.attr("color_below").str(), "808080");
    // An embedded background saved with its level keeps its formula, blending and mode.
    EXPECT_EQ(first.attr("image_formula").str(), "rgb(g, r, b)");
    // Flags are written in one form whatever the input said: no comes back as false, just as the
    // colour 6496C8 comes back in lower case.
    EXPECT_EQ(first.attr("blend").str(), "false");
    EXPECT_EQ(first.attr("mode").str(), "GL_MIN");
    const background again(out, -1);
    EXPECT_EQ(again.layers()[0].image_formula, "rgb(g, r, b)");
    EXPECT_FALSE(again.layers()[0].blend);
    EXPECT_EQ(again.layers()[0].mode, GLenum(GL_MIN));
    EXPECT_EQ(again.layers()[1].mode, GLenum(GL_MAX));
    // Writing is stable after the first pass: reading the output and writing it again gives the
    // same text.
    EXPECT_EQ(ksn::output(again.write()), ksn::output(out));
}

class BackgroundFiles : public in_test_folder {};

TEST_F(BackgroundFiles, SharedByIdAndPaletteAndRefusedOutsideTheFolder) {
    write_file("data/backgrounds/bf_sky.cfg", "[background]\ntop=102030\n[/background]\n");
    // With this file on disk the empty id would name a real file, so its refusal below comes from
    // the id itself. The listing leaves it out too.
    write_file("data/backgrounds/.cfg", "[background]\n[/background]\n");
    write_file("data/backgrounds/bf_sky.cfg.old", "[background]\n[/background]\n");
    write_file("data/backgrounds/bf_broken.cfg", "[background]\n");
    // Stands one folder above the backgrounds, so ../bf_outside would find a real file if the id
    // were simply joined to the path.
    write_file("data/bf_outside.cfg", "[background]\n[/background]\n");
    // The list is sorted and goes by file name alone: bf_broken appears although its missing end
    // tag makes get() throw, and the .cfg.old file doesn't.
    EXPECT_EQ(background::get_available_backgrounds(),
              (std::vector<std::string>{"bf_broken", "bf_sky"}));

    const const_background_ptr a = background::get("bf_sky", -1);
    // A second get() returns the same object, not an equal copy, which is why offsets go on
    // clones.
    EXPECT_EQ(a, background::get("bf_sky", -1));
    EXPECT_EQ(a->id(), "bf_sky");
    EXPECT_EQ(a->top().r, 0x10);

    for (const std::string id : {"/etc/passwd", "../bf_outside", "x/../../bf_outside", "..", "",
                                 "bf_missing", "bf_broken"}) {
        EXPECT_THROW(background::get(id, -1), background::error) << id;
    }

    // Each level holds its own offset; the shared background keeps none.
    const background_ptr one = a->clone_with_offset(point(0, 10));
    const background_ptr two = a->clone_with_offset(point(0, -4));
    EXPECT_EQ(one->offset(), point(0, 10));
    EXPECT_EQ(two->offset(), point(0, -4));
    EXPECT_EQ(a->offset(), point());
    EXPECT_EQ(one->id(), "bf_sky");
}

class BackgroundDrawing : public scene_fixture {
protected:
    // Draws the background for a camera at (x, y) over the whole screen.
    void draw(const background& bg, int x, int y, int cycle = 0) {
        // Magenta is neither the top nor the bottom colour of the backgrounds below, so an area
        // left undrawn can't pass for sky or ground.
        gl_test_support::clear_to(255, 0, 255);
        glLoadIdentity();
        // Backgrounds draw in level coordinates, and this shift brings the camera's corner to the
        // screen's corner. The same x and y must go to bg.draw(), or the layers' parallax would
        // not match the view.
        glTranslatef(GLfloat(-x), GLfloat(-y), 0);
        bg.draw(x, y, rect(x, y, 256, 192), {}, 0, cycle);
        glLoadIdentity();
    }
};

TEST_F(BackgroundDrawing, SkyGroundAndFills) {
    const background plain(
        ksn::parse_ksn("[background]\ntop=6496c8\nbottom=3c2a1e\nheight=300\n[/background]"), -1);
    // The ground starts at level row 300. A camera at 400 sees only ground, one at 0 shows rows 0
    // to 191 and only sky, and one at 200 has the border on screen row 300 - 200 = 100.
    draw(plain, 0, 400);
    EXPECT_TRUE(pixel_is(5, 5, earth));
    EXPECT_TRUE(pixel_is(5, 185, earth));
    draw(plain, 0, 0);
    EXPECT_TRUE(pixel_is(5, 185, sky));
    draw(plain, 0, 200);
    EXPECT_TRUE(pixel_is(5, 99, sky));
    EXPECT_TRUE(pixel_is(5, 100, earth));

    write_backdrops();
    const background filled(
        ksn::parse_ksn("[background]\ntop=6496c8\nbottom=3c2a1e\nheight=300\n"
                       "[layer]\nimage=ld_hills.png\nyoffset=50\ncolor_above=ff0000\n"
                       "color_below=808080\nblend=no\n[/layer]\n[/background]"),
        -1);
    draw(filled, 0, 0);
    gl_test_support::save_frame("filled");
    // Band 100..132: red above it, grey below, the image (blending off) in it.
    EXPECT_TRUE(pixel_is(40, 99, rgb{255, 0, 0}));
    EXPECT_TRUE(pixel_is(40, 140, rgb{128, 128, 128}));
    EXPECT_TRUE(pixel_is(1, 120, trunk));
    // The layer was drawn with blending off, and draw() must turn it on again for whatever is
    // drawn next.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(BackgroundDrawing, ParallaxDriftAndGaps) {
    write_backdrops();
    // Collects each screen column whose pixel in row y has the trunk's colour, so repeats and
    // shifts of a layer can be read off as numbers.
    const auto trunk_at = [](int y) {
        std::vector<int> xs;
        for (int x = 0; x < 256; ++x) {
            if (pixel_is(x, y, trunk)) xs.push_back(x);
        }
        return xs;
    };
    const background bg(
        ksn::parse_ksn("[background]\n[layer]\nimage=ld_hills.png\nxscale=50\nyscale=0\n[/layer]\n"
                       "[layer]\nimage=ld_hills.png\nxspeed=100\nyoffset=20\nxpad=10\n[/layer]\n"
                       "[/background]"),
        -1);
    draw(bg, 0, 0);
    // Art is drawn at twice its size, so the 32 pixel wide image repeats every 64 columns with a
    // trunk 4 columns wide. Row 10 meets only the first layer; the second starts at 2 * 20 = 40
    // and is read at row 50.
    EXPECT_EQ(trunk_at(10), (std::vector<int>{0, 1, 2, 3, 64, 65, 66, 67, 128, 129, 130, 131, 192,
                                              193, 194, 195}));
    // The second layer repeats every 2 x (32 + 10) pixels.
    EXPECT_EQ(trunk_at(50), (std::vector<int>{0, 1, 2, 3, 84, 85, 86, 87, 168, 169, 170, 171, 252,
                                              253, 254, 255}));
    // Half the camera's speed; fixed to the screen's rows.
    draw(bg, 40, 300);
    // The camera's 40 pixels count half, so the trunk from column 64 now stands at 64 - 20 = 44,
    // and the one from 0 is off the screen.
    EXPECT_EQ(trunk_at(10).front(), 44);
    // After 1000 cycles at xspeed 100 the image has moved 100 pixels right.
    draw(bg, 0, 0, 1000);
    // The shift wraps at the repeat width: 100 - 84 = 16.
    EXPECT_EQ(trunk_at(50).front(), 16);
    gl_test_support::save_frame("drift");
}

}  // namespace
