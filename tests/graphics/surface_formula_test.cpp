/*
 * Checks formulas that recolour surfaces pixel by pixel, and shader programs built from named
 * source files. Most formula cases go through one helper, which fills a one-row surface, lets the
 * formula change it in place and reads the words back. The rest call the graphics functions
 * directly to see the timer report, fatal errors and cached copies. Shader cases either need no
 * drawing or use a fixture that writes small sources to disk first, since programs are requested
 * by file name.
 */
#include "graphics/surface_formula.hpp"

#include <gtest/gtest.h>

#include "formula/formula_expression.hpp"
#include "foundation/diagnostics.hpp"
#include "gl_test_support.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::surface;

// Pixels of this colour pass through formulas unchanged, with alpha 255 as well as alpha 0: the
// formula "0" below clears their neighbours but not them.
const std::uint32_t key = rgba_word(111, 109, 81, 255);
const std::uint32_t key_clear = rgba_word(111, 109, 81, 0);

// Runs the formula over a copy of the words.
std::vector<std::uint32_t> run(const std::string& formula, const std::vector<std::uint32_t>& words,
                               int* evaluations = nullptr) {
    const surface s = make_gl_surface(int(words.size()), 1, words);
    int n = 0;
    {
        // Keeps reports (the timer's, a parse error's) off the test output, also when it throws.
        const diagnostics::capture quiet;
        n = graphics::run_formula(s, formula);
    }
    // The count is what run_formula returns, the number of evaluations rather than of pixels;
    // callers that only want the words leave the pointer null.
    if (evaluations) *evaluations = n;
    return gl_words(s);
}

