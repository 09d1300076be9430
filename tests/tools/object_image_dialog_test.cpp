// The object editor's image dialog in process: frame boxes found in images made here, drags
// picking blocks of them, and the controls of the current animation clicked through SDL events
// handed to the dialog, with the dialog drawn on the 800 x 600 screen and read back.
#include "tools/object_image_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/test_support.hpp"
#include "frame_box_images.hpp"
#include "graphics/font.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "gui/button.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section.hpp"
#include "gui/input_test_support.hpp"
#include "gui/label.hpp"
#include "objects/custom_object_type.hpp"

using namespace input_test_support;

namespace {

using frame_box_images::border;
using frame_box_images::sheet;

const std::vector<rect> row_of_three = {rect(1, 1, 16, 16), rect(21, 1, 16, 16),
                                        rect(41, 1, 16, 16)};

std::string frame_rows_text(const frame_rows& rows) {
    std::string out;
    for (const std::vector<rect>& row : rows) {
        out += "[";
        for (const rect& r : row)
            out += " " + r.to_string();
        out += " ]";
    }
    return out;
}

}  // namespace

TEST(FrameBoxes, OutlinesOfTheKeyColourWithAnInteriorAreBoxes) {
    sheet s(64, 64);
    s.box(1, 1, 16, 16).box(21, 1, 16, 16);
    // Two outlines that touch share their top edge and read as one box.
    s.box(1, 21, 8, 8).box(10, 21, 8, 8);
    // An outline of no interior height, a lone line and a colour one step off the key.
    for (int x = 30; x != 40; ++x) {
        s.set(x, 21, border);
        s.set(x, 22, border);
        s.set(x, 30, border);
    }
    s.box(45, 35, 6, 6);
    for (int i = -1; i <= 6; ++i)
        s.set(44, 35 + i, rgba_word(249, 48, 60));
    // Alpha is not looked at.
    sheet clear(16, 16);
    clear.box(2, 2, 5, 3);
    for (std::uint32_t& word : clear.words)
        word &= 0x00ffffff;

    EXPECT_EQ(find_frame_boxes(s.surface()),
              (std::vector<rect>{rect(1, 1, 16, 16), rect(21, 1, 16, 16), rect(1, 21, 17, 8)}));
    EXPECT_EQ(find_frame_boxes(clear.surface()), std::vector<rect>{rect(2, 2, 5, 3)});
    EXPECT_FALSE(is_border_pixel(s.surface(), -1, 0));
    EXPECT_FALSE(is_border_pixel(s.surface(), 64, 0));
}

