/*
 * Draws through the raster into a real GL window and reads the pixels back to check position,
 * colour, clipping and batching. The fixture starts each drawing test on a black 256 x 192 screen
 * at zoom 1 and undoes the clip, queue and zoom changes afterwards. Queued quads show up only
 * after a flush or a change of texture, so the order of queueing, flushing and reading matters.
 * The plain tests at the end work without the fixture and count on the 800 x 600 default sizes.
 */
#include "graphics/raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "raster_test_support.hpp"

namespace {

using gl_test_support::frame_matches;
using gl_test_support::save_frame;

// pixel() sets the alpha byte of what it reads to 255, so these words can be compared with it only
// because they are opaque.
const std::uint32_t black = rgba_word(0, 0, 0);
const std::uint32_t red = rgba_word(255, 0, 0);
const std::uint32_t green = rgba_word(0, 255, 0);
const std::uint32_t blue = rgba_word(0, 0, 255);
const std::uint32_t yellow = rgba_word(255, 255, 0);

// TEST_F takes its suite name from the fixture class, so the alias gives the suite a short name
// while the shared fixture keeps its own.
typedef raster_test Raster;

// A 4 x 2 image: red, green, blue, yellow over four greys.
std::vector<std::uint32_t> four_by_two() {
    return {red,
            green,
            blue,
            yellow,
            rgba_word(40, 40, 40),
            rgba_word(80, 80, 80),
            rgba_word(120, 120, 120),
            rgba_word(160, 160, 160)};
}

TEST_F(Raster, FilledRectanglesAtZoomOneAndTwo) {
    // The right and bottom edges are exclusive: x runs from 100 to 139 and y from 50 to 79.
    SDL_Rect r = {100, 50, 40, 30};
    graphics::draw_rect(r, graphics::color_red());
    graphics::draw_rect(rect(200, 100, 10, 10), graphics::color(0, 255, 0, 255));
    EXPECT_EQ(pixel(100, 50), red);
    EXPECT_EQ(pixel(139, 79), red);
    EXPECT_EQ(pixel(140, 79), black);
    EXPECT_EQ(pixel(139, 80), black);
    EXPECT_EQ(pixel(99, 50), black);
    EXPECT_EQ(pixel(205, 105), green);
    save_frame("zoom1");

    // At zoom 2 the drawn screen is twice the window and scaled into it.
    graphics::zoom_in();
    prepare_raster();
    gl_test_support::clear_to(0, 0, 0);
    // The same rectangle now covers half the window coordinates, x 50 to 69 and y 25 to 39. Alpha
    // 128 over black leaves 255 * 128 / 255 = 128 of the blue, which also shows that blending is
    // on.
    graphics::draw_rect(r, graphics::color_blue(), 128);
    EXPECT_EQ(pixel(50, 25), rgba_word(0, 0, 128));
    EXPECT_EQ(pixel(69, 39), rgba_word(0, 0, 128));
    EXPECT_EQ(pixel(70, 39), black);
    EXPECT_EQ(pixel(69, 40), black);
    save_frame("zoom2");
}

TEST_F(Raster, OutlinesLeaveTheirInsideEmpty) {
    for (int zoom = 1; zoom <= 2; ++zoom) {
        prepare_raster();
        gl_test_support::clear_to(0, 0, 0);
        SDL_Rect r = {40, 40, 80, 60};
        graphics::draw_hollow_rect(r, graphics::color_yellow());
        // A line on a pixel boundary may be rasterized to either side of it, so the edge checks
        // accept two neighbouring pixels. The checks three pixels inside and outside then make
        // sure that the outline is thin.
        const int x = 40 / zoom, y = 40 / zoom, w = 80 / zoom, h = 60 / zoom;
        EXPECT_EQ(pixel(x + w / 2, y + h / 2), black) << zoom;
        EXPECT_TRUE(pixel(x + w / 2, y) == yellow || pixel(x + w / 2, y - 1) == yellow) << zoom;
        EXPECT_TRUE(pixel(x, y + h / 2) == yellow || pixel(x - 1, y + h / 2) == yellow) << zoom;
        EXPECT_EQ(pixel(x + w / 2, y + 3), black) << zoom;
        EXPECT_EQ(pixel(x + w / 2, y - 3), black) << zoom;
        save_frame("zoom" + std::to_string(zoom));
        // The zoom goes up after the checks, so the next pass has to call prepare_raster before it
        // draws. The last pass leaves the zoom at 3, which TearDown resets.
        graphics::zoom_in();
    }
}

TEST_F(Raster, CirclesFillInTheCurrentColour) {
    for (int zoom = 1; zoom <= 2; ++zoom) {
        prepare_raster();
        gl_test_support::clear_to(0, 0, 0);
        // draw_circle takes no colour argument. White is put back afterwards because the GL colour
        // stays current for later drawing.
        glColor4ub(0, 200, 255, 255);
        graphics::draw_circle(128, 96, 60);
        glColor4ub(255, 255, 255, 255);
        const int cx = 128 / zoom, cy = 96 / zoom, r = 60 / zoom;
        const std::uint32_t sky = rgba_word(0, 200, 255);
        // The samples stay three pixels inside the edge, which leaves room for a circle made of
        // straight pieces. The diagonal sample below is outside at both zooms: 45 across and 45
        // down is about 63.6 from the centre against a radius of 60, and 22 and 22 is about 31.1
        // against 30.
        const int d = r - 3;
        EXPECT_EQ(pixel(cx, cy), sky) << zoom;
        EXPECT_EQ(pixel(cx + d, cy), sky) << zoom;
        EXPECT_EQ(pixel(cx - d, cy), sky) << zoom;
        EXPECT_EQ(pixel(cx, cy + d), sky) << zoom;
        EXPECT_EQ(pixel(cx, cy - d), sky) << zoom;
        EXPECT_EQ(pixel(cx + r + 2, cy), black) << zoom;
        EXPECT_EQ(pixel(cx, cy - r - 2), black) << zoom;
        // Inside the bounding square, outside the circle.
        EXPECT_EQ(pixel(cx + r * 3 / 4, cy + r * 3 / 4), black) << zoom;
        save_frame("zoom" + std::to_string(zoom));
        graphics::zoom_in();
    }
}

TEST_F(Raster, ClipStackCutsAQuadAndRestoresTheOuterBox) {
    const graphics::texture t = make_texture(4, 2, four_by_two());
    SDL_Rect outer = {20, 20, 120, 120};
    SDL_Rect inner = {40, 40, 30, 30};
    // The quad is drawn under both boxes, the green strip under the outer box alone and the blue
    // one under none, so each pop is checked by what the next rectangle can reach.
    graphics::push_clip(outer);
    graphics::push_clip(inner);
    graphics::blit_texture(t, 0, 0, 256, 192);
    graphics::pop_clip();
    SDL_Rect strip = {0, 100, 256, 10};
    graphics::draw_rect(strip, graphics::color_green());
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    SDL_Rect low = {0, 170, 256, 10};
    graphics::draw_rect(low, graphics::color_blue());
    save_frame("");

    // The quad shows its top-left texel (red) cut to the inner box.
    EXPECT_EQ(pixel(40, 40), red);
    // Four texture columns over 256 pixels make 64 each, so red ends at x 63 and green begins at
    // 64. The inner box ends at 69 both ways, still in the top texture row, which is 96 pixels
    // high.
    EXPECT_EQ(pixel(63, 69), red);
    EXPECT_EQ(pixel(64, 69), green);
    EXPECT_EQ(pixel(69, 69), green);
    EXPECT_EQ(pixel(70, 69), black);
    EXPECT_EQ(pixel(39, 40), black);
    EXPECT_EQ(pixel(40, 39), black);
    EXPECT_EQ(pixel(20, 105), green);
    EXPECT_EQ(pixel(139, 105), green);
    EXPECT_EQ(pixel(19, 105), black);
    EXPECT_EQ(pixel(140, 105), black);
    EXPECT_EQ(pixel(0, 175), blue);
    EXPECT_EQ(pixel(255, 175), blue);
}

TEST_F(Raster, ClipFollowsTheCurrentTranslation) {
    glPushMatrix();
    // The box is given in translated coordinates: 10 + 50 and 10 + 20 put its corner at window
    // pixel (60, 30), and its last pixel is (89, 59). The filled rectangle is much larger than the
    // window, so the clip alone decides the edges.
    glTranslatef(50, 20, 0);
    SDL_Rect r = {10, 10, 30, 30};
    graphics::push_clip(r);
    SDL_Rect all = {-100, -100, 1000, 1000};
    graphics::draw_rect(all, graphics::color_red());
    graphics::pop_clip();
    glPopMatrix();
    EXPECT_EQ(pixel(60, 30), red);
    EXPECT_EQ(pixel(89, 59), red);
    EXPECT_EQ(pixel(59, 30), black);
    EXPECT_EQ(pixel(90, 59), black);
}

TEST_F(Raster, WholeScreenClipLeavesTheScissorTestOff) {
    SDL_Rect whole = {0, 0, 256, 192};
    graphics::push_clip(whole);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // An empty stack only switches the test off.
    glEnable(GL_SCISSOR_TEST);
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(Raster, ShapesAndBlitsLeaveTheSharedGlState) {
    SDL_Rect r = {0, 0, 10, 10};
    graphics::draw_rect(r, graphics::color_red(), 100);
    graphics::draw_hollow_rect(r, graphics::color_green());
    graphics::draw_circle(50, 50, 10);
    // The angle sends this blit through the rotated path, so the matrix depth checked below covers
    // turning as well.
    graphics::blit_texture(make_texture(4, 2, four_by_two()), 5, 5, 30.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // A colour left behind by one of the shapes would carry over into later drawing that sets none
    // of its own.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (GLfloat c : colour)
        EXPECT_EQ(c, 1.0f);
    // The modelview stack starts at depth 1, so this value means that every matrix pushed was
    // popped again.
    GLint depth;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(Raster, WholeTextureCoversExactlyItsOwnSize) {
    // Neither 33 nor 17 is a power of two, so a texture stored with padding would still have to
    // show its own part alone.
    std::vector<std::uint32_t> words(33 * 17, rgba_word(200, 100, 50));
    graphics::blit_texture(make_texture(33, 17, words), 0, 0);
    EXPECT_EQ(pixel(32, 16), rgba_word(200, 100, 50));
    EXPECT_EQ(pixel(33, 16), black);
    EXPECT_EQ(pixel(32, 17), black);

    // A half turn about the integer centre maps the picture onto itself mirrored both ways.
    gl_test_support::clear_to(0, 0, 0);
    graphics::blit_texture(make_texture(4, 2, four_by_two()), 10, 10, 180.0f);
    // The turned picture keeps its place: the pixel at (10, 10) shows the last word, grey 160, and
    // the one at (13, 11) shows the first, red.
    EXPECT_TRUE(
        frame_matches("", 10, 10, 4, 2,
                      {rgba_word(160, 160, 160), rgba_word(120, 120, 120), rgba_word(80, 80, 80),
                       rgba_word(40, 40, 40), yellow, blue, green, red}));
}

TEST_F(Raster, NegativeSizesMirrorTheWindow) {
    const graphics::texture t = make_texture(4, 2, four_by_two());
    // A negative size mirrors the picture in place instead of extending it the other way: with
    // width -4 the pixels are still 10 to 13, now yellow, blue, green, red. A negative height
    // swaps the two rows.
    graphics::blit_texture(t, 10, 10, -4, 2);
    graphics::blit_texture(t, 20, 10, 4, -2);
    const std::vector<std::uint32_t> img = four_by_two();
    EXPECT_TRUE(frame_matches("", 10, 10, 4, 2,
                              {img[3], img[2], img[1], img[0], img[7], img[6], img[5], img[4]}));
    EXPECT_TRUE(frame_matches("", 20, 10, 4, 2,
                              {img[4], img[5], img[6], img[7], img[0], img[1], img[2], img[3]}));
}

TEST_F(Raster, NarrowWindowGetsOnlyEvenPositions) {
    // A window narrower than the virtual screen sets the position mask to -2, which clears the
    // lowest bit: 101, 57 becomes 100, 56 and 111, 61 becomes 110, 60. Direct and queued blits
    // must both apply it. The size is not masked away, so the first quad ends at x 103.
    preferences::set_actual_screen_width(200);
    const graphics::texture t = make_texture(4, 2, four_by_two());
    graphics::blit_texture(t, 101, 57, 4, 2);
    graphics::queue_blit_texture(t, 111, 61, 4, 2, 0, 0, 1, 1);
    graphics::flush_blit_texture();
    preferences::set_actual_screen_width(256);
    EXPECT_EQ(pixel(100, 56), red);
    EXPECT_EQ(pixel(110, 60), red);
    EXPECT_EQ(pixel(104, 56), black);
}

TEST_F(Raster, QueuedStripEqualsTheSameQuadsDrawnOneByOne) {
    const graphics::texture t = make_texture(4, 2, four_by_two());
    for (int n = 0; n != 6; ++n)
        graphics::blit_texture(t, 10 + n * 20, 10, 16, 8);
    // The reference has to be read before the clear below wipes it. Its 256 x 40 area takes in the
    // gaps between the quads too.
    const std::vector<std::uint32_t> one_by_one = gl_test_support::read_frame(0, 0, 256, 40);
    save_frame("one-by-one");

    gl_test_support::clear_to(0, 0, 0);
    graphics::blit_queue q;
    q.set_texture(t.get_id());
    for (int n = 0; n != 6; ++n) {
        graphics::blit_queue quad;
        quad.set_texture(t.get_id());
        const GLshort x = GLshort(10 + n * 20);
        // The corners go in strip order: top left, top right, bottom left, bottom right.
        quad.add(x, 10, 0, 0);
        quad.add(GLshort(x + 16), 10, 1, 0);
        quad.add(x, 18, 0, 1);
        quad.add(GLshort(x + 16), 18, 1, 1);
        // From the second quad on, merging adds two repeated vertices. The joining triangles have
        // no area, so the four-pixel gaps between the quads must stay black.
        ASSERT_TRUE(q.merge(quad, 0, quad.position()));
    }
    q.do_blit();
    EXPECT_TRUE(frame_matches("queued", 0, 0, 256, 40, one_by_one));
}

TEST_F(Raster, GlobalQueueFlushesWhenTheTextureChanges) {
    const graphics::texture a = make_texture(4, 2, four_by_two());
    const graphics::texture b = make_texture(4, 2, std::vector<std::uint32_t>(8, green));
    // The coordinates up to 0.25 and 0.5 cover just the first texel of the 4 x 2 image, so the
    // whole quad is red.
    graphics::queue_blit_texture(a, 0, 0, 8, 8, 0, 0, 0.25f, 0.5f);
    graphics::queue_blit_texture(b, 20, 0, 8, 8, 0, 0, 1, 1);
    // Queueing a quad of another texture has drawn the waiting one. In the same way the next call
    // draws the green quad, while its own quad stays unseen until the explicit flush.
    EXPECT_EQ(pixel(4, 4), red);
    graphics::queue_blit_texture(a, 40, 0, 8, 8, 0, 0, 0.25f, 0.5f);
    EXPECT_EQ(pixel(24, 4), green);
    EXPECT_EQ(pixel(44, 4), black);
    graphics::flush_blit_texture();
    EXPECT_EQ(pixel(44, 4), red);

    // Quads of the empty texture are dropped without drawing.
    const graphics::texture none;
    graphics::queue_blit_texture(none, 60, 0, 8, 8, 0, 0, 1, 1);
    graphics::flush_blit_texture();
    // The queue must still work after an empty texture has passed through it.
    graphics::queue_blit_texture(a, 80, 0, 8, 8, 0, 0, 0.25f, 0.5f);
    graphics::flush_blit_texture();
    EXPECT_EQ(pixel(64, 4), black);
    EXPECT_EQ(pixel(84, 4), red);
}

TEST_F(Raster, RotatedQueuedQuadTurnsAboutItsCentre) {
    const graphics::texture t = make_texture(4, 2, four_by_two());
    graphics::queue_blit_texture(t, 100, 100, 40, 10, 90.0f, 0, 0, 1, 1);
    graphics::flush_blit_texture();
    save_frame("");
    // Turned a quarter, the 40 x 10 quad about (120, 105) stands 10 wide and 40 high.
    EXPECT_NE(pixel(120, 90), black);
    EXPECT_NE(pixel(120, 120), black);
    // The unturned quad spans x 100 to 139 and would cover both of these points; the turned one
    // spans only about 115 to 125.
    EXPECT_EQ(pixel(105, 105), black);
    EXPECT_EQ(pixel(135, 105), black);
}

TEST_F(Raster, PixelDetectionMarksOpaquePixelsOfPartialBlits) {
    std::vector<std::uint32_t> words(8, rgba_word(255, 255, 255));
    words[1] = rgba_word(0, 0, 0, 0);
    // This word is opaque, yet the expected buffer has zeros for it: the colour counts as
    // transparent once the surface has become a texture.
    words[6] = rgba_word(111, 109, 81);
    const graphics::texture t = make_texture(4, 2, words);
    // One byte per pixel of the detection area, row by row. The blit writes through the raw
    // pointer, so the buffer has to live until detection is cleared.
    std::vector<unsigned char> buffer(6 * 4, 0);
    graphics::add_pixel_detection(rect(12, 10, 6, 4), buffer.data());
    graphics::blit_texture(t, 10, 10, 8, 4);
    graphics::clear_pixel_detection();
    graphics::blit_texture(t, 12, 12, 8, 4);
    // Columns 12..17 of the blit are texture columns 1 (clear), 2, 3; rows 10..13 rows 0, 1.
    const std::vector<unsigned char> expected = {
        0, 0, 1, 1, 1, 1,  //
        0, 0, 1, 1, 1, 1,  //
        1, 1, 0, 0, 1, 1,  //
        1, 1, 0, 0, 1, 1,  //
    };
    EXPECT_EQ(buffer, expected);
}

TEST_F(Raster, MergeJoinsStripsWithTwoRepeatedVertices) {
    graphics::blit_queue a, b;
    // The ids 7 and 8 need not name real textures because nothing is drawn here.
    b.set_texture(7);
    for (int n = 0; n != 4; ++n)
        b.add(GLshort(n), GLshort(n + 10), n * 0.25f, 1);
    ASSERT_TRUE(a.merge(b, 0, b.position()));
    EXPECT_EQ(a.texture(), 7u);
    EXPECT_EQ(a.vertices(), b.vertices());
    // The bounds count single coordinates, two to a vertex, so 4 to 8 means vertices 2 and 3. The
    // join repeats the last vertex already there, (3, 13), and then the first new one, (2, 12).
    ASSERT_TRUE(a.merge(b, 4, 8));
    EXPECT_EQ(a.vertices(),
              (std::vector<GLshort>{0, 10, 1, 11, 2, 12, 3, 13, 3, 13, 2, 12, 2, 12, 3, 13}));
    EXPECT_EQ(a.texcoords().size(), a.vertices().size());

    graphics::blit_queue other;
    other.set_texture(8);
    other.add(0, 0, 0, 0);
    // Quads of different textures cannot share one draw, so the merge is refused and the queue
    // keeps its 8 + 4 + 4 = 16 coordinates.
    EXPECT_FALSE(a.merge(other, 0, 2));
    EXPECT_EQ(a.vertices().size(), 16u);
    a.clear();
    EXPECT_TRUE(a.empty());
    // Clearing drops the texture id along with the vertices.
    EXPECT_EQ(a.texture(), 0u);
}

TEST_F(Raster, RegisteredDistortionsLeaveBlitsAsTheyAre) {
    const graphics::texture t = make_texture(4, 2, four_by_two());
    graphics::blit_texture(t, 10, 10, 64, 32);
    const std::vector<std::uint32_t> plain = gl_test_support::read_frame(0, 0, 100, 60);
    gl_test_support::clear_to(0, 0, 0);
    boost::intrusive_ptr<graphics::radial_distortion> d(
        new graphics::radial_distortion(40, 25, 20, 5));
    // The area of the distortion, x 20 to 59 and y 5 to 44, overlaps the blit, so an effect on the
    // drawing would show in the comparison.
    graphics::add_raster_distortion(d.get());
    {
        graphics::distortion_translation moved;
        // The shift lasts no longer than this object: after the block the area must again start at
        // 40 - 20 = 20 and 25 - 20 = 5.
        moved.translate(5, 5);
        graphics::blit_texture(t, 10, 10, 64, 32);
    }
    graphics::remove_raster_distortion(d.get());
    graphics::clear_raster_distortion();
    EXPECT_TRUE(frame_matches("", 0, 0, 100, 60, plain));
    EXPECT_EQ(d->area(), rect(20, 5, 40, 40));
}

TEST(DrawPositionMask, FollowsTheScreenWidths) {
    EXPECT_EQ(preferences::draw_position_mask, -1);
    // 640 is below the virtual width of 800, which turns on rounding down to even positions. Going
    // back to 800 also restores the default for later tests.
    preferences::set_actual_screen_width(640);
    EXPECT_EQ(preferences::draw_position_mask, -2);
    EXPECT_EQ(101 & preferences::draw_position_mask, 100);
    preferences::set_actual_screen_width(800);
    EXPECT_EQ(preferences::draw_position_mask, -1);
}

TEST(PrepareRaster, WithoutAVideoModeOnlyReports) {
    // Without the video subsystem there is no screen surface, so prepare_raster has nothing to set
    // up. Drawing after this test needs video to be started again.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    diagnostics::capture printed;
    prepare_raster();
    EXPECT_EQ(printed.take(), "Framebuffer was null in prepare_raster\n");
}

TEST(Zoom, StaysWithinOneToFive) {
    // Six steps from 1 would reach 7, but the zoom stops at 5. At the other end zoom_out leaves 1
    // as it is.
    for (int n = 0; n != 6; ++n)
        graphics::zoom_in();
    EXPECT_EQ(graphics::screen_width(), 800 * 5);
    graphics::reset_zoom();
    graphics::zoom_out();
    EXPECT_EQ(graphics::screen_width(), 800);
    graphics::zoom_in();
    EXPECT_EQ(graphics::screen_width(), 1600);
    EXPECT_EQ(graphics::screen_height(), 1200);
    graphics::reset_zoom();
}

}  // namespace
