/*
 * Checks how an animation element becomes a frame and how that frame picks, trims, draws and
 * recolours its pictures. Most tests build a frame from a map of attributes, often over a small
 * image of known pixels, then compare its accessors or the pixels it draws. Attributes are in
 * image pixels while drawing and alpha queries work at the scale, 2 unless given, so image column
 * 3 is drawn at 6..7. Bad input takes one of two ways: some of it is printed and thrown as
 * frame::error, some ends the process and is tested as a death. Event and palette ids last for the
 * whole process, so tests must not count on particular numbers.
 */
#include "graphics/frame.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/graphics_hooks.hpp"
#include "graphics/surface_palette.hpp"
#include "raster_test_support.hpp"

namespace {

using gl_test_support::frame_matches;

// Fully transparent, unlike black below, which is the opaque colour that a cleared screen reads
// back as.
const std::uint32_t clear = rgba_word(0, 0, 0, 0);
const std::uint32_t black = rgba_word(0, 0, 0);
const std::uint32_t red = rgba_word(255, 0, 0);
const std::uint32_t green = rgba_word(0, 255, 0);
const std::uint32_t blue = rgba_word(0, 0, 255);
const std::uint32_t white = rgba_word(255, 255, 255);

// Event names get ids in the order they are first asked for, as the game objects give them.
std::vector<std::string>& event_names() {
    static std::vector<std::string> names;
    return names;
}

// The id is the name's index in the list, so event_names()[id] gives the name back. The list keeps
// growing from test to test, so a number depends on which tests ran before; compare names instead.
// Nothing here is locked, so it must be called from one thread at a time.
int test_event_id(const std::string& name) {
    std::vector<std::string>& names = event_names();
    for (size_t n = 0; n != names.size(); ++n) {
        if (names[n] == name) return int(n);
    }
    names.push_back(name);
    return int(names.size() - 1);
}

class Frame : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        // One hook is replaced in a copy and the others keep their values. TearDown puts the saved
        // set back, which also undoes any further change a test makes to the hooks.
        saved_ = get_graphics_hooks();
        graphics_hooks hooks = saved_;
        hooks.object_event_id = &test_event_id;
        set_graphics_hooks(hooks);
    }
    void TearDown() override {
        set_graphics_hooks(saved_);
        raster_test::TearDown();
    }

    // An "animation" element of the attributes.
    static ksn::const_node_ptr element(const std::map<std::string, std::string>& attrs) {
        ksn::node_ptr n(new ksn::node("animation"));
        // The map hands its attributes over sorted by name, whatever order a test lists them in.
        for (const auto& a : attrs)
            n->set_attr(a.first, ksn::value(a.second));
        return n;
    }
    static std::unique_ptr<frame> make(const std::map<std::string, std::string>& attrs) {
        return std::unique_ptr<frame>(new frame(element(attrs)));
    }
    // Adds the images/ directory that the "image" attribute of an element leaves out.
    static void put_image(const std::string& name, int w, int h,
                          const std::vector<std::uint32_t>& words) {
        write_image("images/" + name, make_gl_surface(w, h, words));
    }

private:
    graphics_hooks saved_;
};

// The suite name must end in DeathTest for GoogleTest to run these before the other suites.
typedef Frame FrameDeathTest;

// A 20 x 10 image of two 10 x 10 pictures: a red block at columns 3..6, rows 2..8 of the first,
// a green one at columns 1..4, rows 0..3 of the second; the rest transparent.
void put_two_pictures() {
    std::vector<std::uint32_t> words(20 * 10, clear);
    for (int y = 2; y <= 8; ++y)
        for (int x = 3; x <= 6; ++x)
            words[y * 20 + x] = red;
    for (int y = 0; y <= 3; ++y)
        for (int x = 11; x <= 14; ++x)
            words[y * 20 + x] = green;
    words[2 * 20 + 3] = blue;  // marks the top-left corner of the first picture
    write_image("images/two.png", make_gl_surface(20, 10, words));
}