TEST(FrameBoxes, ADragPicksAnEvenlySpacedBlockOfBoxes) {
    const std::vector<rect> two_by_two = {rect(1, 1, 16, 16), rect(21, 1, 16, 16),
                                          rect(1, 21, 16, 16), rect(21, 21, 16, 16)};
    // Rows 6 pixels apart, columns 4.
    const std::vector<rect> uneven = {rect(1, 1, 16, 16), rect(21, 1, 16, 16), rect(1, 23, 16, 16),
                                      rect(21, 23, 16, 16)};
    const std::vector<rect> column = {rect(1, 1, 16, 16), rect(1, 21, 16, 16), rect(1, 41, 16, 16)};
    // Widths differ, heights match: one matching size is enough.
    const std::vector<rect> mixed = {rect(1, 1, 16, 16), rect(21, 1, 20, 16), rect(45, 1, 16, 16)};
    // The middle box differs both ways.
    const std::vector<rect> odd = {rect(1, 1, 16, 16), rect(21, 3, 10, 12), rect(35, 1, 16, 16)};
    const struct {
        const char* what;
        std::vector<rect> boxes;
        point from, to;
        frame_rows picked;
    } cases[] = {
        {"across three", row_of_three, point(2, 2), point(42, 2), {row_of_three}},
        {"backwards", row_of_three, point(42, 10), point(2, 2), {row_of_three}},
        {"a click", row_of_three, point(25, 5), point(25, 5), {{rect(21, 1, 16, 16)}}},
        {"the first interior row", row_of_three, point(1, 1), point(1, 1), {{rect(1, 1, 16, 16)}}},
        {"the last interior column", row_of_three, point(2, 2), point(16, 2), {}},
        {"the last interior row", row_of_three, point(2, 2), point(2, 16), {}},
        {"ending on an outline", row_of_three, point(2, 2), point(18, 2), {}},
        {"ending outside every box", row_of_three, point(2, 2), point(60, 30), {}},
        {"starting outside every box", row_of_three, point(0, 0), point(42, 2), {}},
        {"two by two",
         two_by_two,
         point(2, 2),
         point(30, 30),
         {{rect(1, 1, 16, 16), rect(21, 1, 16, 16)}, {rect(1, 21, 16, 16), rect(21, 21, 16, 16)}}},
        {"rows farther apart than columns", uneven, point(2, 2), point(30, 30), {}},
        {"a column",
         column,
         point(2, 2),
         point(2, 50),
         {{rect(1, 1, 16, 16)}, {rect(1, 21, 16, 16)}, {rect(1, 41, 16, 16)}}},
        {"widths differ", mixed, point(2, 2), point(50, 2), {mixed}},
        {"a box of another size", odd, point(2, 2), point(40, 2), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_rows_text(pick_frame_boxes(c.boxes, c.from, c.to)),
                  frame_rows_text(c.picked))
            << c.what;
    }
}

// The case's own folder with the shipped skin and fonts, fake pointer devices and the game's
// screen size, which the tools' other drawing tests share: a window opened again at another size
// keeps drawing at the size it was first opened at.
class ObjectImageDialog : public in_test_folder {
protected:
    static const int width = 800, height = 600;

    void SetUp() override {
        const std::string root = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        manager_ = gl_test_support::open_game_window(width, height);
        ASSERT_TRUE(manager_);
        std::filesystem::create_directories("images");
        for (const char* part : {"gui", "fonts"})
            std::filesystem::create_symlink(root + "/images/" + part,
                                            std::string("images/") + part);
        const ksn::const_node_ptr skin = ksn::parse_ksn_from_file(root + "/data/gui.cfg");
        gui_section::init(skin);
        framed_gui_element::init(skin);
        graphical_font::init(ksn::parse_ksn_from_file(root + "/data/fonts.cfg"));
        static const std::unique_ptr<font::manager> ttf = [] {
            const diagnostics::capture quiet;
            return std::unique_ptr<font::manager>(new font::manager);
        }();
        graphics::texture::clear_textures();
        graphics::surface_cache::invalidate();
        drain_queue();
        use_fake_devices();

        write_image("images/test/boxes.png", frame_box_images::boxes_of_16(true).surface());
        obj_ = ksn::parse_ksn(
            "[object_type]\nid=\"bat\"\n"
            "[animation]\nid=\"fly\"\nimage=\"test/boxes.png\"\nrect=\"1,1,16,16\"\n"
            "frames=\"5\"\nframes_per_row=\"3\"\npad=\"4\"\nduration=\"3\"\n[/animation]\n"
            "[animation]\nid=\"hang\"\nimage=\"test/boxes.png\"\nrect=\"21,1,36,16\"\n"
            "[/animation]\n[/object_type]\n");
    }
    void TearDown() override {
        dialog_.reset();
        drain_queue();
        use_sdl_devices();
        graphics::flush_blit_texture();
        graphics::surface_cache::invalidate();
        graphics::texture::clear_textures();
        manager_.reset();
        gl_test_support::set_screen_size(800, 600);
        in_test_folder::TearDown();
    }

    object_image_dialog& open() {
        dialog_.reset(new object_image_dialog(obj_, "test/boxes.png"));
        dialog_->show();
        return *dialog_;
    }

