// Helpers of the object compiler's tests: the shipped data/ and images/ copied into the test's own
// folder and compiled there by the program itself, pictures made for a case, the compiled
// elements and sheets read back, and the checkout watched so that no run writes into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/program_test_support.hpp"
#include "foundation/test_support.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"

namespace compiler_test {

// Every file below the folders of the root, path to bytes.
inline std::map<std::string, std::string> snapshot(const std::string& root,
                                                   const std::vector<std::string>& folders) {
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/" + folder)) {
            if (e.is_regular_file()) files[e.path().string()] = sys::read_file(e.path().string());
        }
    }
    return files;
}

// The parts of the checkout a compiler run could write into.
inline std::map<std::string, std::string> checkout_snapshot(const std::string& root) {
    return snapshot(root, {"data", "images"});
}

inline void copy_shipped_content(const std::string& root) {
    for (const char* part : {"data", "images"})
        std::filesystem::copy(root + "/" + part, part, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories("home");
}

// The program's object compiler on the working folder's content; its exit status.
inline int compile(const std::string& log = "compile.log") {
    return run_program(
        {VELMORIN_EXECUTABLE, "--config-path=" + std::filesystem::current_path().string() + "/user",
         "--utility=object_compiler"},
        log);
}

// The colour of an opaque picture pixel: a different one for every pixel of a small picture.
inline std::uint32_t pattern(int x, int y) {
    const std::uint32_t r = (x * 37 + y * 11) & 0xff, g = (x * 5 + y * 41 + 64) & 0xff,
                        b = ((x * 13) ^ (y * 7)) & 0xff;
    return 0xff000000u | b << 16 | g << 8 | r;
}

// A picture of the size, transparent but for the boxes, which hold the pattern.
struct picture {
    std::string name;
    int w, h;
    std::vector<rect> boxes;
};

inline void write_picture(const picture& p) {
    const graphics::surface s = graphics::create_gl_surface(p.w, p.h);
    for (const rect& box : p.boxes) {
        for (int y = box.y(); y < box.y2(); ++y) {
            for (int x = box.x(); x < box.x2(); ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<char*>(s->pixels) + y * s->pitch)[x] =
                    pattern(x, y);
        }
    }
    const std::string path = "images/" + p.name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(graphics::save_png(path, s.get(), -1), 0) << path;
}

// The image under "images/" in the GL pixel layout (bytes R, G, B, A); null when unreadable.
inline graphics::surface read_image(const std::string& name) {
    return graphics::convert_to_gl_format(graphics::surface_cache::get_no_cache(name));
}

inline std::uint32_t pixel(const graphics::surface& s, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(s->pixels) +
                                                  y * s->pitch)[x];
}

// An element below the root (at any depth) whose "id" is the id; null when none. The cases give
// each element an id of its own.
inline ksn::const_node_ptr find_element(const ksn::const_node_ptr& root, const std::string& id) {
    std::vector<ksn::const_node_ptr> pending{root};
    while (!pending.empty()) {
        const ksn::const_node_ptr n = pending.back();
        pending.pop_back();
        if (n != root && n->attr("id").str() == id) return n;
        for (auto c = n->begin_children(); c != n->end_children(); ++c)
            pending.push_back(*c);
    }
    return nullptr;
}

}  // namespace compiler_test

// A folder of the test's own; the checkout must be as it was when the case ends.
class compiler_folder : public in_test_folder {
protected:
    void SetUp() override {
        root_ = std::filesystem::current_path().string();
        checkout_ = compiler_test::checkout_snapshot(root_);
        in_test_folder::SetUp();
    }
    void TearDown() override {
        in_test_folder::TearDown();
        EXPECT_TRUE(compiler_test::checkout_snapshot(root_) == checkout_)
            << "the run changed the checkout";
    }

    std::string root_;

private:
    std::map<std::string, std::string> checkout_;
};
