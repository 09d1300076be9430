#include "graphics/surface_scaling.hpp"

#include <gtest/gtest.h>

#include <map>

#include "foundation/filesystem.hpp"
#include "foundation/unit_test.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::surface;
typedef std::vector<std::uint32_t> words;
typedef surface (*scaler)(const surface&);

const std::uint32_t x = rgba_word(200, 40, 40);
const std::uint32_t y = rgba_word(30, 60, 220);

// The per-byte minimum.
std::uint32_t blend(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::min((a >> shift) & 0xff, (b >> shift) & 0xff) << shift;
    }
    return out;
}

// The words of the doubled image; the output has packed rows.
words scaled(scaler f, int w, int h, const words& in) {
    const surface out = f(make_gl_surface(w, h, in));
    EXPECT_EQ(out->w, 2 * w);
    EXPECT_EQ(out->h, 2 * h);
    const std::uint32_t* p = static_cast<const std::uint32_t*>(out->pixels);
    return words(p, p + 4 * w * h);
}

// The four outputs of source pixel (row j, column k): top-left, top-right, bottom-left,
// bottom-right.
words block_of(const words& out, int w, int j, int k) {
    const int ow = 2 * w;
    return {out[2 * j * ow + 2 * k], out[2 * j * ow + 2 * k + 1], out[(2 * j + 1) * ow + 2 * k],
            out[(2 * j + 1) * ow + 2 * k + 1]};
}

words plain_double(int w, int h, const words& in) {
    words out(4 * w * h);
    for (int j = 0; j < 2 * h; ++j) {
        for (int k = 0; k < 2 * w; ++k)
            out[j * 2 * w + k] = in[(j / 2) * w + k / 2];
    }
    return out;
}

TEST(SurfaceScaling, OneColourStaysOneColourWithEveryScaler) {
    for (scaler f : {&graphics::scale_surface, &graphics::scale_surface_v1,
                     &graphics::scale_surface_eagle, &graphics::scale_surface_patterns}) {
        EXPECT_EQ(scaled(f, 6, 5, words(30, x)), words(120, x));
    }
    EXPECT_EQ(graphics::scale_surface(make_gl_surface(0, 3, {}))->w, 0);
}

TEST(SurfaceScaling, SmallImagesAndBordersArePlainlyDoubled) {
    words checker;
    for (int i = 0; i < 9; ++i)
        checker.push_back(i % 2 ? x : y);
    EXPECT_EQ(scaled(&graphics::scale_surface, 3, 3, checker), plain_double(3, 3, checker));

    // A diagonal from top-right to bottom-left changes every pixel it touches inside the bounds;
    // the first row and column and the last two stay plain.
    const int n = 7;
    words anti(n * n, y);
    for (int i = 0; i < n; ++i)
        anti[i * n + (n - 1 - i)] = x;
    const words out = scaled(&graphics::scale_surface, n, n, anti);
    const words plain = plain_double(n, n, anti);
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
            if (j == 0 || k == 0 || j >= n - 2 || k >= n - 2) {
                EXPECT_EQ(block_of(out, n, j, k), block_of(plain, n, j, k)) << j << "," << k;
            }
        }
    }
}

TEST(SurfaceScaling, DiagonalLines) {
    const int n = 8;
    words line(n * n, y);
    for (int i = 0; i < n; ++i)
        line[i * n + i] = x;
    const words out = scaled(&graphics::scale_surface, n, n, line);
    for (int i = 1; i <= n - 3; ++i) {
        EXPECT_EQ(block_of(out, n, i, i), words(4, x)) << i;
        // Right of the line, the bottom-left output leans in; left of it, the top-right.
        if (i + 1 <= n - 3) {
            EXPECT_EQ(block_of(out, n, i, i + 1)[2], blend(x, y)) << i;
        }
        if (i - 1 >= 1) {
            EXPECT_EQ(block_of(out, n, i, i - 1)[1], blend(x, y)) << i;
        }
    }

    words anti(n * n, y);
    for (int i = 0; i < n; ++i)
        anti[i * n + (n - 1 - i)] = x;
    const words out2 = scaled(&graphics::scale_surface, n, n, anti);
    for (int j = 1; j <= n - 3; ++j) {
        const int k = n - 1 - j;
        if (k < 1 || k > n - 3) continue;
        EXPECT_EQ(block_of(out2, n, j, k), (words{x, blend(x, y), blend(x, y), y})) << j;
    }
}

// A 4x4 neighbourhood around source pixel (1, 1), everything else in colour d.
words around(std::uint32_t d, std::uint32_t A, std::uint32_t B, std::uint32_t C, std::uint32_t D) {
    words w(16, d);
    w[1 * 4 + 1] = A;
    w[1 * 4 + 2] = B;
    w[2 * 4 + 1] = C;
    w[2 * 4 + 2] = D;
    return w;
}

