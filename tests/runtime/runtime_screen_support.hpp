// The fixture of the runtime's screens: the shipped content drawn in a window of 800 x 600 with
// the skin and fonts, SDL's event queue empty and the pointer faked; the skin's pieces found in
// the frames read back.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/geometry.hpp"
#include "graphics/font.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/raster.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "gui/input_test_support.hpp"
#include "level/shipped_content_support.hpp"
#include "runtime/controls.hpp"

// Every control on its key of the preferences' defaults.
inline void use_default_keys() {
    for (int i = 0; i < controls::NUM_CONTROLS; ++i)
        controls::set_keycode(i, preferences::default_keycode(i));
}

class runtime_screen : public shipped_window<800, 600> {
protected:
    void take_content(const std::string& root) override {
        use_shipped_content(root);
        std::filesystem::create_symlink(root + "/images/characters", "images/characters");
        std::filesystem::create_symlink(root + "/data/gui.cfg", "data/gui.cfg");
    }
    void SetUp() override {
        shipped_window::SetUp();
        const ksn::const_node_ptr skin = ksn::parse_ksn_from_file("data/gui.cfg");
        gui_section::init(skin);
        framed_gui_element::init(skin);
        start_ttf();
        input_test_support::drain_queue();
        input_test_support::use_fake_devices();
        start_frame();
        gl_test_support::clear_to(0, 0, 0);
    }
    void TearDown() override {
        input_test_support::drain_queue();
        input_test_support::use_sdl_devices();
        shipped_window::TearDown();
    }

    static std::uint32_t at(const std::vector<std::uint32_t>& frame, int x, int y) {
        return frame[size_t(y) * width + x];
    }

    // The colours that images show as clear.
    static bool colour_key(std::uint32_t t) {
        const std::uint32_t rgb = t & 0xffffff;
        return rgb == 0x516d6f || rgb == 0x3d30f9;
    }
    // Whether the opaque texels of the area of an image under "images/" stand in the frame at
    // (x, y), scale times their size, as far as the screen shows them; the first that does not
    // is named.
    static testing::AssertionResult texels_at(const std::vector<std::uint32_t>& frame,
                                              const std::string& image_name, const rect& area,
                                              int x, int y, int scale = 2) {
        const graphics::surface image = read_image("images/" + image_name);
        const std::vector<std::uint32_t> texels = gl_words(image);
        int checked = 0;
        for (int ty = 0; ty < area.h(); ++ty) {
            for (int tx = 0; tx < area.w(); ++tx) {
                const std::uint32_t t = texels[size_t(area.y() + ty) * image->w + area.x() + tx];
                if ((t >> 24) != 255 || colour_key(t)) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x + tx * scale + dx, py = y + ty * scale + dy;
                        if (px < 0 || py < 0 || px >= width || py >= height) continue;
                        ++checked;
                        if (at(frame, px, py) != t) {
                            return testing::AssertionFailure()
                                   << image_name << " texel " << area.x() + tx << ","
                                   << area.y() + ty << " not at " << px << "," << py;
                        }
                    }
                }
            }
        }
        if (checked == 0) return testing::AssertionFailure() << image_name << " is off the screen";
        return testing::AssertionSuccess();
    }
    // The same for a section of the skin.
    static testing::AssertionResult section_at(const std::vector<std::uint32_t>& frame,
                                               const std::string& id, int x, int y,
                                               int scale = 2) {
        return texels_at(frame, section_image(id), gui_section::get(id)->area(), x, y, scale);
    }

private:
    static std::string section_image(const std::string& id) {
        const ksn::const_node_ptr skin = ksn::parse_ksn_from_file("data/gui.cfg");
        for (auto i = skin->begin_child("section"); i != skin->end_child("section"); ++i) {
            if ((*i->second)["id"].str() == id) return (*i->second)["image"].str();
        }
        ADD_FAILURE() << "no section " << id;
        return std::string();
    }
    // Once for the process: fonts opened at each size stay open until the library shuts down.
    static void start_ttf() {
        static std::unique_ptr<font::manager> ttf;
        if (ttf) return;
        const diagnostics::capture quiet;
        ttf.reset(new font::manager);
    }
};