    // The middle of the nth button of that label, or (-1, -1).
    point button(const std::string& text, int nth = 0) const {
        for (const gui::widget_ptr& w : dialog_->children()) {
            std::vector<std::pair<gui::widget_ptr, point>> found = {{w, point(w->x(), w->y())}};
            if (const auto g = std::dynamic_pointer_cast<gui::grid>(w)) {
                found.clear();
                for (const gui::widget_ptr& cell : g->visible_cells())
                    found.emplace_back(cell, point(g->x() + cell->x(), g->y() + cell->y()));
            }
            for (const auto& f : found) {
                const auto b = std::dynamic_pointer_cast<gui::button>(f.first);
                if (!b) continue;
                const auto l = std::dynamic_pointer_cast<gui::label>(b->label());
                if (l && l->text() == text && nth-- == 0) {
                    return point(f.second.x + b->width() / 2, f.second.y + b->height() / 2);
                }
            }
        }
        return point(-1, -1);
    }

    void click(const std::string& text, int nth = 0) {
        const point p = button(text, nth);
        ASSERT_GE(p.x, 0) << "no button " << text;
        press(p);
        release(p);
    }
    void press(const point& p) {
        move(p, SDL_BUTTON(1));
        dialog_->process_event(button_event(SDL_MOUSEBUTTONDOWN, p.x, p.y), false);
    }
    void move(const point& p, Uint8 buttons) {
        devices().x = p.x;
        devices().y = p.y;
        devices().buttons = buttons;
        dialog_->process_event(motion_event(p.x, p.y), false);
    }
    void release(const point& p) {
        move(p, 0);
        dialog_->process_event(button_event(SDL_MOUSEBUTTONUP, p.x, p.y), false);
    }
    // From one image pixel to another: the widget shows the image at twice its size at (0, 0).
    void drag(const point& from, const point& to) {
        press(point(2 * from.x, 2 * from.y));
        move(point(2 * (from.x + to.x) / 2, 2 * (from.y + to.y) / 2), SDL_BUTTON(1));
        move(point(2 * to.x, 2 * to.y), SDL_BUTTON(1));
        release(point(2 * to.x, 2 * to.y));
    }

    const ksn::node& anim() const { return *dialog_->current_animation(); }
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& a : dialog_->animations())
            ids.push_back(a.first);
        return ids;
    }

    ksn::node_ptr obj_;
    std::unique_ptr<object_image_dialog> dialog_;

private:
    std::unique_ptr<graphics::texture::manager> manager_;
};

TEST_F(ObjectImageDialog, ADragOverThreeBoxesMakesTheAnimationsFrames) {
    open();
    EXPECT_EQ(dialog_->image_widget()->boxes().size(), 5u);
    drag(point(3, 4), point(50, 10));
    EXPECT_EQ(anim()["rect"].str(), "1,1,16,16");
    EXPECT_EQ(anim()["frames"].str(), "3");
    EXPECT_EQ(anim()["frames_per_row"].str(), "3");
    EXPECT_EQ(anim()["pad"].str(), "4");
    ASSERT_TRUE(dialog_->preview());
    EXPECT_EQ(dialog_->preview()->num_frames(), 3);

    // A drag from between the boxes picks nothing and leaves the frames and the pick as they
    // were; so does one from the first box that ends on an outline, after the press picked it.
    drag(point(19, 4), point(50, 10));
    EXPECT_EQ(anim()["frames"].str(), "3");
    EXPECT_EQ(dialog_->image_widget()->selection().front().size(), 3u);
    drag(point(3, 4), point(17, 4));
    EXPECT_EQ(anim()["frames"].str(), "1");

    // Two rows of two, as evenly spaced down as across.
    drag(point(3, 4), point(30, 30));
    EXPECT_EQ(anim()["frames"].str(), "4");
    EXPECT_EQ(anim()["frames_per_row"].str(), "2");
    EXPECT_EQ(anim()["pad"].str(), "4");
    // One box: nothing between frames.
    drag(point(25, 25), point(25, 25));
    EXPECT_EQ(anim()["rect"].str(), "21,21,36,36");
    EXPECT_EQ(anim()["frames"].str(), "1");
    EXPECT_EQ(anim()["pad"].str(), "0");
}