TEST(SurfaceFormula, ResultsReplacePixelsOncePerDistinctValue) {
    const std::uint32_t a = rgba_word(10, 20, 30, 40);
    const std::uint32_t b = rgba_word(1, 2, 3, 255);
    // Channel results lose their fraction and then wrap to a byte: 300 becomes 300 - 256 = 44, 1.5
    // becomes 1, -1 becomes 255 and 2.9 becomes 2. An unknown name such as x counts as 0, and a
    // fifth argument to rgba is ignored.
    const struct {
        const char* formula;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;
    } cases[] = {
        {"rgba(b,r,g,a)",
         {a, b, a},
         {rgba_word(30, 10, 20, 40), rgba_word(3, 1, 2, 255), rgba_word(30, 10, 20, 40)}},
        {"0", {a, key, b, key_clear}, {0, key, 0, key_clear}},
        // A plain channel makes a pixel whose only non-zero byte is that value.
        {"red", {a}, {10}},
        {"rgb", {a}, {10}},
        {"green + blue", {a}, {50}},
        {"x", {a}, {0}},
        {"rgba(300, 1.5, -1, 2.9)", {a}, {rgba_word(44, 1, 255, 2)}},
        {"rgba(r, g, b, a, 99)", {a}, {a}},
        {"self.alpha", {a}, {40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.formula, c.in), c.out) << c.formula;

    int evaluations = 0;
    // Eight pixels but three evaluations: a and b count once each however often they recur, the
    // two key pixels not at all, and the last pixel differs from b in alpha alone (254 against
    // 255), which makes it a value of its own.
    run("rgba(g,g,g,a)", {a, b, a, key, a, b, key_clear, rgba_word(1, 2, 3, 254)}, &evaluations);
    EXPECT_EQ(evaluations, 3);
}

TEST(SurfaceFormula, RunReportsItsTime) {
    const surface s = make_gl_surface(1, 1, {0});
    diagnostics::capture printed;
    graphics::run_formula(s, "r");
    const std::string err = printed.take();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the measured time after it varies and is not compared.
    EXPECT_EQ(err.rfind("TIMER: run_formula: ", 0), 0u) << err;
}

TEST(SurfaceFormula, BadFormulas) {
    // A wrong argument count and a syntax error are thrown to the caller, whereas the results of
    // the wrong type below end the process.
    EXPECT_THROW(run("rgba(r, g, b)", {0}), game_logic::formula_error);
    EXPECT_THROW(run("r +", {0}), game_logic::formula_error);
    const surface s = make_gl_surface(1, 1, {1});
    // These call run_formula directly because run holds reports back in its capture, while a death
    // test matches what the dying process writes to stderr.
    EXPECT_DEATH(graphics::run_formula(s, "[r]"), "ERROR: .*int");
    EXPECT_DEATH(graphics::run_formula(s, "'red'"), "ERROR: .*int");
    EXPECT_DEATH(graphics::run_formula(s, "rgba('x', g, b, a)"), "ERROR: .*int");
}

TEST(SurfaceFormula, ProcessedCopiesAreCachedBySurfaceAndText) {
    const std::vector<std::uint32_t> words = {rgba_word(1, 2, 3), key};
    const surface source = make_gl_surface(2, 1, words);
    // Surfaces compare by identity, not by content: an empty formula hands back the very same
    // surface, and further down two results with equal words still count as different.
    EXPECT_EQ(graphics::apply_surface_formula(source, ""), source);

    // The capture spans all four formula calls, so the report count at the end covers exactly
    // these.
    diagnostics::capture printed;
    const surface first = graphics::apply_surface_formula(source, "rgba(b,g,r,a)");
    const surface again = graphics::apply_surface_formula(source, "rgba(b,g,r,a)");
    const surface other_text = graphics::apply_surface_formula(source, "rgba(g,g,g,a)");
    // The same pixels in another surface are processed afresh.
    const surface twin = make_gl_surface(2, 1, words);
    const surface twin_result = graphics::apply_surface_formula(twin, "rgba(b,g,r,a)");
    const std::string err = printed.take();

    EXPECT_NE(first, source);
    EXPECT_EQ(again, first);
    EXPECT_NE(other_text, first);
    EXPECT_NE(twin_result, first);
    EXPECT_EQ(gl_words(first), (std::vector<std::uint32_t>{rgba_word(3, 2, 1), key}));
    EXPECT_EQ(gl_words(twin_result), gl_words(first));
    // The formula ran on a copy; the source keeps its words although run_formula itself works in
    // place.
    EXPECT_EQ(gl_words(source), words);
    // One timer report per processing: three, not four.
    size_t reports = 0;
    // The increment steps past the start of the last match; without it find would return the same
    // position forever.
    for (size_t pos = 0; (pos = err.find("TIMER: run_formula", pos)) != std::string::npos; ++pos) {
        ++reports;
    }
    EXPECT_EQ(reports, 3u);
}

TEST(SurfaceFormula, SourcesOfOtherLayoutsAreConvertedFirst) {
    surface source = graphics::create_rgba_surface(1, 1);
    // SDL_MapRGBA packs the channels by the surface's own format, so the pixel is right whatever
    // byte order that format has.
    static_cast<std::uint32_t*>(source->pixels)[0] = SDL_MapRGBA(source->format, 10, 20, 30, 255);
    const diagnostics::capture quiet;
    const surface result = graphics::apply_surface_formula(source, "rgba(b,r,g,a)");
    EXPECT_EQ(gl_words(result), (std::vector<std::uint32_t>{rgba_word(30, 10, 20)}));
}

TEST(Shaders, EmptyListsMakeNoProgram) {
    // Zero is the GL name for no program, so callers can pass it to glUseProgram.
    EXPECT_EQ(graphics::get_shader_program({}, {"a.frag"}), 0u);
    EXPECT_EQ(graphics::get_shader_program({"a.vert"}, {}), 0u);
}

// Without shader objects (here: GL functions not loaded in this process) no program is made,
// and the reason is printed once.
TEST(Shaders, NoShaderObjectsNoProgram) {
    // The GL entry points are function pointers that stay set once loaded, so this case depends on
    // which tests ran earlier in the same process.
    if (glCreateShader) GTEST_SKIP() << "a drawing test of this process loaded the GL functions";
    diagnostics::capture printed;
    EXPECT_EQ(graphics::get_shader_program({"a.vert"}, {"a.frag"}), 0u);
    EXPECT_EQ(graphics::get_shader("a.vert", GL_VERTEX_SHADER), 0u);
    // Both calls above fail for the same reason, and the exact match allows just one line for the
    // two.
    EXPECT_EQ(printed.take(), "ERROR: THE GL DRIVER OFFERS NO SHADER OBJECTS\n");
}

}  // namespace

