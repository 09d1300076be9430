// The editor's fixture: the shipped content in a window of 800 x 600, with the level files
// copied into the test's folder so that saving writes there, and the editor's tilesets and object
// types; an editor made for a level of that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_access.hpp"
#include "foundation/filesystem.hpp"
#include "objects/custom_object_type.hpp"
#include "runtime/debug_console.hpp"
#include "runtime/runtime_screen_support.hpp"

class editor_screen : public runtime_screen {
protected:
    void take_content(const std::string& root) override {
        runtime_screen::take_content(root);
        std::filesystem::remove("data/level");
        std::filesystem::copy(root + "/data/level", "data/level");
        for (const char* part : {"data/editor.cfg", "data/objects", "data/object_prototypes",
                                 "images/enemies", "images/gui/editor.png"}) {
            if (std::filesystem::exists(part) || !std::filesystem::exists(root + "/" + part))
                continue;
            std::filesystem::create_symlink(root + "/" + part, part);
        }
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        editor_.reset();
        custom_object_type::invalidate_all_objects();
        runtime_screen::TearDown();
    }

    // An editor of the level file, its level current at the window's size.
    editor& open(const std::string& level_cfg) {
        editor_.reset(new editor(level_cfg.c_str()));
        make_current(editor_->get_level());
        return *editor_;
    }

    static std::string level_file(const std::string& name) {
        return sys::read_file("data/level/" + name);
    }
    static void write_level(const std::string& name, const std::string& text) {
        ASSERT_TRUE(sys::write_file("data/level/" + name, text));
        clear_level_ksn_cache();
    }

    std::unique_ptr<editor> editor_;
};