TEST(SurfaceScaling, BlocksInsideTheBounds) {
    const std::uint32_t a = rgba_word(250, 10, 10), b = rgba_word(10, 250, 10),
                        c = rgba_word(10, 10, 250), d = rgba_word(90, 90, 90);
    EXPECT_EQ(block_of(scaled(&graphics::scale_surface, 4, 4, around(d, a, b, c, a)), 4, 1, 1),
              (words{a, blend(a, b), blend(a, c), a}));
    EXPECT_EQ(block_of(scaled(&graphics::scale_surface, 4, 4, around(c, a, b, b, d)), 4, 1, 1),
              (words{a, blend(a, b), blend(a, b), b}));
    // Alpha takes the minimum too.
    EXPECT_EQ(blend(rgba_word(255, 255, 255, 255), rgba_word(0, 0, 0, 0)), 0u);
    EXPECT_EQ(block_of(scaled(&graphics::scale_surface, 4, 4,
                              around(d, rgba_word(255, 255, 255), rgba_word(0, 0, 0, 0), c,
                                     rgba_word(255, 255, 255))),
                       4, 1, 1)[1],
              0u);
}

TEST(SurfaceScaling, VariantsBlocks) {
    // Eagle: a lone pixel among eight of one colour disappears.
    words lone(9, y);
    lone[4] = x;
    EXPECT_EQ(block_of(scaled(&graphics::scale_surface_eagle, 3, 3, lone), 3, 1, 1), words(4, y));

    // v1: A = D and B = C with A != B blends three outputs.
    const std::uint32_t a = rgba_word(250, 10, 10), b = rgba_word(10, 250, 10),
                        d = rgba_word(90, 90, 90);
    EXPECT_EQ(block_of(scaled(&graphics::scale_surface_v1, 4, 4, around(d, a, b, b, a)), 4, 1, 1),
              (words{a, blend(a, b), blend(a, b), blend(a, b)}));

    // Patterns: (-1,-2), (-1,-1), A and (+1,+1) equal write the top-right output as the weighted
    // mean 2 x (-1,-1) + (-1,0) + (-1,+1) + (0,-1) + (0,+1), opaque.
    const int n = 5;
    words p(n * n, rgba_word(0, 0, 0));
    const int j = 2, k = 2;
    for (auto cell : {std::make_pair(-1, -2), std::make_pair(-1, -1), std::make_pair(0, 0),
                      std::make_pair(1, 1)}) {
        p[(j + cell.first) * n + k + cell.second] = rgba_word(120, 60, 30);
    }
    p[(j - 1) * n + k] = rgba_word(60, 0, 0);
    const words out = scaled(&graphics::scale_surface_patterns, n, n, p);
    // (2 x 120 + 60 + 0 + 0 + 0) / 6 = 50; (2 x 60) / 6 = 20; (2 x 30) / 6 = 10.
    EXPECT_EQ(block_of(out, n, j, k)[1], rgba_word(50, 20, 10));
    EXPECT_EQ(block_of(out, n, j, k)[0], rgba_word(120, 60, 30));
}

// v1 where A != D and B != C: the rows "I E F J", "G A B K", "H C D L", "M N O P" of the
// neighbourhood, one letter a colour; a later step overwrites what an earlier one wrote.
TEST(SurfaceScaling, VersionOneWithoutADiagonal) {
    const std::map<char, std::uint32_t> colour = {
        {'a', rgba_word(250, 10, 10)},  {'b', rgba_word(10, 250, 10)},
        {'c', rgba_word(10, 10, 250)},  {'d', rgba_word(90, 90, 90)},
        {'e', rgba_word(60, 200, 200)}, {'f', rgba_word(200, 200, 60)},
        {'g', rgba_word(200, 60, 200)}};
    auto c = [&](char n) { return colour.at(n); };
    auto blend3 = [&](char x, char y, char z) { return blend(blend(c(x), c(y)), c(z)); };
    const struct {
        const char* rows;
        words block;
    } cases[] = {
        // B = F and B = D: top-right and bottom-right blend A and B.
        {"eebe eabe ecbe eeee", {c('a'), blend(c('a'), c('b')), c('a'), blend(c('a'), c('b'))}},
        // A = F: the three outputs blend with B, C and both.
        {"eeae eabe ecde eeee",
         {c('a'), blend(c('a'), c('b')), blend(c('a'), c('c')), blend3('a', 'b', 'c')}},
        // Both: the second step overwrites the bottom-right of the first.
        {"eebe eabe acbe eeee",
         {c('a'), blend(c('a'), c('b')), blend(c('a'), c('c')), blend3('a', 'b', 'c')}},
        // A = I = B: top-left, bottom-left and bottom-right blend with G and C.
        {"aeee gaae ecde eeee",
         {blend(c('a'), c('g')), c('a'), blend(c('c'), c('g')), blend(c('a'), c('c'))}},
        // ... and A = H, C = M then give the bottom-left back to A.
        {"aeee gaae acde ceee", {blend(c('a'), c('g')), c('a'), c('a'), blend(c('a'), c('c'))}},
        // B = E = D, A = I, A != F: top-right becomes B.
        {"abfe eabe ecbe eeee", {c('a'), c('b'), c('a'), c('a')}},
        // C = G = D, A = I, A != H: bottom-left becomes C.
        {"aeee cabe ecce eeee", {c('a'), c('a'), c('c'), c('a')}},
    };
    for (const auto& t : cases) {
        words image;
        for (const char* p = t.rows; *p; ++p) {
            if (*p != ' ') image.push_back(c(*p));
        }
        EXPECT_EQ(block_of(scaled(&graphics::scale_surface_v1, 4, 4, image), 4, 1, 1), t.block)
            << t.rows;
    }
}

