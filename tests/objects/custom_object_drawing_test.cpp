// Custom objects drawn for real: at even positions, turned, tinted with additive passes for
// components above 255, with text, a blur trail, particles, a light in a dark level, the
// editor's label and group, and a shader with its uniforms; each frame saved as a PNG.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "graphics/blur.hpp"
#include "graphics/font.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/light.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_formula.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "level/draw_scene.hpp"
#include "objects/custom_object.hpp"
#include "custom_object_support.hpp"

namespace {

using namespace custom_object_support;

struct rgb {
    int r, g, b;
};

const rgb bar = {200, 60, 60};
const rgb marker = {60, 200, 60};

// 16 x 16 picture pixels, drawn 32 x 32: a bar across rows 6..9 and a marker in the top-left
// 4 x 4 corner; the rest transparent.
graphics::surface mark_picture() {
    std::vector<std::uint32_t> px(16 * 16, rgba_word(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (y >= 6 && y < 10) px[y * 16 + x] = rgba_word(bar.r, bar.g, bar.b);
            if (x < 4 && y < 4) px[y * 16 + x] = rgba_word(marker.r, marker.g, marker.b);
        }
    }
    return make_gl_surface(16, 16, px);
}

rgb pixel_at(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, gl_test_support::window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return rgb{p[0], p[1], p[2]};
}

testing::AssertionResult near(const rgb& got, const rgb& want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << got.r << "," << got.g << "," << got.b << " instead of "
                                       << want.r << "," << want.g << "," << want.b;
}

bool black(const rgb& c) {
    return c.r < 8 && c.g < 8 && c.b < 8;
}

// What formulas cannot write: a colour above 255 is clamped when they set one.
class tinted_object : public custom_object {
public:
    using custom_object::custom_object;
    void set_color(int r, int g, int b, int a) {
        draw_color_.reset(new graphics::color_transform(r, g, b, a));
    }
};

class CustomObjectDrawing : public objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        // The shipped folders, and one of the tests' own pictures beside them.
        std::filesystem::remove("images");
        std::filesystem::create_directory("images");
        for (const auto& entry : std::filesystem::directory_iterator(source_root() + "/images")) {
            std::filesystem::create_symlink(entry.path(),
                                            "images/" + entry.path().filename().string());
        }
        write_image("images/drawing/mark.png", mark_picture());
        put_type("mark", "[object_type]\nid=mark\n[animation]\nid=stand\n"
                         "image=drawing/mark.png\nrect=0,0,15,15\n[/animation]\n"
                         "[particle_system]\nid=sparks\ntype=simple\nspawn_rate=2000\n"
                         "time_to_live=20\nvelocity_y=2000\nmin_x=0\nmax_x=32\n"
                         "[animation]\nid=p\nimage=drawing/mark.png\nrect=0,0,3,3\nduration=1\n"
                         "[/animation]\n[/particle_system]\n[/object_type]\n");
    }

    void draw(const custom_object& o, const std::string& label) {
        gl_test_support::clear_to(0, 0, 0);
        o.draw();
        graphics::flush_blit_texture();
        gl_test_support::save_frame(label);
    }
};

TEST_F(CustomObjectDrawing, TheFrameIsDrawnAtTheEvenPositionBelowItsPixel) {
    struct row {
        int centi_x;
        int left;
    };
    // x_ 750 is pixel 7, drawn from 6; 800 from 8; 899 is 8 as well.
    for (const row& r : {row{750, 6}, row{800, 8}, row{899, 8}}) {
        const custom_object_ptr o = make("mark", 0, 40);
        o->set_centi_x(r.centi_x);
        draw(*o, "x" + std::to_string(r.centi_x));
        EXPECT_TRUE(black(pixel_at(r.left - 1, 41))) << r.centi_x;
        EXPECT_TRUE(near(pixel_at(r.left, 41), marker)) << r.centi_x;
        EXPECT_TRUE(near(pixel_at(r.left + 7, 41), marker)) << r.centi_x;
        EXPECT_TRUE(black(pixel_at(r.left + 8, 41))) << r.centi_x;
    }
    // The draw rect is at the pixel, not the drawn position; a draw area is doubled whatever
    // the frame's scale.
    const custom_object_ptr o = make("mark", 7, 5);
    EXPECT_EQ(o->draw_rect(), rect(7, 5, 32, 32));
    std::vector<variant> area = {variant(0), variant(0), variant(10), variant(20)};
    o->set_value("draw_area", variant(&area));
    EXPECT_EQ(o->draw_rect(), rect(7, 5, 20, 40));
}

