// With compiled data the GUI sections, framed elements, HUD animations and object animations
// draw pixel for pixel as from their source files, and the animations' pixels are transparent
// where they were: the shipped content, with a framed element of transparent edges added, is
// compiled by the program in the test's folder, each piece built from both trees, drawn and read
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "graphics/frame.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/raster.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "object_compiler_test_support.hpp"
#include "objects/custom_object_type.hpp"

namespace {

using namespace compiler_test;

// One piece drawn with its top-left corner at a point.
struct drawing {
    int w, h;
    std::function<void(int, int)> draw;
};

// The children of that name of the root of each file, in document order.
std::vector<ksn::node_ptr> elements(const std::string& file, const std::string& name) {
    const ksn::node_ptr root = ksn::parse_ksn_from_file(file);
    std::vector<ksn::node_ptr> out;
    for (auto c = root->begin_children(); c != root->end_children(); ++c) {
        if ((*c)->name() == name) out.push_back(*c);
    }
    return out;
}

// Every picture of the frame facing right, facing left and upside down.
void add_pictures(const std::shared_ptr<const frame>& f, std::vector<drawing>* out) {
    const int step = std::max(f->frame_time(), 1);
    for (int picture = 0; picture != f->num_frames(); ++picture) {
        for (int way = 0; way != 3; ++way) {
            out->push_back(drawing{f->width(), f->height(), [=](int x, int y) {
                                       f->draw(x, y, way != 1, way == 2, picture * step);
                                   }});
        }
    }
}

// The pixels a picture leaves transparent, facing right and left, as the collision tests ask.
std::vector<bool> transparency(const frame& f) {
    std::vector<bool> out;
    const int step = std::max(f.frame_time(), 1);
    for (int picture = 0; picture != f.num_frames(); ++picture) {
        for (bool right : {true, false}) {
            for (int y = 0; y != f.height(); ++y) {
                for (int x = 0; x != f.width(); ++x)
                    out.push_back(f.is_alpha(x, y, picture * step, right));
            }
        }
    }
    return out;
}

class CompiledDrawing : public compiler_folder {
protected:
    // The screen size of the game, shared by every drawing test of the tools: a window opened
    // again at another size keeps drawing at the size it was first opened at.
    static const int width = 800, height = 600, gap = 4;

    void SetUp() override {
        compiler_folder::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // With the GL state of the game's window: drawing goes through client arrays.
        manager_ = gl_test_support::open_game_window(width, height);
        ASSERT_TRUE(manager_);
        static const bool schemas = [this] {
            ksn::schema::init(ksn::parse_ksn_from_file(root_ + "/data/schema.cfg"));
            return true;
        }();
        (void)schemas;

        copy_shipped_content(root_);
        // A frame whose edges are transparent: packed trimmed, it would draw its neighbours.
        write_picture(picture{"gui/edged.png", 12, 12, {rect(1, 1, 10, 10)}});
        std::string gui = sys::read_file("data/gui.cfg");
        gui.insert(gui.rfind("[/gui]"),
                   "[framed_gui_element]\nid=\"edged\"\nimage=\"gui/edged.png\"\n"
                   "rect=\"0,0,11,11\"\ncorner_height=3\n[/framed_gui_element]\n");
        folder_.put("data/gui.cfg", gui);
        ASSERT_EQ(compile(), 0) << sys::read_file("compile.log");
    }
    void TearDown() override {
        graphics::flush_blit_texture();
        preferences::set_load_compiled(false);
        custom_object_type::invalidate_all_objects();
        manager_.reset();
        gl_test_support::set_screen_size(800, 600);
        compiler_folder::TearDown();
    }

    // Lays the drawings out in rows, a window at a time, and compares each window drawn from the
    // source pieces with the same drawn from the compiled ones.
    void compare(const std::string& label, const std::vector<drawing>& source,
                 const std::vector<drawing>& compiled) {
        ASSERT_EQ(source.size(), compiled.size()) << label;
        ASSERT_FALSE(source.empty()) << label;
        size_t next = 0;
        for (int page = 0; next < source.size(); ++page) {
            std::vector<point> at;
            int x = gap, y = gap, row = 0;
            size_t end = next;
            for (; end < source.size(); ++end) {
                const drawing& d = source[end];
                if (x + d.w > width) {
                    x = gap;
                    y += row + gap;
                    row = 0;
                }
                if (y + d.h > height && end > next) break;
                at.push_back(point(x, y));
                x += d.w + gap;
                row = std::max(row, d.h);
            }
            const std::string name = label + "-" + std::to_string(page);
            const std::vector<std::uint32_t> a = draw(source, next, at, name + "-source");
            const std::vector<std::uint32_t> b = draw(compiled, next, at, name + "-compiled");
            const std::uint32_t background = a[0];
            EXPECT_GT(
                std::count_if(a.begin(), a.end(), [&](std::uint32_t c) { return c != background; }),
                0)
                << name << " shows nothing";
            size_t differing = 0;
            for (size_t i = 0; i < a.size(); ++i)
                differing += a[i] != b[i];
            EXPECT_EQ(differing, 0u) << name;
            next = end;
        }
    }

private:
    static std::vector<std::uint32_t> draw(const std::vector<drawing>& list, size_t first,
                                           const std::vector<point>& at, const std::string& label) {
        gl_test_support::set_gl_state(width, height);
        prepare_raster();
        gl_test_support::clear_to(40, 60, 90);
        for (size_t i = 0; i != at.size(); ++i)
            list[first + i].draw(at[i].x, at[i].y);
        graphics::flush_blit_texture();
        return gl_test_support::read_and_save_window(width, height, label);
    }