class ScalingCode : public in_test_folder {
protected:
    std::string generate(const std::string& cfg) {
        std::ofstream("surface_scaling.cfg") << cfg;
        testing::internal::CaptureStdout();
        test::run_utility("generate_scaling_code", {});
        return testing::internal::GetCapturedStdout();
    }
};

std::string pattern_file(const std::string& pattern, const std::string& input,
                         const std::string& output) {
    return "[s]\n[pattern]\npattern=\"" + pattern + "\"\n[output]\ninput=\"" + input +
           "\"\noutput=\"" + output + "\"\n[/output]\n[/pattern]\n[/s]\n";
}

TEST_F(ScalingCode, MirroredRecordsInOrder) {
    const std::string out = generate(
        pattern_file("ab*** ***** ***** ***** *****", "1 0000 00000 00000 00000 00000", "1000"));
    const std::string expected_block =
        "\t{\n\tPixelUnion pu;\n\tint red = 0, green = 0, blue = 0, count = 0;\n"
        "\tpu.value = matrix[N];\n\tred += pu.rgba[0]*1*pu.rgba[3];\n"
        "\tgreen += pu.rgba[1]*1*pu.rgba[3];\n\tblue += pu.rgba[2]*1*pu.rgba[3];\n"
        "\tcount += pu.rgba[3]* 1;\n\tif(count > 0) {\n\t\tred /= count;\n\t\tgreen /= count;\n"
        "\t\tblue /= count;\n"
        "\t\tpu.rgba[0] = red; pu.rgba[1] = green; pu.rgba[2] = blue; pu.rgba[3] = 255;\n"
        "\t\toutF = pu.value;\n\t}\n}\n\t}\n";
    std::string expected;
    // As read, left-right, both, top-bottom: the weighted cell and the flag follow the mirror.
    for (auto r : {std::make_pair("0", "0"), std::make_pair("4", "1"), std::make_pair("24", "3"),
                   std::make_pair("20", "2")}) {
        std::string block = expected_block;
        block.replace(block.find("N]"), 1, r.first);
        block.replace(block.find("outF"), 4, std::string("out") + r.second);
        expected += "if(true) {\n" + block;
    }
    EXPECT_EQ(out, expected);
}

TEST_F(ScalingCode, EqualCellsBecomeConditions) {
    const std::string out = generate(
        pattern_file("aab*b *a*** ***** ***** *****", "0000000000000000000000000", "0000"));
    EXPECT_EQ(out.substr(0, out.find("true")),
              "if(matrix[0] == matrix[1] &&\nmatrix[0] == matrix[6] &&\n"
              "matrix[2] == matrix[4] &&\n");
}

TEST_F(ScalingCode, WrongLengthsStopTheGenerator) {
    const std::string p25(25, '*'), p24(24, '*'), p26(26, '*');
    EXPECT_DEATH(generate(pattern_file(p24, p25, "0000")),
                 "SURFACE SCALING_PATTERN HAS TOO FEW CHARACTERS: " + p24);
    EXPECT_DEATH(generate(pattern_file(p26, p25, "0000")),
                 "SURFACE SCALING PATTERN HAS TOO MANY CHARACTERS: " + regex_literal(p26));
    EXPECT_DEATH(generate(pattern_file(p25, p24, "0000")),
                 "SURFACE SCALING INPUT HAS TOO FEW CHARACTERS: ");
    EXPECT_DEATH(generate(pattern_file(p25, p26, "0000")),
                 "SURFACE SCALING INPUT HAS TOO MANY CHARACTERS: ");
    EXPECT_DEATH(generate(pattern_file(p25, p25, "000")),
                 "SURFACE SCALING OUTPUT HAS TOO FEW CHARACTERS: 000");
    EXPECT_DEATH(generate(pattern_file(p25, p25, "00000")),
                 "SURFACE SCALING OUTPUT HAS TOO MANY CHARACTERS: 00000");
    EXPECT_DEATH(generate("[s]\n[pattern]\n[/pattern]\n[/s]\n"),
                 "SURFACE SCALING_PATTERN HAS TOO FEW CHARACTERS: ");
}

// The pattern scaler is compiled from the generator's output for the shipped pattern file.
TEST(ScalingCodeShipped, CompiledCodeMatchesThePatternFile) {
    testing::internal::CaptureStdout();
    test::run_utility("generate_scaling_code", {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              sys::read_file("src/graphics/surface_scaling_patterns.inc"));
}

}  // namespace