TEST_F(Frame, ElementWithOnlyIdAndImageTakesTheDefaults) {
    put_image("one.png", 2, 2, {red, red, red, red});
    const auto f = make({{"id", "walk"}, {"image", "one.png"}});
    EXPECT_EQ(f->num_frames(), 1);
    EXPECT_EQ(f->area(), rect(0, 0, 0, 0));
    EXPECT_EQ(f->scale(), 2);
    EXPECT_EQ(f->frame_time(), -1);
    EXPECT_EQ(f->num_frames_per_row(), -1);
    // INT_MIN marks an attribute that was not given, which leaves 0 free as a real acceleration or
    // velocity.
    EXPECT_EQ(f->accel_x(), INT_MIN);
    EXPECT_EQ(f->accel_y(), INT_MIN);
    EXPECT_EQ(f->velocity_x(), INT_MIN);
    EXPECT_EQ(f->velocity_y(), INT_MIN);
    EXPECT_EQ(f->variant_id().as_string(), "walk");
    EXPECT_EQ(event_names()[f->enter_event_id()], "enter_walk_anim");
    EXPECT_EQ(event_names()[f->end_event_id()], "end_walk_anim");
    EXPECT_EQ(event_names()[f->leave_event_id()], "leave_walk_anim");
    EXPECT_EQ(event_names()[f->process_event_id()], "process_walk");
    EXPECT_EQ(f->img().width(), 2);
    EXPECT_EQ(f->solid(), nullptr);
}

// Numbers are read up to the first character that does not fit, so "3abc" is 3 and "x" is 0, while
// an empty text counts as not given and leaves the default 2. Of the flag texts tried, "yes" and
// "true" switch the flag on; "1" and "True" do not.
TEST_F(Frame, IntegerAndFlagTextsReadLikeTheCLibrary) {
    static const struct {
        const char* scale;
        int expected;
    } scales[] = {{"", 2}, {"x", 0}, {"3abc", 3}, {" -4", -4}};
    for (const auto& c : scales) {
        EXPECT_EQ(make({{"scale", c.scale}})->scale(), c.expected) << c.scale;
    }
    static const struct {
        const char* text;
        bool expected;
    } flags[] = {{"1", false}, {"yes", true}, {"true", true}, {"True", false}, {"", false}};
    for (const auto& c : flags) {
        EXPECT_EQ(make({{"reverse", c.text}})->reverse_frame(), c.expected) << c.text;
    }
    const auto f = make({{"platform_x", "4"},
                         {"platform_y", "10"},
                         {"platform_w", "20"},
                         {"collide", "1,2,3,4"},
                         {"collide_x", "9"},
                         {"hit_x", "5"},
                         {"hit_w", "6"},
                         {"accel_y", "7"}});
    // The platform is one pixel high without being told so. The four numbers of "collide" are
    // inclusive corners: 1..3 by 2..4 is 3 wide and 3 high, and they win over collide_x. The hit
    // rectangle has no such list, so its parts are taken one by one and the absent ones are 0.
    EXPECT_EQ(f->platform_rect(), rect(4, 10, 20, 1));
    EXPECT_EQ(f->collide_rect(), rect(1, 2, 3, 3));
    EXPECT_EQ(f->hit_rect(), rect(5, 0, 6, 0));
    EXPECT_EQ(f->accel_y(), 7);
    EXPECT_EQ(f->accel_x(), INT_MIN);
}

TEST_F(Frame, EventsHitFramesAndSounds) {
    const auto f = make({{"events", "5:a, 5 : b ,7:c,nocolon,3:4:x"},
                         {"hit_frames", "1, 2"},
                         {"sound", "boom, bang"}});
    // The last part of an entry is the event and the parts before it are times, so "3:4:x" puts x
    // at both 3 and 4. The later entry for time 5 replaces the earlier one, spaces are cut off,
    // and an entry without a colon is passed over. The results come out sorted by time.
    EXPECT_EQ(f->event_frames(), (std::vector<int>{3, 4, 5, 7}));
    EXPECT_EQ(f->event_names(), (std::vector<std::string>{"x", "x", "b", "c"}));
    EXPECT_EQ(f->get_event(6), nullptr);
    ASSERT_NE(f->get_event(7), nullptr);
    EXPECT_EQ(*f->get_event(7), "c");
    EXPECT_EQ(f->hit_frames(), (std::vector<int>{1, 2}));
    EXPECT_EQ(f->sounds(), (std::vector<std::string>{"boom", "bang"}));
    EXPECT_EQ(make({{"hit_frames", "+3,-4"}})->hit_frames(), (std::vector<int>{3, -4}));
    // A hit frame must be one whole integer: trailing letters, two signs and a number beyond the
    // range of int are all refused, unlike the lenient reading of "scale". The report names the
    // animation, and the image name in it is empty because none is given.
    for (const char* hits : {"1,2x", "one", "+-1", "99999999999"}) {
        diagnostics::capture printed;
        EXPECT_THROW(make({{"id", "punch"}, {"hit_frames", hits}}), frame::error) << hits;
        EXPECT_NE(printed.take().find("ANIMATION 'punch' IN IMAGE '' HAS THE HIT FRAME '"),
                  std::string::npos)
            << hits;
    }
}

