// Object type files written by tests: a folder of its own with "data/objects/",
// "data/object_prototypes/" and the shipped images, the GL window open for drawing, the schemas of
// "data/schema.cfg" loaded, and the type cache emptied before and after each case.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "graphics/raster_test_support.hpp"
#include "objects/custom_object_type.hpp"

// An animation of one of the hero's idle pictures (48 x 64 image pixels, the first at x 5, the
// next at 56 and 107) under the id, with more keys.
inline std::string idle_animation(const std::string& id, const std::string& more = "", int x = 5) {
    return "[animation]\nid=" + id + "\nimage=characters/velmorin-spritesheet1.png\nx=" +
           std::to_string(x) + "\ny=5\nw=48\nh=64\n" + more + "[/animation]\n";
}

// A type element of the id with the body, and after it an idle animation "stand" unless the
// body brings its own.
inline std::string type_text(const std::string& id, const std::string& body = "",
                             bool add_animation = true) {
    return "[object_type]\nid=" + id + "\n" + body +
           (add_animation ? idle_animation("stand") : "") + "[/object_type]\n";
}

// The schemas of the repository's "data/schema.cfg", before the first type of the process is
// loaded, which looks up the schema of types and keeps what it found.
inline void load_schemas_once(const std::string& source_root) {
    static const bool loaded = [&] {
        ksn::schema::init(ksn::parse_ksn_from_file(source_root + "/data/schema.cfg"));
        return true;
    }();
    (void)loaded;
}

class type_files : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        load_schemas_once(source_root());
        std::filesystem::create_symlink(source_root() + "/images", "images");
        std::filesystem::create_directories("data/objects");
        std::filesystem::create_directories("data/object_prototypes");
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        custom_object_type::invalidate_all_objects();
        raster_test::TearDown();
    }

    void put_type(const std::string& file, const std::string& text) {
        folder_.put("data/objects/" + file + ".cfg", text);
    }
    void put_prototype(const std::string& file, const std::string& text) {
        folder_.put("data/object_prototypes/" + file + ".cfg", text);
    }
};

// The shipped data and images, seen from a folder of the case's own.
class shipped_types : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        load_schemas_once(source_root());
        std::filesystem::create_symlink(source_root() + "/images", "images");
        std::filesystem::create_symlink(source_root() + "/data", "data");
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        custom_object_type::invalidate_all_objects();
        raster_test::TearDown();
    }
};
