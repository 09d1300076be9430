// The character sheets: scripts/make-spritesheet writes every committed sheet byte for byte;
// every box holds a picture and nothing is drawn outside the boxes; and every animation of the
// layout the object types copy (the fixture) reads through frame and draws, one row of a contact
// sheet each, saved for review as frames/CharacterSheets.contact-sheet.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/content_script_support.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "graphics/frame.hpp"
#include "raster_test_support.hpp"

namespace {

const char* const sheet_names[] = {"velmorin.png", "enemies.png", "items.png", "props.png",
                                   "effects.png"};
const std::uint32_t key = rgba_word(111, 109, 81);
const std::uint32_t box = rgba_word(249, 48, 61);

TEST(CharacterSheets, ScriptRewritesEveryCommittedSheetByteForByte) {
    // The first sheet among them, unchanged: the graphics benchmarks load it.
    EXPECT_EQ(expect_scripts_rewrite_committed_files({"scripts/make-spritesheet"}), 6);
}

struct sheet_pixels {
    int w = 0, h = 0;
    std::vector<std::uint32_t> words;
    std::uint32_t at(int x, int y) const { return words[size_t(y) * w + x]; }
};

sheet_pixels load_sheet(const std::string& name) {
    sheet_pixels s;
    const graphics::surface surface = read_image("images/characters/" + name);
    if (surface.null()) return s;
    s.w = surface->w;
    s.h = surface->h;
    s.words = gl_words(surface);
    return s;
}

// A picture box: its interior (the frame's rectangle) in sheet pixels.
struct found_box {
    int x, y, w, h;
    bool operator<(const found_box& o) const {
        return std::make_pair(y, x) < std::make_pair(o.y, o.x);
    }
};

// Boxes by their top-left corners: a box pixel with none left of it or above it.
std::vector<found_box> find_boxes(const sheet_pixels& s) {
    std::vector<found_box> boxes;
    for (int y = 0; y + 1 < s.h; ++y) {
        for (int x = 0; x + 1 < s.w; ++x) {
            if (s.at(x, y) != box || (x > 0 && s.at(x - 1, y) == box) ||
                (y > 0 && s.at(x, y - 1) == box) || s.at(x + 1, y) != box ||
                s.at(x, y + 1) != box) {
                continue;
            }
            int w = 0, h = 0;
            while (x + w + 1 < s.w && s.at(x + w + 1, y) == box) ++w;
            while (y + h + 1 < s.h && s.at(x, y + h + 1) == box) ++h;
            boxes.push_back(found_box{x + 1, y + 1, w - 1, h - 1});
        }
    }
    return boxes;
}

ksn::const_node_ptr fixture() {
    return ksn::parse_ksn_from_file("tests/graphics/fixtures/character_animations.cfg");
}

// Every box is closed, holds a picture of opaque pixels with no box colour in it, and belongs to
// exactly one frame of the layout; outside the boxes only the colour key shows.
TEST(CharacterSheets, EveryBoxHoldsAPictureOfTheLayout) {
    std::map<std::string, std::vector<found_box>> layout;
    const ksn::const_node_ptr animations = fixture();
    for (auto it = animations->begin_child("animation"); it != animations->end_child("animation");
         ++it) {
        const ksn::node& a = *it->second;
        const rect r(a["rect"].str());
        const int frames = ksn::get_int(a, "frames", 1), pad = ksn::get_int(a, "pad", 0);
        std::string image = a["image"].str();
        image = image.substr(image.find('/') + 1);
        for (int i = 0; i < frames; ++i)
            layout[image].push_back(found_box{r.x() + i * (r.w() + pad), r.y(), r.w(), r.h()});
    }
    for (const char* name : sheet_names) {
        SCOPED_TRACE(name);
        const sheet_pixels s = load_sheet(name);
        ASSERT_GT(s.w, 0);
        std::vector<found_box> boxes = find_boxes(s), expected = layout[name];
        std::sort(boxes.begin(), boxes.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(boxes.size(), expected.size());
        std::vector<bool> inside_a_box(s.words.size(), false);
        for (size_t n = 0; n < boxes.size(); ++n) {
            const found_box& b = boxes[n];
            EXPECT_TRUE(b.x == expected[n].x && b.y == expected[n].y && b.w == expected[n].w &&
                        b.h == expected[n].h)
                << "box at " << b.x << "," << b.y << " is not the layout's";
            int drawn = 0;
            for (int y = b.y - 1; y <= b.y + b.h; ++y) {
                for (int x = b.x - 1; x <= b.x + b.w; ++x) {
                    inside_a_box[size_t(y) * s.w + x] = true;
                    const std::uint32_t p = s.at(x, y);
                    const bool edge = x < b.x || y < b.y || x == b.x + b.w || y == b.y + b.h;
                    if (edge) {
                        ASSERT_EQ(p, box) << "open box at " << b.x << "," << b.y;
                        continue;
                    }
                    ASSERT_NE(p, box) << "box colour drawn at " << x << "," << y;
                    if (p == key) continue;
                    ASSERT_EQ(p >> 24, 0xffu) << "translucent pixel at " << x << "," << y;
                    ++drawn;
                }
            }
            // More than a speck: the smallest picture (a sparkle) has a handful of pixels.
            EXPECT_GE(drawn, 5) << "empty box at " << b.x << "," << b.y;
        }
        for (size_t i = 0; i < s.words.size(); ++i) {
            if (!inside_a_box[i]) {
                ASSERT_EQ(s.words[i], key)
                    << "drawn outside a box at " << i % s.w << "," << i / s.w;
            }
        }
    }
}

const int sky[3] = {120, 180, 230};
const int cave[3] = {46, 44, 62};
const int cell_margin = 6;

class CharacterAnimations : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        std::filesystem::create_directories("images");
        std::filesystem::create_symlink(source_root() + "/images/characters",
                                        "images/characters");
    }
};