TEST_F(Frame, CollisionAreasInAttributeNameOrder) {
    const auto f = make({{"w", "10"},
                         {"h", "8"},
                         {"head_area", "solid:2,2,5,5"},
                         {"body_area", "all"},
                         {"tail_area", "none"},
                         {"odd_area", "solid:"},
                         {"_area", "1,1,2,2"},
                         {"solid_area", "1,1,2,2"},
                         {"platform_area", "1,1,2,2"}});
    const auto& areas = f->collision_areas();
    // Four of the seven area attributes give no entry: "none" asks for none, and a missing name,
    // "solid" and "platform" do not name a collision area. "all" is the whole 10 x 8 box at scale
    // 2, hence 20 x 16. The inclusive corners 2,2,5,5 make 4 x 4 at (2, 2), doubled to 8 x 8 at
    // (4, 4). With no numbers after it, "solid:" gives an empty area that is not solid.
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].name, "body");
    EXPECT_EQ(areas[0].area, rect(0, 0, 20, 16));
    EXPECT_FALSE(areas[0].solid);
    EXPECT_EQ(areas[1].name, "head");
    EXPECT_EQ(areas[1].area, rect(4, 4, 8, 8));
    EXPECT_TRUE(areas[1].solid);
    EXPECT_EQ(areas[2].name, "odd");
    EXPECT_EQ(areas[2].area, rect(0, 0, 0, 0));
    EXPECT_FALSE(areas[2].solid);
}

TEST_F(Frame, PivotsHaveOneEntryPerCycle) {
    const auto f = make({{"duration", "5"},
                         {"frames", "4"},
                         {"pivot_hand", "1,2,3,4"},
                         {"feet_x", "3"},
                         {"feet_y", "7"}});
    // Four pictures of 5 make a cycle of 20, which the two points share evenly: 0..9 the first,
    // 10..19 the second, and later times keep the second. A negative time or an unknown name falls
    // back to the feet, (3, 7) at scale 2, while the listed points are returned unscaled.
    EXPECT_EQ(f->pivot_length("hand"), 20);
    EXPECT_EQ(f->pivot("hand", 9), point(1, 2));
    EXPECT_EQ(f->pivot("hand", 10), point(3, 4));
    EXPECT_EQ(f->pivot("hand", 25), point(3, 4));
    EXPECT_EQ(f->pivot("hand", -1), point(6, 14));
    EXPECT_EQ(f->pivot("foot", 3), point(6, 14));

    const auto back =
        make({{"duration", "5"}, {"frames", "4"}, {"reverse", "yes"}, {"pivot_hand", "1,2,3,4"}});
    // Playing back doubles the cycle to 40 and runs the points in reverse: the second holds
    // through 10..29 and the first returns at 30.
    EXPECT_EQ(back->pivot_length("hand"), 40);
    EXPECT_EQ(back->pivot("hand", 29), point(3, 4));
    EXPECT_EQ(back->pivot("hand", 30), point(1, 2));
    EXPECT_EQ(back->pivot("hand", 39), point(1, 2));

    // A long duration needs no schedule of that length.
    const auto slow = make({{"duration", "2000000000"},
                            {"frames", "1000"},
                            {"pivot_p", "1,1,2,2"},
                            {"reverse", "yes"}});
    // One way lasts 2000000000 * 1000, far beyond a 32-bit int, and the first point holds for half
    // of that, so this time is still well within it.
    EXPECT_EQ(slow->pivot("p", 2000000000), point(1, 1));
}

// Two integers make a point, so three leave one without a partner. This ends the process, where a
// bad hit frame throws.
TEST_F(FrameDeathTest, OddPivotIntegersAreFatal) {
    EXPECT_DEATH(make({{"pivot_hand", "1,2,3"}}),
                 "PIVOT POINTS IN INCORRECT FORMAT, ODD NUMBER OF INTEGERS");
}

// The corners 0,0,9,9 give a 10 x 10 box, and with the pad of 2 the next one starts 12 further on.
// Two boxes fill a row, so the third begins a new row at y 12. The sheet is opaque throughout, so
// trimming leaves the boxes whole.
TEST_F(Frame, BoxesFollowRowsAndPad) {
    put_image("sheet.png", 22, 22, std::vector<std::uint32_t>(22 * 22, white));
    const auto f = make({{"image", "sheet.png"},
                         {"frames", "3"},
                         {"frames_per_row", "2"},
                         {"rect", "0,0,9,9"},
                         {"pad", "2"}});
    ASSERT_EQ(f->frames().size(), 3u);
    EXPECT_EQ(f->frames()[0].area, rect(0, 0, 10, 10));
    EXPECT_EQ(f->frames()[1].area, rect(12, 0, 10, 10));
    EXPECT_EQ(f->frames()[2].area, rect(0, 12, 10, 10));
}