TEST_F(ObjectImageDialog, TheWidgetReportsEachNewPickOnceAndOnlyWhileAButtonIsHeld) {
    open();
    std::vector<size_t> reported;
    object_image_widget widget("test/boxes.png", [&reported](const frame_rows& rows) {
        reported.push_back(rows[0].size());
    });
    EXPECT_EQ(widget.width(), 116);
    EXPECT_EQ(widget.height(), 76);
    const auto at = [](int x, int y, Uint8 buttons) {
        devices().x = x;
        devices().y = y;
        devices().buttons = buttons;
    };
    at(6, 6, SDL_BUTTON(1));
    widget.handle_event(button_event(SDL_MOUSEBUTTONDOWN, 6, 6), false);
    at(50, 6, SDL_BUTTON(1));
    widget.handle_event(motion_event(50, 6), false);
    at(52, 8, SDL_BUTTON(1));
    widget.handle_event(motion_event(52, 8), false);
    at(90, 6, SDL_BUTTON(1));
    widget.handle_event(motion_event(90, 6), false);
    // Without a button held, and off the widget, nothing is picked.
    at(50, 6, 0);
    widget.handle_event(motion_event(50, 6), false);
    at(200, 6, SDL_BUTTON(1));
    widget.handle_event(motion_event(200, 6), false);
    EXPECT_EQ(reported, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(widget.selection().front().size(), 3u);

    // An image that cannot be read shows nothing and has no boxes.
    object_image_widget missing("test/none.png", nullptr);
    EXPECT_EQ(missing.width(), 0);
    EXPECT_TRUE(missing.boxes().empty());
}

TEST_F(ObjectImageDialog, TheControlsChangeTheCurrentAnimation) {
    open();
    EXPECT_EQ(anim()["id"].str(), "fly");
    EXPECT_EQ(dialog_->duration(), 3);

    click("+");
    EXPECT_EQ(anim()["duration"].str(), "4");
    for (int i = 0; i != 5; ++i)
        click("-");
    EXPECT_EQ(dialog_->duration(), 1) << "no duration below 1";
    EXPECT_EQ(anim()["duration"].str(), "1");
    click("+");
    EXPECT_EQ(anim()["duration"].str(), "2");

    click("Toggle");
    EXPECT_EQ(anim()["reverse"].str(), "yes");
    EXPECT_TRUE(dialog_->reverse());
    EXPECT_EQ(dialog_->preview()->duration(), 2 * 2 * 5);
    click("Toggle");
    EXPECT_EQ(anim()["reverse"].str(), "no");

    // "hang" has no duration of its own: 1, not written until changed.
    click("Edit", 1);
    EXPECT_EQ(anim()["id"].str(), "hang");
    EXPECT_EQ(dialog_->duration(), 1);
    EXPECT_FALSE(anim().has_attr("duration"));
}

TEST_F(ObjectImageDialog, NewAnimationCopiesTheFirstAndDeleteNeedsAnother) {
    open();
    click("Edit", 1);
    click("New animation");
    EXPECT_EQ(listed(), (std::vector<std::string>{"fly", "fly", "hang"}));
    EXPECT_EQ(ksn::child_nodes(obj_, "animation").size(), 3u);
    const ksn::node_ptr copy = dialog_->current_animation();
    EXPECT_EQ(copy, ksn::child_nodes(obj_, "animation").back());
    EXPECT_EQ((*copy)["rect"].str(), "1,1,16,16");
    EXPECT_EQ((*copy)["duration"].str(), "3");
    ASSERT_TRUE(dialog_->preview());
    EXPECT_EQ(dialog_->preview()->num_frames(), 5) << "the preview shows the copy";

    // The copy is the second "fly" of the list; deleting the current one makes the first current.
    click("Delete", 1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"fly", "hang"}));
    EXPECT_EQ(anim()["id"].str(), "fly");
    EXPECT_EQ(dialog_->current_animation(), ksn::child_nodes(obj_, "animation").front());
    click("Delete", 1);
    EXPECT_EQ(listed(), std::vector<std::string>{"fly"});
    EXPECT_EQ(button("Delete").x, -1) << "the last animation cannot be deleted";
    EXPECT_EQ(ksn::child_nodes(obj_, "animation").size(), 1u);
}

