// The shipped object types and prototypes as a player and a designer meet them: every type
// loads, prints and draws each of its pictures; the editor's variables cover every kind with
// defaults that parse; the prototypes' pictures lie in boxes the object editor can find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster_test_support.hpp"
#include "objects/editor_entity_info.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphics_test_support.hpp"
#include "type_test_support.hpp"

namespace {

std::vector<std::string> file_ids(const std::string& folder) {
    std::vector<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".cfg") ids.push_back(entry.path().stem().string());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The distinct pictures of an animation, by the time that shows each.
std::vector<int> picture_times(const frame& f) {
    std::vector<int> times{0};
    for (int t = 1; t < f.duration(); ++t) {
        if (f.frame_number(t) != f.frame_number(times.back())) times.push_back(t);
    }
    return times;
}

}  // namespace

class ShippedTypes : public shipped_types {};

// Each file's id is its name, the type loads through its prototypes and the schema, and
// object_definition prints it; the player carries what the HUD and the levels read.
TEST_F(ShippedTypes, EveryTypeLoadsUnderItsFileNameAndPrints) {
    const std::vector<std::string> files = file_ids("data/objects");
    for (const char* id :
         {"velmorin_playable", "ant_black", "cave_bat", "slime", "coin", "gem", "heart",
          "winged_boots", "chain_base", "chain_platform", "door", "sign", "checkpoint",
          "segment_controller", "title_text", "dummy_gui_object"}) {
        EXPECT_TRUE(std::count(files.begin(), files.end(), id)) << id;
    }
    std::set<std::string> loaded;
    for (const const_custom_object_type_ptr& t : custom_object_type::get_all())
        loaded.insert(t->id());
    EXPECT_EQ(loaded, std::set<std::string>(files.begin(), files.end()));
    for (const std::string& id : files)
        EXPECT_TRUE(test::run_utility("object_definition", {id})) << id;

    const const_custom_object_type_ptr hero = custom_object_type::get("velmorin_playable");
    for (const char* var : {"lives", "coins", "score"})
        EXPECT_EQ(hero->variables().count(var), 1u) << var;
    // The enemies are beaten by the same rule: what the shared prototype brings.
    for (const char* enemy : {"ant_black", "slime", "cave_bat"})
        EXPECT_EQ(custom_object_type::get(enemy)->variables().count("harmful"), 1u) << enemy;
}

// Every picture of every animation of every type, drawn as the level draws it, one row per
// animation; the pages are put together into one contact sheet.
TEST_F(ShippedTypes, EveryAnimationDrawsOnTheContactSheet) {
    using gl_test_support::window_height;
    using gl_test_support::window_width;
    struct placed {
        std::string what;
        int page, x, y, w, h;
    };
    std::vector<placed> pictures;
    std::vector<std::vector<std::uint32_t>> pages;
    std::uint32_t background = 0;
    int page = 0, x = 0, y = 0, row_h = 0;

    auto finish_page = [&] {
        graphics::flush_blit_texture();
        pages.push_back(gl_test_support::read_frame(0, 0, window_width, window_height));
        ++page;
        gl_test_support::clear_to(40, 60, 90);
        background = gl_test_support::read_frame(0, 0, 1, 1)[0];
    };
    gl_test_support::clear_to(40, 60, 90);
    background = gl_test_support::read_frame(0, 0, 1, 1)[0];

    for (const const_custom_object_type_ptr& t : custom_object_type::get_all()) {
        for (const auto& anim : t->frames()) {
            const frame& f = *anim.second.front();
            if (x > 0) {  // each animation starts a row of its own
                x = 0;
                y += row_h + 2;
                row_h = 0;
            }
            for (int time : picture_times(f)) {
                if (x + f.width() > window_width) {
                    x = 0;
                    y += row_h + 2;
                    row_h = 0;
                }
                if (y + f.height() > window_height) {
                    finish_page();
                    y = 0;
                }
                f.draw(x, y, true, false, time);
                pictures.push_back({t->id() + ":" + anim.first + "@" + std::to_string(time), page,
                                    x, y, f.width(), f.height()});
                x += f.width() + 2;
                row_h = std::max(row_h, f.height());
            }
        }
    }
    finish_page();
    std::vector<std::uint32_t> sheet(std::size_t(window_width) * window_height * page);
    for (std::size_t n = 0; n != pages.size(); ++n) {
        for (std::size_t i = 0; i != pages[n].size(); ++i)
            sheet[n * pages[n].size() + i] = pages[n][i];
    }
    const graphics::surface s = make_gl_surface(window_width, window_height * page, sheet);
    const std::string path = gl_test_support::frames_dir() + "/shipped-types-contact-sheet.png";
    graphics::save_png(path, s.get(), 5);

    EXPECT_GT(pictures.size(), 100u);
    for (const placed& p : pictures) {
        // The HUD's scratch object shows a single pixel that nothing draws.
        if (p.w * p.h <= 4) continue;
        int drawn = 0;
        for (int row = p.y; row < p.y + p.h; ++row) {
            for (int col = p.x; col < p.x + p.w; ++col) {
                drawn += sheet[std::size_t(p.page * window_height + row) * window_width + col] !=
                         background;
            }
        }
        EXPECT_GT(drawn, p.w * p.h / 25) << p.what;
    }
}