TEST_F(Frame, BoxPastTheImageIsRejected) {
    put_image("sheet.png", 20, 10, std::vector<std::uint32_t>(200, white));
    diagnostics::capture printed;
    // The left edge is x + column * (width + pad), here 1. The width of 20 then puts the right
    // edge at 21, one past the image's 20. The same text must be thrown and printed.
    const std::string report =
        "IMAGE RECT FOR FRAME 'run' #0: 1 + 0 * (20+0) IS INVALID: 1, 0, 21, 10 / 20,10";
    EXPECT_EQ(
        thrown_message<frame::error>([] {
            make({{"id", "run"}, {"image", "sheet.png"}, {"x", "1"}, {"w", "20"}, {"h", "10"}});
        }),
        report);
    EXPECT_EQ(printed.take(), report + "\n");
}

TEST_F(Frame, AnimationWithoutPicturesIsRejectedNamingIt) {
    // No "none.png" is put in place by this test, yet the report must be about the number of
    // pictures. The pivot test above gets by with 1000 of them; 1025 is refused.
    for (const char* count : {"0", "-3", "1025"}) {
        diagnostics::capture printed;
        EXPECT_THROW(make({{"id", "idle"}, {"image", "none.png"}, {"frames", count}}),
                     frame::error);
        const std::string report = printed.take();
        EXPECT_NE(report.find("ANIMATION 'idle' IN IMAGE 'none.png' HAS " + std::string(count) +
                              " FRAMES"),
                  std::string::npos)
            << report;
    }
    diagnostics::capture printed;
    // A picture this size has 10000000000 pixels, more than a 32-bit count can hold, so it must be
    // turned down from its size alone. Finding the text at position 0 checks that the message
    // starts with it.
    const std::string message = thrown_message<frame::error>([] {
        make({{"id", "huge"}, {"w", "100000"}, {"h", "100000"}});
    });
    EXPECT_EQ(message.rfind("ANIMATION 'huge' IN IMAGE '' HAS A PICTURE OF 100000x100000", 0), 0u)
        << message;
    EXPECT_EQ(printed.take(), message + "\n");
}

TEST_F(Frame, PicturesAreTrimmedToTheirOpaquePixels) {
    put_two_pictures();
    const auto f = make({{"image", "two.png"}, {"frames", "2"}, {"w", "10"}, {"h", "10"}});
    const frame_info& a = f->frames()[0];
    // The adjustments count the transparent pixels cut from the four sides of the 10 x 10 box.
    // Columns 3..6 leave 3 on the left and 3 on the right; rows 2..8 leave 2 above and 1 below.
    // The area keeps the rest, 10 - 3 - 3 = 4 wide and 10 - 2 - 1 = 7 high, at its place in the
    // image.
    EXPECT_EQ(a.x_adjust, 3);
    EXPECT_EQ(a.x2_adjust, 3);
    EXPECT_EQ(a.y_adjust, 2);
    EXPECT_EQ(a.y2_adjust, 1);
    EXPECT_EQ(a.area, rect(3, 2, 4, 7));
    const frame_info& b = f->frames()[1];
    EXPECT_EQ(b.area, rect(11, 0, 4, 4));
    EXPECT_EQ(b.x_adjust, 1);
    EXPECT_EQ(b.y2_adjust, 6);

    // Pictures without opaque pixels are empty, their box all adjustment.
    put_image("blank.png", 4, 4, std::vector<std::uint32_t>(16, clear));
    const auto blank = make({{"image", "blank.png"}, {"w", "4"}, {"h", "4"}});
    // The left and top adjustments take up the whole box, which leaves an area of width 0.
    EXPECT_EQ(blank->frames()[0].x_adjust, 4);
    EXPECT_EQ(blank->frames()[0].y_adjust, 4);
    EXPECT_EQ(blank->frames()[0].area.w(), 0);
}

TEST_F(Frame, CompiledFrameInfoKeepsItsPlacesAndBits) {
    put_two_pictures();
    // The second picture's trimmed area, placed in a 10 x 10 box at (1, 0).
    const auto f =
        make({{"image", "two.png"}, {"rect", "0,0,9,9"}, {"frame_info", "1,0,5,6,11,0,4,4"}});
    // Each eight numbers are the left, top, right and bottom adjustments and then the area. They
    // must add up to the box: 1 + 5 + 4 = 10 across and 0 + 6 + 4 = 10 down. The area lies in the
    // second picture although the box covers the first, which shows that the given numbers are
    // used instead of a trim.
    EXPECT_EQ(f->frames()[0].area, rect(11, 0, 4, 4));
    // At scale 2, x 2 is column 1, the first of the green block; 0 is in the left margin and 10 is
    // column 5, just past the block.
    EXPECT_FALSE(f->is_alpha(2, 0, 0, true));
    EXPECT_TRUE(f->is_alpha(0, 0, 0, true));
    EXPECT_TRUE(f->is_alpha(10, 0, 0, true));
}