TEST_F(CustomObjectDrawing, RedAbove255AddsPassesOfWhatIsLeft) {
    struct row {
        int red;
        int marker_red;
    };
    // The marker's red, 60: once at 255; then 145 more in one additive pass (400), or 255 and
    // 90 more in two (600).
    for (const row& r : {row{255, 60}, row{400, 60 + 60 * 145 / 255}, row{600, 60 + 60 + 60 * 90 / 255}}) {
        const boost::intrusive_ptr<tinted_object> o(new tinted_object("mark", 40, 40, true));
        o->set_color(r.red, 255, 255, 255);
        draw(*o, "red" + std::to_string(r.red));
        // The further passes carry red alone.
        EXPECT_TRUE(near(pixel_at(42, 42), rgb{r.marker_red, marker.g, marker.b})) << r.red;
        EXPECT_TRUE(near(pixel_at(60, 54), rgb{std::min(255, bar.r * r.red / 255), bar.g, bar.b}, 3))
            << r.red;
    }
    // Blending and colour are as they were.
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
}

TEST_F(CustomObjectDrawing, ARotationTurnsTheFrameAboutItsCentre) {
    const custom_object_ptr o = make("mark", 100, 80);
    draw(*o, "level");
    // Level: the bar across the middle rows, the marker at the top left.
    EXPECT_TRUE(near(pixel_at(130, 96), bar));
    EXPECT_TRUE(black(pixel_at(116, 84)));
    EXPECT_TRUE(near(pixel_at(102, 82), marker));

    o->set_value("rotate", variant(90));
    draw(*o, "rotated");
    // A quarter turn clockwise about the middle of the picture's opaque rows (32 x 20 from
    // (100, 80), its centre at (116, 90)): the bar stands down columns 107..114, the marker at
    // the top right.
    EXPECT_TRUE(near(pixel_at(110, 76), bar));
    EXPECT_TRUE(near(pixel_at(110, 102), bar));
    EXPECT_TRUE(black(pixel_at(130, 96)));
    EXPECT_TRUE(black(pixel_at(102, 82)));
    EXPECT_TRUE(near(pixel_at(122, 78), marker));
}

TEST_F(CustomObjectDrawing, TextIsDrawnAtTheObjectUnlessTransparent) {
    const custom_object_ptr o = make("mark", 20, 120);
    o->set_value("alpha", variant(0));
    o->set_text("HELLO", "default", 2, false);
    draw(*o, "text");
    const rect area(20, 120, o->text()->dimensions.w(), o->text()->dimensions.h());
    ASSERT_GT(area.w(), 20);
    int lit = 0;
    for (int y = area.y(); y < area.y2(); ++y) {
        for (int x = area.x(); x < area.x2(); ++x)
            lit += black(pixel_at(x, y)) ? 0 : 1;
    }
    EXPECT_GT(lit, 40);
    EXPECT_TRUE(black(pixel_at(area.x() - 1, area.y() + area.h() / 2)));

    // Centred on the object's x.
    o->set_text("HELLO", "default", 2, true);
    draw(*o, "text-centred");
    int lit_left = 0;
    for (int y = area.y(); y < area.y2(); ++y) {
        for (int x = 20 - area.w() / 2; x < 20; ++x)
            lit_left += black(pixel_at(x, y)) ? 0 : 1;
    }
    EXPECT_GT(lit_left, 10);

    o->set_value("text_alpha", variant(0));
    draw(*o, "text-transparent");
    for (int y = area.y(); y < area.y2(); ++y) {
        for (int x = area.x() - area.w() / 2; x < area.x2(); ++x)
            ASSERT_TRUE(black(pixel_at(x, y))) << x << "," << y;
    }
}