TEST_F(ObjectImageDialog, ChangeNameTakesATypedNameOnly) {
    open();
    const auto type = [](const std::string& text) {
        for (const char c : text) {
            SDL_Event e = key_event(SDL_KEYDOWN, SDLKey(c));
            e.key.keysym.unicode = Uint16(c);
            push(e);
        }
    };
    type("soar");
    push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    click("Change Name");
    EXPECT_EQ(anim()["id"].str(), "soar");
    EXPECT_EQ(listed(), (std::vector<std::string>{"hang", "soar"}));

    push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    click("Change Name");
    type("glide");
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    click("Change Name");
    EXPECT_EQ(anim()["id"].str(), "soar") << "neither an empty name nor Escape renames";
    EXPECT_EQ(listed(), (std::vector<std::string>{"hang", "soar"}));
}

TEST_F(ObjectImageDialog, OkClosesCancelCancels) {
    open();
    click("Ok");
    EXPECT_FALSE(dialog_->is_open());
    EXPECT_FALSE(dialog_->cancelled());
    dialog_->show();
    click("Cancel");
    EXPECT_FALSE(dialog_->is_open());
    EXPECT_TRUE(dialog_->cancelled());
}

TEST_F(ObjectImageDialog, TheFramesShowAsPickedWithAShorterLastRow) {
    open();
    // Five frames, three a row: the second row holds two.
    const frame_rows& shown = dialog_->image_widget()->selection();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].size(), 3u);
    EXPECT_EQ(shown[1], (std::vector<rect>{rect(1, 21, 16, 16), rect(21, 21, 16, 16)}));
}

TEST_F(ObjectImageDialog, FramesOutsideTheImageHaveNoPreviewUntilPicked) {
    ksn::node& fly = *obj_->get_child("animation");
    fly.set_attr("rect", ksn::value("100,100,131,131"));
    {
        diagnostics::capture reports;
        open();
        const std::string text = reports.take();
        EXPECT_NE(text.find("IS INVALID"), std::string::npos) << text;
    }
    EXPECT_FALSE(dialog_->preview());
    EXPECT_TRUE(dialog_->image_widget()->selection().empty());
    click("+");
    drag(point(3, 4), point(50, 10));
    ASSERT_TRUE(dialog_->preview());
    EXPECT_EQ(dialog_->preview()->num_frames(), 3);
}