// Every kind of editor variable occurs among the shipped types, each default value parses (an
// unparsable one stops the load), the door's label names its level variable, and every type a
// designer places has its category.
TEST_F(ShippedTypes, EditorVariablesCoverEveryKind) {
    std::set<int> kinds;
    for (const const_custom_object_type_ptr& t : custom_object_type::get_all()) {
        if (t->id() == "dummy_gui_object") {
            EXPECT_FALSE(t->editor_info());  // never placed
            continue;
        }
        ASSERT_TRUE(t->editor_info()) << t->id();
        EXPECT_FALSE(t->editor_info()->category().empty()) << t->id();
        for (const editor_variable_info& v : t->editor_info()->vars()) {
            kinds.insert(v.type());
            EXPECT_TRUE(v.formula()) << t->id() << "." << v.variable_name();
        }
    }
    EXPECT_EQ(kinds.size(), std::size_t(editor_variable_info::TYPE_BOOLEAN + 1));

    const const_editor_entity_info_ptr door = custom_object_type::get("door")->editor_info();
    ASSERT_TRUE(door->get_var_info("destination") && door->get_var_info("arrive_at"));
    EXPECT_EQ(door->get_var_info("destination")->type(), editor_variable_info::TYPE_LEVEL);
    EXPECT_EQ(door->get_var_info("arrive_at")->type(), editor_variable_info::TYPE_LABEL);
    EXPECT_EQ(door->get_var_info("arrive_at")->info(), "destination");
    EXPECT_EQ(custom_object_type::get("sign")->editor_info()->get_var_info("message")->type(),
              editor_variable_info::TYPE_TEXT);
}

// Every picture of every prototype sits in a box of (249, 48, 61) one pixel wide around it, the
// boxes apart, as the object editor finds frames; the ones with pictures have two animations or
// more ("ground_walker" has none: what walkers share is no picture).
TEST_F(ShippedTypes, PrototypePicturesLieInBoxes) {
    const std::vector<std::string> ids = file_ids("data/object_prototypes");
    ASSERT_FALSE(ids.empty());
    for (const std::string& id : ids) {
        const ksn::node_ptr node = ksn::parse_ksn_from_file("data/object_prototypes/" + id + ".cfg");
        const std::vector<ksn::node_ptr> anims = ksn::child_nodes(node, "animation");
        if (id != "ground_walker") {
            EXPECT_GE(anims.size(), 2u) << id;
        }
        for (const ksn::node_ptr& a : anims) {
            const std::string what = id + ":" + a->attr("id").str();
            const graphics::surface image = read_image("images/" + a->attr("image").str());
            ASSERT_TRUE(image.get()) << what;
            const std::vector<std::uint32_t> px = gl_words(image);
            const int w = image->w;
            const rect first(a->attr("rect").str());
            const int frames = std::max(1, ksn::get_int(*a, "frames", 1));
            const int pad = ksn::get_int(*a, "pad", 0);
            for (int n = 0; n < frames; ++n) {
                const int x1 = first.x() + n * (first.w() + pad) - 1, x2 = x1 + first.w() + 1;
                const int y1 = first.y() - 1, y2 = first.y2();  // y2() lies one past the picture
                int off_box = 0;
                for (int x = x1; x <= x2; ++x) {
                    for (int y : {y1, y2}) off_box += (px[y * w + x] & 0xffffff) != 0x3d30f9;
                }
                for (int y = y1; y <= y2; ++y) {
                    for (int x : {x1, x2}) off_box += (px[y * w + x] & 0xffffff) != 0x3d30f9;
                }
                EXPECT_EQ(off_box, 0) << what << " picture " << n;
                // Apart: the pixel beyond the box's right side is no box.
                if (x2 + 1 < w) {
                    EXPECT_NE(px[y1 * w + x2 + 1] & 0xffffff, 0x3d30f9u) << what;
                }
            }
        }
    }
}

// The loading screen's list names types that load and images there are, each with its message,
// the hero first among the objects.
TEST_F(ShippedTypes, PreloadListNamesTypesAndImagesThereAre) {
    const ksn::node_ptr list = ksn::parse_ksn_from_file("data/preload.cfg");
    std::vector<std::string> objects;
    int textures = 0;
    for (const ksn::node_ptr& item : ksn::child_nodes(list, "preload")) {
        const std::string& type = item->attr("type").str();
        const std::string& name = item->attr("name").str();
        EXPECT_FALSE(item->attr("message").str().empty()) << name;
        if (type == "object") {
            objects.push_back(name);
            EXPECT_TRUE(custom_object_type::get(name)) << name;
        } else {
            EXPECT_EQ(type, "texture") << name;
            EXPECT_TRUE(std::filesystem::is_regular_file("images/" + name)) << name;
            ++textures;
        }
    }
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.front(), "velmorin_playable");
    for (const char* common : {"ant_black", "coin"})
        EXPECT_TRUE(std::count(objects.begin(), objects.end(), common)) << common;
    EXPECT_GE(textures, 6);
}