TEST_F(CustomObjectDrawing, ABlurTrailFollowsAMovingObjectAndFades) {
    const custom_object_ptr o = place("mark", 20, 60);
    o->set_value("velocity_x", variant(1600));
    const blur_info trail(0.8, 0.2, 1);
    o->set_blur(&trail);
    for (int i = 0; i != 4; ++i)
        o->process(*lvl_);
    EXPECT_EQ(o->x(), 84);
    draw(*o, "blur");
    // The object itself, then ever fainter copies where it was.
    const rgb now = pixel_at(84 + 2, 62);
    EXPECT_TRUE(near(now, marker));
    const rgb before = pixel_at(68 + 2, 62), older = pixel_at(52 + 2, 62);
    EXPECT_FALSE(black(before));
    EXPECT_LT(before.g, now.g);
    EXPECT_LT(older.g, before.g);

    // Taking the settings keeps the trail; a null one removes it.
    const blur_info other(0.5, 0.5, 2);
    o->set_blur(&other);
    ASSERT_TRUE(o->query_value("x").as_int() == 84);
    o->set_blur(nullptr);
    draw(*o, "no-blur");
    EXPECT_TRUE(black(pixel_at(68 + 2, 62)));
}

TEST_F(CustomObjectDrawing, ParticlesAreProcessedAndDrawnWithTheirObject) {
    const custom_object_ptr o = place("mark", 100, 20);
    o->add_particle_system("sparks", "sparks");
    draw(*o, "particles-none-yet");
    int below = 0;
    for (int y = 60; y < 120; ++y)
        below += black(pixel_at(116, y)) && black(pixel_at(110, y)) && black(pixel_at(124, y)) ? 0 : 1;
    EXPECT_EQ(below, 0);
    for (int i = 0; i != 20; ++i)
        o->process(*lvl_);
    draw(*o, "particles");
    // Falling two pixels a cycle from the object's top edge, over its width.
    int lit = 0;
    for (int y = 60; y < 70; ++y) {
        for (int x = 100; x < 132; ++x)
            lit += black(pixel_at(x, y)) ? 0 : 1;
    }
    EXPECT_GT(lit, 10);
}

TEST_F(CustomObjectDrawing, ALightShowsItsObjectInADarkLevel) {
    texture_frame_buffer::init();
    ASSERT_FALSE(texture_frame_buffer::unsupported());
    const custom_object_ptr lit = place("mark", 40, 60);
    const custom_object_ptr unlit = place("mark", 180, 60);
    std::vector<variant> lights = {variant(new circle_light(*lit, 30))};
    lit->set_value("lights", variant(&lights));
    lit->process(*lvl_);
    unlit->process(*lvl_);
    lvl_->set_active_chars(lvl_->get_chars());
    // The dark colour's alpha is what the scene keeps without light: none.
    lvl_->set_dark(true, graphics::color_transform(0, 0, 0, 0));
    last_draw_position() = screen_position();

    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw(0, 0, gl_test_support::window_width, gl_test_support::window_height);
    graphics::flush_blit_texture();
    gl_test_support::save_frame("dark");
    // Both frames at the same pixels of their pictures: only the one with the light shows.
    EXPECT_TRUE(near(pixel_at(42, 62), marker, 4));
    EXPECT_TRUE(near(pixel_at(56, 74), bar, 4));
    EXPECT_TRUE(black(pixel_at(182, 62)));
    EXPECT_TRUE(black(pixel_at(196, 74)));
}