// Each animation draws every picture at twice its size, on the meadow's sky and on the cave's
// rock: a row of the contact sheet each, left the sky, right the cave.
TEST_F(CharacterAnimations, EveryAnimationDrawsOnTheContactSheet) {
    const ksn::const_node_ptr animations =
        ksn::parse_ksn_from_file(source_root() + "/tests/graphics/fixtures/character_animations.cfg");
    struct row {
        int w, h;
        std::vector<std::uint32_t> words;
    };
    std::vector<row> rows;
    int sheet_w = 0, sheet_h = 0;
    for (auto it = animations->begin_child("animation"); it != animations->end_child("animation");
         ++it) {
        const ksn::const_node_ptr element = it->second;
        SCOPED_TRACE((*element)["id"].str());
        const frame f(element);
        ASSERT_EQ(f.num_frames(), ksn::get_int(*element, "frames", 1));
        ASSERT_TRUE(f.img().valid());
        const int cell_w = f.width() + 2 * cell_margin, cell_h = f.height() + 2 * cell_margin;
        ASSERT_LE(cell_w, gl_test_support::window_width);
        ASSERT_LE(cell_h, gl_test_support::window_height);
        row r{cell_w * f.num_frames() * 2, cell_h, {}};
        r.words.assign(size_t(r.w) * r.h, 0);
        for (int half = 0; half < 2; ++half) {
            const int* ground = half ? cave : sky;
            const std::uint32_t background = rgba_word(ground[0], ground[1], ground[2]);
            for (int i = 0; i < f.num_frames(); ++i) {
                // Each picture is cut from its own box.
                const rect& cut = f.frames()[i].area;
                const int box_x = f.area().x() + i * (f.area().w() + f.pad());
                EXPECT_TRUE(cut.x() >= box_x && cut.x2() <= box_x + f.area().w() &&
                            cut.y() >= f.area().y() && cut.y2() <= f.area().y2())
                    << "picture " << i;
                gl_test_support::clear_to(ground[0], ground[1], ground[2]);
                f.draw(cell_margin, cell_margin, true, false, i * std::max(1, f.frame_time()));
                graphics::flush_blit_texture();
                const std::vector<std::uint32_t> cell =
                    gl_test_support::read_frame(0, 0, cell_w, cell_h);
                int changed = 0;
                for (size_t n = 0; n < cell.size(); ++n) {
                    const std::uint32_t p = cell[n];
                    ASSERT_NE(p, key) << "picture " << i;
                    ASSERT_NE(p, box) << "picture " << i;
                    changed += p != background;
                    const int x = (half * f.num_frames() + i) * cell_w + int(n) % cell_w;
                    r.words[size_t(n / cell_w) * r.w + x] = p;
                }
                EXPECT_GE(changed, 5 * 4) << "picture " << i << " drew nothing";
            }
        }
        sheet_w = std::max(sheet_w, r.w);
        sheet_h += r.h;
        rows.push_back(std::move(r));
    }
    ASSERT_EQ(rows.size(), 39u);
    std::vector<std::uint32_t> sheet(size_t(sheet_w) * sheet_h, rgba_word(24, 22, 34));
    int top = 0;
    for (const row& r : rows) {
        for (int y = 0; y < r.h; ++y)
            std::copy(r.words.begin() + size_t(y) * r.w, r.words.begin() + size_t(y + 1) * r.w,
                      sheet.begin() + size_t(top + y) * sheet_w);
        top += r.h;
    }
    const std::string path = gl_test_support::frames_dir() + "/CharacterSheets.contact-sheet.png";
    ASSERT_EQ(graphics::save_png(path, make_gl_surface(sheet_w, sheet_h, sheet).get(), 5), 0);
}

}  // namespace
