/*
 * Compares what labels draw, pixel by pixel, with textures the font code renders from the expected
 * text in the same colour and size. The screen is cleared before each frame that is read back,
 * since it would otherwise still hold earlier drawing. Dialog labels are also stepped through
 * their progress, and the factory's labels are checked for height and tooltip.
 */
#include "gui/label.hpp"

#include <gtest/gtest.h>

#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "gui_test_support.hpp"

namespace {

const SDL_Color white = {255, 255, 255, 0};

// The drawn pixels of a texture, blitted at the corner of a cleared screen.
std::vector<std::uint32_t> drawn(const graphics::texture& t) {
    gl_test_support::clear_to(0, 0, 0);
    graphics::blit_texture(t, 0, 0);
    return gl_test_support::read_frame(0, 0, t.width(), t.height());
}

// Reads at the widget's own position, so the result can be compared with a texture blitted at the
// corner. The size is a parameter because a partly revealed label is compared over the width of
// its prefix only.
std::vector<std::uint32_t> drawn(const gui::widget& w, int width, int height) {
    gl_test_support::clear_to(0, 0, 0);
    w.draw();
    return gl_test_support::read_frame(w.x(), w.y(), width, height);
}

}  // namespace

class Label : public gui_test {
protected:
    // Translations are kept outside the labels, so the entry for "Save" would otherwise reach
    // later tests.
    void TearDown() override {
        gui::clear_translations();
        gui_test::TearDown();
    }
};

TEST_F(Label, ShowsItsTranslatedTextInItsColourAndSize) {
    gui::add_translation("Save", "Sichern");
    gui::label l("Save", white, 14);
    EXPECT_EQ(l.text(), "Sichern");
    const graphics::texture want = font::render_text("Sichern", white, 14);
    EXPECT_EQ(l.width(), want.width());
    EXPECT_EQ(l.height(), want.height());
    EXPECT_EQ(drawn(l, l.width(), l.height()), drawn(want));
    l.set_text("Load");
    EXPECT_EQ(l.text(), "Load") << "a text the map lacks stays as it is";
    EXPECT_EQ(l.width(), font::render_text("Load", white, 14).width());
}

TEST_F(Label, KeepsTheSizeOfItsTextWhateverSizeIsAskedFor) {
    gui::label l("Size", white, 16);
    const int w = l.width(), h = l.height();
    l.set_dim(500, 500);
    EXPECT_EQ(l.width(), w);
    EXPECT_EQ(l.height(), h);
    l.set_fixed_width(true);
    EXPECT_EQ(l.width(), w) << "the fixed-width copy is the text itself";
}

TEST_F(Label, DialogLabelRevealsBytesOfItsTextAtTheSizeOfTheWhole) {
    gui::dialog_label l("Hello", white, 14);
    const graphics::texture whole = font::render_text("Hello", white, 14);
    EXPECT_EQ(l.width(), whole.width());
    EXPECT_EQ(l.height(), whole.height());
    EXPECT_EQ(l.stages(), 5);
    gl_test_support::clear_to(0, 0, 0);
    l.draw();
    EXPECT_EQ(gl_test_support::read_frame(0, 0, l.width(), l.height()),
              std::vector<std::uint32_t>(size_t(l.width()) * l.height(), rgba_word(0, 0, 0)))
        << "progress 0 shows nothing";

    // A progress past the 5 stages, such as 99, shows the whole text; the width stays that of
    // "Hello" throughout.
    const struct {
        int progress;
        const char* shown;
    } cases[] = {{3, "Hel"}, {99, "Hello"}};
    for (const auto& c : cases) {
        l.update_progress(c.progress);
        EXPECT_EQ(l.width(), whole.width()) << c.progress;
        const graphics::texture want = font::render_text(c.shown, white, 14);
        EXPECT_EQ(drawn(l, want.width(), want.height()), drawn(want)) << c.progress;
    }
    // Follows progress 99, so a negative value must also take back text that was already shown.
    l.update_progress(-2);
    gl_test_support::clear_to(0, 0, 0);
    l.draw();
    EXPECT_EQ(gl_test_support::read_frame(0, 0, 4, 4),
              std::vector<std::uint32_t>(16, rgba_word(0, 0, 0)));
}

TEST_F(Label, DialogLabelPrefixesMayEndInsideACharacter) {
    // Three characters in 5 bytes: progress 1 stops after the first of the two bytes of the first
    // character.
    gui::dialog_label l("\xc3\xa9t\xc3\xa9", white, 14);
    EXPECT_EQ(l.stages(), 5);
    EXPECT_NO_FATAL_FAILURE(l.update_progress(1));
    EXPECT_EQ(l.width(), font::render_text("\xc3\xa9t\xc3\xa9", white, 14).width());
    l.draw();
}

TEST_F(Label, FactoryMakesLabelsOfOneLookWithTooltips) {
    const gui::label_factory factory(white, 16);
    const gui::label_ptr plain = factory.create("A");
    EXPECT_EQ(plain->height(), font::render_text("A", white, 16).height());
    const gui::label_ptr tipped = factory.create("B", "tip");
    tipped->process_event(input_test_support::motion_event(1, 1), false);
    // An ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(gui::current_tooltip());
    EXPECT_EQ(*gui::current_tooltip(), "tip");
}