TEST_F(ObjectImageDialog, DrawsTheImageItsBoxesThePickAndThePreview) {
    open();
    drag(point(3, 4), point(30, 30));
    devices().x = 700;
    devices().y = 300;
    // The picked boxes pulse between clear and half yellow: drawn at a bright moment of the pulse,
    // which comes round every 1.3 s. On a loaded machine the drawing can outlast that moment, so
    // it is drawn again until it began and ended inside one.
    const auto bright = [](Uint32 ticks) { return std::sin(ticks / 200.0) >= 0.5; };
    for (int attempt = 0; attempt != 20; ++attempt) {
        for (int i = 0; i != 200 && !bright(SDL_GetTicks()); ++i)
            SDL_Delay(10);
        prepare_raster();
        const Uint32 began = SDL_GetTicks();
        dialog_->draw();
        graphics::flush_blit_texture();
        const Uint32 ended = SDL_GetTicks();
        if (bright(began) && bright(ended) && ended - began < 400) break;
    }
    const std::vector<std::uint32_t> frame =
        gl_test_support::read_and_save_window(width, height, "dialog");
    const auto at = [&frame](int x, int y) { return frame[size_t(y) * width + x]; };
    const auto red = [](std::uint32_t w) { return int(w & 0xff); };
    const auto green = [](std::uint32_t w) { return int(w >> 8 & 0xff); };
    const auto blue = [](std::uint32_t w) { return int(w >> 16 & 0xff); };

    // Picked boxes are tinted yellow (blue falls), the fifth only white; the outlines and the key
    // around them are transparent over the dialog's black.
    const std::uint32_t picked = at(2 * 21 + 10, 2 * 21 + 10),
                        unpicked = at(2 * 41 + 10, 2 * 1 + 10);
    EXPECT_LT(blue(picked), green(picked) - 20) << std::hex << picked;
    EXPECT_GT(blue(unpicked), 160) << std::hex << unpicked;
    EXPECT_LT(red(at(2 * 19, 2 * 10)) + green(at(2 * 19, 2 * 10)), 40) << "an outline shows";
    // The preview plays the picked frames at twice their size from (600, 460).
    int drawn = 0;
    for (int y = 460; y != 492; ++y) {
        for (int x = 600; x != 632; ++x)
            drawn += green(at(x, y)) > 60;
    }
    EXPECT_EQ(drawn, 32 * 32);
    EXPECT_LT(red(at(598, 470)) + green(at(598, 470)), 60) << "nothing left of the preview";
    EXPECT_LT(red(at(633, 470)) + green(at(633, 470)), 60) << "nothing right of it";
}

// The object editor starts new types from the prototypes: their pictures must be boxed for its
// dialog, every frame's cell exactly the interior of a box of its own.
TEST(FrameBoxes, EveryShippedPrototypesFramesLieInBoxesOfTheirOwn) {
    int prototypes_with_two = 0;
    std::vector<std::string> files;
    sys::get_files_in_dir("data/object_prototypes", &files, nullptr, true);
    for (const std::string& file : files) {
        const ksn::node_ptr proto =
            merge_prototype(ksn::parse_ksn_from_file("data/object_prototypes/" + file));
        const std::vector<ksn::node_ptr> animations = ksn::child_nodes(proto, "animation");
        if (animations.size() >= 2) ++prototypes_with_two;
        for (const ksn::node_ptr& anim : animations) {
            const std::string what = file + " " + anim->attr("id").str();
            const graphics::surface image = graphics::convert_to_gl_format(
                graphics::surface_cache::get_no_cache(anim->attr("image").str()));
            ASSERT_FALSE(image.null()) << what;
            const std::vector<rect> boxes = find_frame_boxes(image);
            const rect cell(anim->attr("rect").str());
            const int frames = std::max(1, std::atoi(anim->attr("frames").str().c_str()));
            const int asked = std::atoi(anim->attr("frames_per_row").str().c_str());
            const int per_row = asked > 0 && asked < frames ? asked : frames;
            const int pad = std::atoi(anim->attr("pad").str().c_str());
            for (int i = 0; i != frames; ++i) {
                const rect frame_cell(cell.x() + (i % per_row) * (cell.w() + pad),
                                      cell.y() + (i / per_row) * (cell.h() + pad), cell.w(),
                                      cell.h());
                EXPECT_EQ(std::count(boxes.begin(), boxes.end(), frame_cell), 1)
                    << what << " frame " << i << " " << frame_cell.to_string();
            }
        }
    }
    EXPECT_GE(prototypes_with_two, 1) << "no prototype to start a type with two animations from";
}