TEST_F(CustomObjectDrawing, TheEditorShowsLabelsAndGroups) {
    const font::manager fonts;
    const custom_object_ptr o = make("mark", 40, 40);
    const auto yellow_in = [](const rect& r) {
        int n = 0;
        for (int y = r.y(); y < r.y2(); ++y) {
            for (int x = r.x(); x < r.x2(); ++x) {
                const rgb c = pixel_at(x, y);
                n += c.r > 150 && c.g > 150 && c.b < 80 ? 1 : 0;
            }
        }
        return n;
    };
    struct row {
        const char* label;
        int group;
        bool label_shown, group_shown;
    };
    for (const row& r : {row{"door", -1, true, false}, row{"_hidden", -1, false, false},
                         row{"_hidden", 3, false, true}}) {
        o->set_label(r.label);
        o->set_group(r.group);
        gl_test_support::clear_to(0, 0, 0);
        o->draw_label_and_group();
        graphics::flush_blit_texture();
        gl_test_support::save_frame(std::string("label-") + r.label + std::to_string(r.group));
        EXPECT_EQ(yellow_in(rect(40, 66, 120, 40)) > 20, r.label_shown) << r.label;
        EXPECT_EQ(yellow_in(rect(40, 40, 20, 26)) > 10, r.group_shown) << r.group;
    }
}

TEST_F(CustomObjectDrawing, AShaderTakesItsUniformsInThousandths) {
    std::filesystem::create_directories("data/shaders");
    folder_.put("data/shaders/plain.vert",
                "void main() {\n  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                "  gl_Position = ftransform();\n}\n");
    // Red shows a, green a tenth of b.
    folder_.put("data/shaders/uniforms.frag",
                "uniform float a;\nuniform float b;\n"
                "void main() {\n  gl_FragColor = vec4(a, b * 100.0, 0.0, 1.0);\n}\n");
    const custom_object_ptr o = make("mark", 60, 60);
    const std::vector<variant> vertex = {variant("plain.vert")};
    const std::vector<variant> fragment = {variant("uniforms.frag")};
    std::vector<variant> v = vertex, f = fragment;
    o->set_value("vertex_shaders", variant(&v));
    o->set_value("fragment_shaders", variant(&f));
    game_logic::map_formula_callable* uniforms =
        o->query_value("shader").try_convert<game_logic::map_formula_callable>();
    ASSERT_TRUE(uniforms);
    uniforms->add("a", variant(500));
    uniforms->add("b", variant(decimal::from_raw_value(2500)));
    draw(*o, "shader");
    // 0.5 of 255, and 2.5 taken as 2 thousandths: 0.2 of 255.
    EXPECT_TRUE(near(pixel_at(62, 62), rgb{128, 51, 0}, 2));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

TEST_F(CustomObjectDrawing, ShaderNamesLeadingOutOfTheirFolderAreRefused) {
    const custom_object_ptr o = make("mark", 60, 60);
    std::vector<variant> names = {variant("glow.frag"), variant("../../secret"),
                                  variant("/etc/passwd"), variant("sub/../../x.frag"),
                                  variant("sub/ok.frag")};
    diagnostics::capture captured;
    o->set_value("fragment_shaders", variant(&names));
    const std::string report = captured.take();
    EXPECT_EQ(o->fragment_shaders(), (std::vector<std::string>{"glow.frag", "sub/ok.frag"}));
    for (const char* refused : {"'../../secret'", "'/etc/passwd'", "'sub/../../x.frag'"}) {
        EXPECT_NE(report.find("ERROR: SHADER NAME LEADS OUTSIDE data/shaders/"), std::string::npos);
        EXPECT_NE(report.find(refused), std::string::npos) << refused;
    }
    // Nor does the program loader open one.
    EXPECT_EQ(graphics::get_shader("../objects/mark.cfg", GL_FRAGMENT_SHADER), 0u);
}

}  // namespace