TEST_F(FrameDeathTest, MalformedFrameInfoIsFatal) {
    put_two_pictures();
    // Sixteen values describe two pictures, but the element has three. The second element gives
    // twelve values, which is not a whole number of groups of eight.
    EXPECT_DEATH(make({{"image", "two.png"},
                       {"frames", "3"},
                       {"rect", "0,0,9,9"},
                       {"frame_info", "1,0,5,6,11,0,4,4,1,0,5,6,11,0,4,4"}}),
                 "nframes_");
    EXPECT_DEATH(make({{"image", "two.png"},
                       {"rect", "0,0,9,9"},
                       {"frame_info", "1,0,5,6,11,0,4,4,1,0,5,6"}}),
                 "ASSERT EQ FAILED: num_values%8 == 0");
}

TEST_F(Frame, PlayingOrderForEveryDirection) {
    static const struct {
        const char* reverse;
        const char* backwards;
        int duration;
        std::vector<int> pictures;  // times 0..13
    } cases[] = {
        {"no", "no", 6, {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"yes", "no", 12, {0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 0, 0, 2, 2}},
        {"no", "yes", 6, {2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"yes", "yes", 12, {2, 2, 1, 1, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        const auto f = make({{"frames", "3"},
                             {"duration", "2"},
                             {"reverse", c.reverse},
                             {"play_backwards", c.backwards}});
        EXPECT_EQ(f->duration(), c.duration);
        for (int t = 0; t != 14; ++t) {
            EXPECT_EQ(f->frame_number(t), c.pictures[t])
                << "reverse " << c.reverse << " backwards " << c.backwards << " time " << t;
        }
    }
    const auto pinned = make({{"frames", "4"}});
    // Without a duration the frame time is -1, so four pictures give -4. A frame like this stays
    // on one picture at any time: the first, or the last when played backwards.
    EXPECT_EQ(pinned->duration(), -4);
    EXPECT_EQ(pinned->frame_number(7), 0);
    EXPECT_EQ(make({{"frames", "4"}, {"play_backwards", "yes"}})->frame_number(7), 3);
    EXPECT_EQ(make({{"frames", "4"}, {"duration", "3"}, {"reverse", "yes"}})->duration(), 24);
}

TEST_F(Frame, AlphaAndHitQueriesOnAKnownSprite) {
    put_two_pictures();
    const auto f = make({{"image", "two.png"},
                         {"frames", "2"},
                         {"w", "10"},
                         {"h", "10"},
                         {"duration", "3"},
                         {"hit_frames", "1"}});
    // Picture 0 (times 0..2), drawn pixels at scale 2: image column 3 is drawn 6..7.
    EXPECT_FALSE(f->is_alpha(6, 4, 0, true));
    EXPECT_TRUE(f->is_alpha(5, 4, 0, true));
    // Column 6 and row 8 are the last of the red block, drawn at 12..13 and 16..17, so y 18 is the
    // first row below it. Time 2 is the last step of picture 0.
    EXPECT_FALSE(f->is_alpha(13, 17, 2, true));
    EXPECT_TRUE(f->is_alpha(13, 18, 2, true));
    // Facing left, x counts from the right edge: 19 - 13 = 6 is column 3, 19 - 4 column 7.
    EXPECT_FALSE(f->is_alpha(13, 4, 0, false));
    EXPECT_TRUE(f->is_alpha(4, 4, 0, false));
    // Facing left at (0, 0) tests the top-right pixel.
    EXPECT_TRUE(f->is_alpha(0, 0, 0, false));
    // Picture 1 from time 3: columns 1..4, rows 0..3.
    EXPECT_FALSE(f->is_alpha(2, 0, 3, true));
    // Column 3 is inside the green block, but 8 / 2 = 4 is the row just under it.
    EXPECT_TRUE(f->is_alpha(6, 8, 3, true));
    // Outside the box.
    EXPECT_TRUE(f->is_alpha(20, 4, 0, true));
    EXPECT_TRUE(f->is_alpha(6, -1, 0, true));
    // Hit frames are numbers of pictures, not times: picture 1 begins at time 3.
    EXPECT_FALSE(f->hit(2));
    EXPECT_TRUE(f->hit(3));
    EXPECT_FALSE(make({})->hit(0));
    // Without an image every pixel is transparent.
    EXPECT_TRUE(make({{"w", "4"}, {"h", "4"}})->is_alpha(0, 0, 0, true));
}

// The first picture drawn at scale 2 at (40, 20): the red block covers columns 46..53 and rows
// 24..37, its blue corner 46..47 x 24..25.
TEST_F(Frame, DrawnFacingLeftIsTheMirrorImage) {
    put_two_pictures();
    const auto f =
        make({{"image", "two.png"}, {"frames", "2"}, {"w", "10"}, {"h", "10"}, {"duration", "3"}});
    f->draw(40, 20, true, false, 0);
    const std::vector<std::uint32_t> right = gl_test_support::read_frame(40, 20, 20, 20);
    EXPECT_EQ(pixel(46, 24), blue);
    EXPECT_EQ(pixel(48, 24), red);
    EXPECT_EQ(pixel(53, 37), red);
    EXPECT_EQ(pixel(45, 24), black);
    EXPECT_EQ(pixel(54, 24), black);

    gl_test_support::clear_to(0, 0, 0);
    // Facing left, box column n lands on 19 - n, so the blue corner moves from 46 to 40 + 13 = 53.
    // Both side margins are 3 columns, so the red block covers the same place either way and the
    // blue corner is what tells the mirror image apart.
    f->draw(40, 20, false, false, 0);
    std::vector<std::uint32_t> mirrored;
    for (int y = 0; y != 20; ++y)
        for (int x = 19; x >= 0; --x)
            mirrored.push_back(right[y * 20 + x]);
    EXPECT_TRUE(frame_matches("left", 40, 20, 20, 20, mirrored));
    EXPECT_EQ(pixel(53, 24), blue);

    gl_test_support::clear_to(0, 0, 0);
    // The margins above and below differ, 2 rows against 1, so turning the picture over also moves
    // the block, from rows 24..37 to 22..35.
    f->draw(40, 20, true, true, 0);
    std::vector<std::uint32_t> flipped;
    for (int y = 19; y >= 0; --y)
        for (int x = 0; x != 20; ++x)
            flipped.push_back(right[y * 20 + x]);
    EXPECT_TRUE(frame_matches("upside-down", 40, 20, 20, 20, flipped));
}

// The walk of the shipped hero sheet: each 48 x 64 picture sits in a one-pixel box, 51 pixels
// from the next.
TEST_F(Frame, ShippedHeroWalksEitherWay) {
    // The sheet is read from the source tree, not from images written by a test.
    ASSERT_EQ(::chdir(source_root().c_str()), 0);
    const auto walk = make({{"id", "walk"},
                            {"image", "characters/velmorin-spritesheet1.png"},
                            {"x", "209"},
                            {"y", "5"},
                            {"w", "48"},
                            {"h", "64"},
                            {"frames", "6"},
                            {"pad", "3"},
                            {"duration", "4"}});
    ASSERT_EQ(walk->frames().size(), 6u);
    // With a duration of 4 these times fall in pictures 0, 2 and 4. Drawn at scale 2 the hero is
    // 96 x 128, so the copy at x 16 ends before the one at 144 starts.
    for (int time : {0, 8, 17}) {
        gl_test_support::clear_to(120, 170, 230);
        walk->draw(16, 40, true, false, time);
        walk->draw(144, 40, false, false, time);
        const std::vector<std::uint32_t> right = gl_test_support::read_frame(16, 40, 96, 128);
        std::vector<std::uint32_t> mirrored;
        for (int y = 0; y != 128; ++y)
            for (int x = 95; x >= 0; --x)
                mirrored.push_back(right[y * 96 + x]);
        EXPECT_TRUE(frame_matches("time" + std::to_string(time), 144, 40, 96, 128, mirrored));
        int drawn = 0;
        for (std::uint32_t word : right)
            drawn += word != rgba_word(120, 170, 230);
        // An empty picture would equal its own mirror image, so at least a fifth of the box must
        // differ from the background. That background is not black, which lets dark pixels of the
        // sprite count too.
        EXPECT_GT(drawn, 96 * 128 / 5) << time;
    }
}

TEST_F(Frame, AnimationAdvancesByTime) {
    put_two_pictures();
    const auto f =
        make({{"image", "two.png"}, {"frames", "2"}, {"w", "10"}, {"h", "10"}, {"duration", "3"}});
    // The two pixels are column 4, row 5 and column 1, row 0 of the box. The first is red in
    // picture 0 and empty in picture 1; the second is the other way round, green in picture 1.
    // Time 40 is long past the end and stays on the last picture.
    static const struct {
        int time;
        std::uint32_t at_48_30, at_42_20;
    } steps[] = {
        {0, red, black}, {2, red, black}, {3, black, green}, {5, black, green}, {40, black, green}};
    for (const auto& s : steps) {
        gl_test_support::clear_to(0, 0, 0);
        f->draw(40, 20, true, false, s.time);
        EXPECT_EQ(pixel(48, 30), s.at_48_30) << s.time;
        EXPECT_EQ(pixel(42, 20), s.at_42_20) << s.time;
        gl_test_support::save_frame("time" + std::to_string(s.time));
    }
}

TEST_F(Frame, QueuedDrawEqualsTheImmediateOneAndAreaDrawCuts) {
    put_two_pictures();
    const auto f = make({{"image", "two.png"}, {"frames", "2"}, {"w", "10"}, {"h", "10"}});
    f->draw(40, 20);
    const std::vector<std::uint32_t> immediate = gl_test_support::read_frame(0, 0, 100, 60);

    gl_test_support::clear_to(0, 0, 0);
    graphics::blit_queue q;
    f->draw_into_blit_queue(q, 40, 20);
    EXPECT_EQ(q.texture(), f->img().get_id());
    // One rectangle, as its top-left, top-right, bottom-left and bottom-right corners. It is the
    // trimmed area at scale 2: 40 + 2 * 3 = 46 and 20 + 2 * 2 = 24, then 2 * 4 wide and 2 * 7
    // high. The far edges are exclusive.
    EXPECT_EQ(q.vertices(), (std::vector<GLshort>{46, 24, 54, 24, 46, 38, 54, 38}));
    q.do_blit();
    EXPECT_TRUE(frame_matches("queued", 0, 0, 100, 60, immediate));

    // The right half of an untrimmed box only, at (100, 20) without adjustment offsets.
    std::vector<std::uint32_t> halves;
    for (int n = 0; n != 100; ++n)
        halves.push_back(n % 10 < 5 ? red : blue);
    put_image("halves.png", 10, 10, halves);
    const auto h = make({{"image", "halves.png"}, {"w", "10"}, {"h", "10"}});
    gl_test_support::clear_to(0, 0, 0);
    // The 5 x 10 cut becomes 10 x 20 on screen and starts at x 100 itself, not at the 110 where
    // that half would lie in the whole picture.
    h->draw(100, 20, rect(5, 0, 5, 10));
    EXPECT_EQ(pixel(100, 20), blue);
    EXPECT_EQ(pixel(109, 39), blue);
    EXPECT_EQ(pixel(110, 20), black);
    EXPECT_EQ(pixel(100, 40), black);
    EXPECT_EQ(pixel(99, 20), black);
}

TEST_F(Frame, PalettesRetextureTheLowestAllowedOne) {
    put_image("pal.png", 2, 1, {red, red});
    // Palette ids are given once per process, in the order of first request: names of this case
    // alone, counted from the first.
    write_image("images/palette/lowest_zero.png", make_gl_surface(2, 1, {green, white}));
    write_image("images/palette/lowest_one.png", make_gl_surface(2, 1, {red, green}));
    write_image("images/palette/lowest_two.png", make_gl_surface(2, 1, {green, white}));
    write_image("images/palette/lowest_three.png", make_gl_surface(2, 1, {red, blue}));
    const int zero = graphics::get_palette_id("lowest_zero");
    for (const char* name : {"lowest_one", "lowest_two", "lowest_three"})
        graphics::get_palette_id(name);
    const int one = zero + 1, three = zero + 3;
    // Palette ids are used below as bit numbers of an unsigned mask, so they have to stay under
    // 32.
    ASSERT_LT(three, 32);
    {
        const diagnostics::capture quiet;
        const auto f = make({{"image", "pal.png"},
                             {"w", "2"},
                             {"h", "1"},
                             {"palettes", "lowest_three, lowest_one"}});
        // The ids keep the order of the attribute, not their numeric order, so the choice of the
        // lowest below cannot come from its place in the list.
        EXPECT_EQ(f->palettes_recognized(), (std::vector<int>{three, one}));
        EXPECT_EQ(frame::all_frames().count(f.get()), 1u);
        const graphics::texture plain = f->img();

        f->set_palettes((1u << one) | (1u << three));
        EXPECT_EQ(f->current_palette(), one);
        const graphics::texture first = f->img();
        // The same palette is chosen again, and its texture must be reused, not made anew.
        f->set_palettes(1u << one);
        EXPECT_EQ(f->img().get_id(), first.get_id());
        f->draw(10, 10);
        // The palette image holds red and then green, and the red picture comes out green.
        EXPECT_EQ(pixel(10, 10), green);

        // The static call reaches frames that already exist. A mask of 0 allows no palette, which
        // gives -1 and the original texture back.
        frame::set_color_palette(1u << three);
        EXPECT_EQ(f->current_palette(), three);
        frame::set_color_palette(0);
        EXPECT_EQ(f->current_palette(), -1);
        EXPECT_EQ(f->img().get_id(), plain.get_id());
    }
    // The frame was destroyed at the end of the block above and must have left the registry by
    // itself.
    EXPECT_TRUE(frame::all_frames().empty());
}

// Level loader threads build frames with palettes while the main thread changes the mask: each
// frame joins the registry and ends with the mask set last.
TEST_F(Frame, FramesBuiltOnLoaderThreadsTakeTheMaskSetMeanwhile) {
    put_image("loaded.png", 2, 1, {red, red});
    write_image("images/palette/loader_a.png", make_gl_surface(2, 1, {red, green}));
    write_image("images/palette/loader_b.png", make_gl_surface(2, 1, {red, blue}));
    const int a = graphics::get_palette_id("loader_a"), b = graphics::get_palette_id("loader_b");
    ASSERT_LT(b, 32);
    const std::map<std::string, std::string> attrs = {
        {"image", "loaded.png"}, {"w", "2"}, {"h", "1"}, {"palettes", "loader_a, loader_b"}};
    graphics_hooks hooks = get_graphics_hooks();
    // The test's event ids are not for threads.
    hooks.object_event_id = nullptr;
    // Set before the threads start, and the frames have to be built without an event id hook.
    // TearDown restores the saved one.
    set_graphics_hooks(hooks);
    const diagnostics::capture quiet;
    {
        // Both palette textures made before the threads, so that only the registry is shared.
        const auto warm = make(attrs);
        warm->set_palettes(1u << a);
        warm->set_palettes(1u << b);
    }
    const int threads = 4, per_thread = 40;
    // Sized before the threads start, so the outer vector does not move and a thread changes
    // nothing but its own list.
    std::vector<std::vector<std::unique_ptr<frame>>> built(threads);
    std::vector<std::thread> loaders;
    for (int t = 0; t < threads; ++t) {
        loaders.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                built[t].push_back(make(attrs));
                // Some leave at once, as frames of a level nobody took.
                if (i % 3 == 0) built[t].pop_back();
            }
        });
    }
    // Swings the mask between the two palettes while the loaders build, so frames are made under
    // either one.
    for (int i = 0; i < 200; ++i)
        frame::set_color_palette(1u << (i % 2 ? a : b));
    for (std::thread& t : loaders)
        t.join();
    // Set after the joins, so the final palette does not depend on how the threads were
    // interleaved.
    frame::set_color_palette(1u << a);
    size_t kept = 0;
    for (const auto& list : built) {
        for (const auto& f : list) {
            EXPECT_EQ(f->current_palette(), a);
            EXPECT_EQ(frame::all_frames().count(f.get()), 1u);
        }
        kept += list.size();
    }
    EXPECT_EQ(frame::all_frames().size(), kept);
    // The mask is shared by all frames, so it is put back to 0 for the tests that follow.
    frame::set_color_palette(0);
    built.clear();
    EXPECT_TRUE(frame::all_frames().empty());
}

}  // namespace

