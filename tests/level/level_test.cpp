#include "level/level.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "graphics/gl_test_support.hpp"
#include "graphics/graphics_hooks.hpp"
#include "level/compile_levels.hpp"
#include "level/level_hooks.hpp"

namespace {

using graphics::texture;
typedef std::vector<std::uint32_t> words;

class Level : public gl_test {};

// A level built on a preload thread gets its textures when it finishes loading.
TEST_F(Level, FinishingTheLoadUploadsQueuedTextures) {
    const std::uint32_t gold = rgba_word(240, 190, 20);
    texture::get(make_gl_surface(2, 2, words(4, gold))).get_id();
    texture built;
    std::thread([&] {
        built = texture::get(make_gl_surface(2, 2, words(4, gold)));
        built.get_id();
    }).join();
    EXPECT_NE(built.color_at(0, 0), nullptr);
    level_ptr lvl(new level);
    lvl->finish_loading();
    EXPECT_EQ(built.color_at(0, 0), nullptr);
    gl_test_support::clear_to(0, 0, 0);
    gl_test_support::draw_texture(built, 0, 0, 4, 4);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 4, 4, words(16, gold)));
}

// Compiling levels reads textures' pixels after upload.
TEST_F(Level, CompilingLevelsKeepsTexturePixels) {
    install_level_hooks();
    ASSERT_NE(get_graphics_hooks().compiling_levels, nullptr);
    const texture before = texture::get(make_gl_surface(2, 2, words(4, rgba_word(1, 2, 3))));
    before.get_id();
    EXPECT_EQ(before.color_at(0, 0), nullptr);
    compiling_levels = true;
    const texture during = texture::get(make_gl_surface(2, 2, words(4, rgba_word(1, 2, 3))));
    during.get_id();
    ASSERT_NE(during.color_at(1, 1), nullptr);
    EXPECT_EQ(during.color_at(1, 1)[2], 3);
}

}  // namespace