namespace {

class ShaderPrograms : public gl_test {
protected:
    // The sources must be on disk before a test asks for a program. ftransform places vertices as
    // the fixed pipeline does, so glRecti coordinates mean the same with and without the program.
    void SetUp() override {
        gl_test::SetUp();
        write("plain.vert",
              "#version 120\nvoid main() { gl_Position = ftransform(); "
              "gl_TexCoord[0] = gl_MultiTexCoord0; }\n");
        write("tint.frag",
              "#version 120\nvoid main() { gl_FragColor = vec4(0.2, 0.4, 0.8, 1.0); }\n");
        write("other.frag", "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories("data/shaders");
        // The temporary stream closes at the end of the statement, so the text is fully written
        // before a shader is read from it.
        std::ofstream("data/shaders/" + name) << text;
    }
};

GLint current_program() {
    // GL leaves the value alone when a query fails, so -1 tells a failed query from 0, no program
    // in use.
    GLint p = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

std::vector<GLuint> attached(GLuint program) {
    GLuint shaders[8];
    GLsizei count = 0;
    glGetAttachedShaders(program, 8, &count, shaders);
    // Only the first count entries were filled in by GL; the rest of the array is uninitialised.
    return std::vector<GLuint>(shaders, shaders + count);
}

TEST_F(ShaderPrograms, LinkedOnceAndSharingShaders) {
    const GLuint tint = graphics::get_shader_program({"plain.vert"}, {"tint.frag"});
    ASSERT_NE(tint, 0u);
    // Building a program must not leave it in use, or later fixed-pipeline drawing would go
    // through it.
    EXPECT_EQ(current_program(), 0);
    EXPECT_EQ(graphics::get_shader_program({"plain.vert"}, {"tint.frag"}), tint);
    const GLuint other = graphics::get_shader_program({"plain.vert"}, {"other.frag"});
    EXPECT_NE(other, tint);
    // Asking for the shader by name gives the same object that both programs have attached, so it
    // was compiled once.
    const GLuint vertex = graphics::get_shader("plain.vert", GL_VERTEX_SHADER);
    EXPECT_EQ(attached(tint)[0], vertex);
    EXPECT_EQ(attached(other)[0], vertex);
    EXPECT_EQ(attached(tint).size(), 2u);

    glUseProgram(tint);
    glDisable(GL_TEXTURE_2D);
    gl_test_support::clear_to(0, 0, 0);
    glRecti(0, 0, 4, 4);
    // Program and texturing are put back before the comparison, so neither leaks into later
    // drawing.
    glUseProgram(0);
    glEnable(GL_TEXTURE_2D);
    // The tint shader writes 0.2, 0.4 and 0.8, which as bytes are 0.2 x 255 = 51, 102 and 204,
    // over all 4 x 4 = 16 pixels.
    EXPECT_TRUE(gl_test_support::frame_matches(
        "", 0, 0, 4, 4, std::vector<std::uint32_t>(16, rgba_word(51, 102, 204))));
}

TEST_F(ShaderPrograms, CompileAndLinkErrorsStopTheProgram) {
    write("bad.frag", "#version 120\nvoid main() { gl_FragColor = nonsense; }\n");
    EXPECT_DEATH(graphics::get_shader_program({"plain.vert"}, {"bad.frag"}),
                 "ASSERTION FAILED: COMPILE ERROR IN SHADER bad.frag: ");
    // A file that does not exist is reported as a compile error too, under its own name.
    EXPECT_DEATH(graphics::get_shader_program({"plain.vert"}, {"missing.frag"}),
                 "COMPILE ERROR IN SHADER missing.frag: ");
    // Two vertex shaders that both define main do not link.
    write("second.vert", "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_DEATH(graphics::get_shader_program({"plain.vert", "second.vert"}, {"tint.frag"}),
                 "ASSERTION FAILED: LINK ERROR IN SHADER PROGRAM: ");
}

}  // namespace