namespace {

// Textures padded to powers of two: the 20 x 10 image sits in a 32 x 16 GL texture.
class FramePaddedTexture : public Frame {
protected:
    std::vector<std::string> options() const override { return {"--potonly"}; }
};

TEST_F(FramePaddedTexture, QueuedDrawHandsGlTheSameWindowAsTheImmediateOne) {
    RUN_IN_OWN_PROCESS();
    put_two_pictures();
    const auto f =
        make({{"image", "two.png"}, {"frames", "2"}, {"w", "10"}, {"h", "10"}, {"duration", "1"}});
    // The full width of the image must map to 20 / 32 of the texture. Were it 1, there would be no
    // padding and the comparison below would not test the scaling of coordinates.
    ASSERT_FLOAT_EQ(f->img().translate_coord_x(1.0f), 20.0f / 32);
    for (int time : {0, 1}) {
        gl_test_support::clear_to(0, 0, 0);
        f->draw(40, 20, true, false, time);
        const std::vector<std::uint32_t> immediate = gl_test_support::read_frame(0, 0, 100, 60);
        // Column 4, row 2 is inside the coloured block of both pictures, so its colour tells which
        // one was drawn. It also keeps two blank frames from passing as equal.
        EXPECT_EQ(pixel(48, 24), time == 0 ? red : green);
        gl_test_support::clear_to(0, 0, 0);
        graphics::blit_queue q;
        f->draw_into_blit_queue(q, 40, 20, true, false, time);
        q.do_blit();
        EXPECT_TRUE(frame_matches("time" + std::to_string(time), 0, 0, 100, 60, immediate));
    }
}

}  // namespace
