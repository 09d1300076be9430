// Statistics on the screen, for real under the display: the editor's view of records, read back,
// and the screenshot key's upload.
#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "graphics/gl_test_support.hpp"
#include "runtime/stats.hpp"
#include "runtime/stats_test_server.hpp"

namespace {

// Gives the drawing tests a black frame, both client arrays enabled and a matrix of their own, so
// what the drawing changes can be told from what was there before. The matrix pushed in SetUp is
// popped in TearDown; a test has to leave the matrix stack as deep as it found it.
class StatsDrawing : public gl_test {
protected:
    void SetUp() override {
        gl_test::SetUp();
        gl_test_support::clear_to(0, 0, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Whole level pixels land on pixel centres.
        glPushMatrix();
        // A record at 40, 40 is thus drawn at 40.5, 40.5, the middle of that pixel, and a point
        // five wide covers exactly the pixels 38 to 42.
        glTranslatef(0.5f, 0.5f, 0);
    }
    void TearDown() override {
        glPopMatrix();
        // Tests here set the size and the width to 2; both go back to the GL default of 1.
        glPointSize(1);
        glLineWidth(1);
        gl_test::TearDown();
    }

    static std::uint32_t pixel(int x, int y) { return gl_test_support::read_frame(x, y, 1, 1)[0]; }
};

TEST_F(StatsDrawing, DeathsRedQuitsYellowMovesBlue) {
    // The kinds are mixed, so drawing has to sort them by colour itself. One move is level and one
    // upright, to catch swapped coordinates. The load record holds a time and no place, and no
    // pixel is expected of it.
    stats::prepare_draw({
        std::make_shared<stats::player_move_record>(point(10, 150), point(240, 150)),
        std::make_shared<stats::die_record>(point(40, 40)),
        std::make_shared<stats::quit_record>(point(120, 40)),
        std::make_shared<stats::load_level_record>(12),
        std::make_shared<stats::player_move_record>(point(200, 20), point(200, 120)),
    });
    // As a scene with water leaves it.
    glLineWidth(2);
    // The black pixels expected at 125, 151 and 201, 70 hold only if the drawing sets its own line
    // width instead of using the 2 left here.
    stats::draw_prepared();
    const std::string shot = gl_test_support::save_frame("");

    // With a centre of 40 the corners 38, 42 and 42, 38 are red, while 43 and 37 are one pixel
    // outside. Blue of 255 at about half opacity over black gives 128.
    const struct {
        int x, y;
        std::uint32_t colour;
    } expected[] = {
        // Points of five pixels a side about their position.
        {40, 40, rgba_word(255, 0, 0)},    {38, 42, rgba_word(255, 0, 0)},
        {42, 38, rgba_word(255, 0, 0)},    {43, 40, rgba_word(0, 0, 0)},
        {40, 37, rgba_word(0, 0, 0)},      {120, 40, rgba_word(255, 255, 0)},
        {118, 38, rgba_word(255, 255, 0)}, {123, 40, rgba_word(0, 0, 0)},
        // Half-transparent blue over black.
        {10, 150, rgba_word(0, 0, 128)},   {125, 150, rgba_word(0, 0, 128)},
        {125, 151, rgba_word(0, 0, 0)},    {200, 70, rgba_word(0, 0, 128)},
        {201, 70, rgba_word(0, 0, 0)},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(pixel(e.x, e.y), e.colour) << e.x << "," << e.y << " in " << shot;
    }
    // Texturing, the texture-coordinate array and opaque white are back for the next drawing.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // With components no greater than 1, a sum of 4 means that all four are 1.
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

    // A record draws itself at once too.
    stats::die_record(point(80, 100)).draw();
    stats::quit_record(point(100, 100)).draw();
    // These two did not pass through prepare_draw, and both places were black after the batch
    // above.
    EXPECT_EQ(pixel(80, 100), rgba_word(255, 0, 0));
    EXPECT_EQ(pixel(100, 100), rgba_word(255, 255, 0));
    gl_test_support::save_frame("drawn-at-once");
}

TEST_F(StatsDrawing, NoRecordsDrawNothingAndLeaveTheStateAlone) {
    // Leaves a red point at 40, 40 prepared; if the empty preparation kept it, the black frame
    // below would not match.
    stats::prepare_draw({std::make_shared<stats::die_record>(point(40, 40))});
    // The arrays are emptied by the next preparation.
    stats::prepare_draw({});
    // Values that a drawing with records would not leave behind: it ends with white and with
    // texturing on, so a reset made for an empty batch would show.
    glColor4ub(10, 20, 30, 40);
    glPointSize(2);
    glDisable(GL_TEXTURE_2D);
    stats::draw_prepared();

    EXPECT_TRUE(gl_test_support::frame_matches(
        "", 0, 0, gl_test_support::window_width, gl_test_support::window_height,
        std::vector<std::uint32_t>(
            size_t(gl_test_support::window_width) * gl_test_support::window_height,
            rgba_word(0, 0, 0))));
    GLfloat colour[4], size = 0;
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_POINT_SIZE, &size);
    // Colours come back as fractions: 10 is stored as 10/255, and the added half keeps the cast
    // from cutting 9.99 down to 9.
    EXPECT_EQ(int(colour[0] * 255 + 0.5f), 10);
    EXPECT_EQ(int(colour[3] * 255 + 0.5f), 40);
    EXPECT_EQ(size, 2.0f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The fixture's TearDown does not turn texturing on again, so the test does.
    glEnable(GL_TEXTURE_2D);
}

class StatsScreenshot : public gl_test {};

// The window is saved as it is, and uploaded only to a server that is set; a refusal is a failure.
TEST_F(StatsScreenshot, GoesToTheStatisticsServerOnlyWhenOneIsSet) {
    preferences::set_actual_screen_width(gl_test_support::window_width);
    preferences::set_actual_screen_height(gl_test_support::window_height);
    const std::string saved_server = preferences::stats_server();
    stats_test_server server;
    // The text printed is the entire output of one call. A refused upload adds two lines, yet the
    // call still returns 0, as the file has been saved all the same.
    const struct {
        bool server_set;
        const char* reply;
        const char* printed;
    } cases[] = {
        {false, "", "SAVED SCREENSHOT TO shot.png\n"},
        {true, "HTTP/1.1 200 OK\r\n\r\n",
         "SAVED SCREENSHOT TO shot.png, UPLOADING...\nUPLOADED SCREENSHOT\n"},
        {true, "HTTP/1.1 503 Busy\r\n\r\n",
         "SAVED SCREENSHOT TO shot.png, UPLOADING...\nSTATS ERROR: STATS UPLOAD REFUSED: "
         "'HTTP/1.1 503 Busy'\nFAILED TO UPLOAD SCREENSHOT\n"},
    };
    size_t uploads = 0;
    for (const auto& c : cases) {
        preferences::set_stats_server(c.server_set ? server.address() : "");
        server.set_upload_reply(c.reply);
        gl_test_support::clear_to(30, 60, 90);
        diagnostics::capture printed;
        EXPECT_EQ(graphics::take_screenshot("shot.png", 5), 0);
        EXPECT_EQ(printed.take(), c.printed);
        const std::string png = sys::read_file("shot.png");
        // A PNG file starts with a byte that is not a letter, so the name is looked for from index
        // 1.
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
        if (!c.server_set) continue;
        // One server serves all the cases and keeps the earlier requests, so the wait is for the
        // running total, and the newest request is the last.
        ASSERT_TRUE(server.wait_for_requests(++uploads, 5000));
        const std::string request = server.requests().back();
        EXPECT_EQ(request.rfind("POST /cgi-bin/upload-screenshot HTTP/1.1\n", 0), 0u);
        // The first empty line ends the headers; skipping its two newlines leaves the body, which
        // has to be the saved file byte for byte.
        EXPECT_EQ(request.substr(request.find("\n\n") + 2), png);
    }
    // A request sent while no server was set would make this more than the two uploads counted.
    EXPECT_EQ(server.requests().size(), uploads);
    preferences::set_stats_server(saved_server);
}

}  // namespace