    std::unique_ptr<graphics::texture::manager> manager_;
};

TEST_F(CompiledDrawing, GuiSectionsAndFramedElementsDrawAsFromTheSource) {
    std::vector<drawing> sections[2], frames[2];
    const char* files[2] = {"data/gui.cfg", "data/compiled/gui.cfg"};
    for (int compiled = 0; compiled != 2; ++compiled) {
        for (const ksn::node_ptr& node : elements(files[compiled], "section")) {
            EXPECT_EQ(node->attr("image").str().rfind("compiled-", 0) == 0, compiled == 1)
                << node->attr("id").str();
            const auto s = std::make_shared<const gui_section>(node);
            const int w = s->area().w() * 2, h = s->area().h() * 2;
            sections[compiled].push_back(drawing{w, h, [=](int x, int y) { s->blit(x, y, w, h); }});
            // Mirrored, as a negative width asks.
            sections[compiled].push_back(
                drawing{w, h, [=](int x, int y) { s->blit(x, y, -w, h); }});
        }
        for (const ksn::node_ptr& node : elements(files[compiled], "framed_gui_element")) {
            EXPECT_EQ(node->attr("image").str().rfind("compiled-", 0) == 0, compiled == 1)
                << node->attr("id").str();
            const auto e = std::make_shared<const framed_gui_element>(node);
            frames[compiled].push_back(
                drawing{64, 48, [=](int x, int y) { e->blit(x, y, 64, 48); }});
            frames[compiled].push_back(
                drawing{96, 72, [=](int x, int y) { e->blit(x, y, 96, 72, true); }});
        }
    }
    compare("sections", sections[0], sections[1]);
    compare("framed", frames[0], frames[1]);
}

TEST_F(CompiledDrawing, HudAndObjectAnimationsDrawAsFromTheSource) {
    std::vector<drawing> hud[2];
    std::vector<std::string> gui_files;
    sys::get_files_in_dir("data/gui", &gui_files);
    for (const std::string& file : gui_files) {
        const std::string paths[2] = {"data/gui/" + file, "data/compiled/gui/" + file};
        for (int compiled = 0; compiled != 2; ++compiled) {
            for (const ksn::node_ptr& node : elements(paths[compiled], "animation"))
                add_pictures(std::make_shared<const frame>(node), &hud[compiled]);
        }
    }
    compare("hud", hud[0], hud[1]);

    std::vector<std::string> type_files;
    sys::get_files_in_dir("data/objects", &type_files);
    ASSERT_FALSE(type_files.empty());
    for (const std::string& file : type_files) {
        const std::string id = file.substr(0, file.size() - 4);
        SCOPED_TRACE(id);
        const_custom_object_type_ptr types[2];
        for (int compiled = 0; compiled != 2; ++compiled) {
            preferences::set_load_compiled(compiled == 1);
            custom_object_type::invalidate_all_objects();
            types[compiled] = custom_object_type::create(id);
        }
        ASSERT_EQ(types[0]->frames().size(), types[1]->frames().size());
        std::vector<drawing> pictures[2];
        for (auto a = types[0]->frames().begin(), b = types[1]->frames().begin();
             a != types[0]->frames().end(); ++a, ++b) {
            ASSERT_EQ(a->first, b->first);
            ASSERT_EQ(a->second.size(), b->second.size()) << a->first;
            for (size_t n = 0; n != a->second.size(); ++n) {
                EXPECT_EQ(b->second[n]->image().rfind("compiled-", 0), 0u) << a->first;
                EXPECT_TRUE(transparency(*a->second[n]) == transparency(*b->second[n])) << a->first;
                add_pictures(a->second[n], &pictures[0]);
                add_pictures(b->second[n], &pictures[1]);
            }
        }
        compare(id, pictures[0], pictures[1]);
    }
}

}  // namespace
