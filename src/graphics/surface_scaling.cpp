/*
 * Doubles a surface in both directions by turning one source pixel into a 2x2 block, which starts
 * as four copies of the pixel and may then be partly overwritten by a rule that looks at the
 * neighbours. scale_with owns the loop and the writing, and the four public scalers differ only in
 * the rule they hand it. The second half works offline: a utility reads patterns from a
 * configuration file, adds their mirror images and prints C++ that uses the variable names set up
 * in scale_surface_patterns.
 */
#include "graphics/surface_scaling.hpp"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/surface_cache.hpp"

namespace graphics {

namespace {

typedef std::uint32_t word;

// The per-byte minimum, alpha included.
word blend(word a, word b) {
    // Bytes are handled alike, so channel order does not matter: 0x10ff20ff with 0x20301040 gives
    // 0x10301040.
    word out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const word x = (a >> shift) & 0xff;
        const word y = (b >> shift) & 0xff;
        out |= (x < y ? x : y) << shift;
    }
    return out;
}

word blend(word a, word b, word c) {
    return blend(blend(a, b), c);
}

// The outputs of one source pixel: top-left, top-right, bottom-left, bottom-right.
struct block {
    word tl, tr, bl, br;
};

// The 4x4 neighbourhood of A, named by position: I E F J / G A B K / H C D L / M N O P.
struct neighbourhood {
    word I, E, F, J, G, A, B, K, H, C, D, L, M, N, O, P;

    // Reads rows j - 1 to j + 2 and columns k - 1 to k + 2 unchecked, so callers must keep 1 <= j
    // <= h - 3 and 1 <= k <= w - 3. The width doubles as the row stride, which holds only for
    // packed rows.
    neighbourhood(const word* src, int w, int j, int k) {
        const word* r0 = src + (j - 1) * w + k;
        const word* r1 = r0 + w;
        const word* r2 = r1 + w;
        const word* r3 = r2 + w;
        I = r0[-1], E = r0[0], F = r0[1], J = r0[2];
        G = r1[-1], A = r1[0], B = r1[1], K = r1[2];
        H = r2[-1], C = r2[0], D = r2[1], L = r2[2];
        M = r3[-1], N = r3[0], O = r3[1], P = r3[2];
    }
};

// The rules shared by scale_surface and scale_surface_v1 for A = D, B != C.
void diagonal_through_a(const neighbourhood& n, block& out) {
    const word A = n.A, B = n.B, C = n.C;
    // The block arrives filled with A, so this branch changes nothing itself; it keeps the blend
    // below from softening the corner.
    if ((A == n.E && B == n.L) || (A == C && A == n.F && B != n.E && B == n.J)) {
        out.tr = A;
    } else if (A != n.E) {
        out.tr = blend(A, B);
    }
    // The top-right test transposed: B trades places with C, E with G, F with H, J with M and L
    // with O. A change to one test belongs in the other too.
    if ((A == n.G && C == n.O) || (A == B && A == n.H && n.G != C && C == n.M)) {
        out.bl = A;
    } else if (A != n.G) {
        out.bl = blend(A, C);
    }
}

// The rules for A != D, B = C.
void diagonal_beside_a(const neighbourhood& n, block& out) {
    const word A = n.A, B = n.B, C = n.C, D = n.D;
    if ((B == n.F && A == n.H) || (C == n.E && C == D && D != n.F && A == n.I)) {
        out.tr = B;
    } else {
        // B equals C here, so this is also the blend of A with its right-hand neighbour.
        out.tr = blend(A, C);
    }
    if ((C == n.H && A == n.F) || (C == n.G && C == D && n.H != A && A == n.I)) {
        out.bl = C;
    } else {
        out.bl = blend(A, C);
    }
    // The bottom-right output touches both B and C, which are equal, so it takes their colour
    // unblended.
    out.br = B;
}

void scale_block(const neighbourhood& n, block& out) {
    if (n.A == n.D && n.B != n.C) {
        diagonal_through_a(n, out);
    } else if (n.A != n.D && n.B == n.C) {
        diagonal_beside_a(n, out);
    }
}

void scale_block_v1(const neighbourhood& n, block& out) {
    const word A = n.A, B = n.B, C = n.C, D = n.D;
    if (A == D && B != C) {
        diagonal_through_a(n, out);
    } else if (A != D && B == C) {
        diagonal_beside_a(n, out);
    } else if (A == D) {
        // A checkerboard of two colours; in a flat area A equals B and the block stays as it is.
        if (A != B) out.tr = out.bl = out.br = blend(A, B);
    } else {
        // From here on A differs from D and B from C. The tests run in order and later ones
        // overwrite earlier ones: with B = D = E = F = 9, A = I = 4 and C = H = 5, this line sets
        // the top-right to 4 and the B == E test below makes it 9.
        if (!(A == C && A == n.E) && B == n.F && B == D) out.tr = out.br = blend(A, B);
        if ((A == n.F || A == n.H) && A != C && A != B) {
            out.tr = blend(A, B);
            out.bl = blend(A, C);
            out.br = blend(A, B, C);
        }
        // The one rule here that changes the top-left output. It needs A == B, so it cannot meet
        // the previous test, which needs A != B.
        if (A == n.I && A == B && A != n.G && A != C) {
            out.tl = blend(A, n.G);
            out.br = blend(A, C);
            out.bl = blend(C, n.G);
        }
        if (A == C && A == n.F && B != n.E && B == n.J) {
            out.tr = A;
        } else if (B == n.E && B == D && A != n.F && A == n.I) {
            out.tr = B;
        }
        if (A == B && A == n.H && n.G != C && C == n.M) {
            out.bl = A;
        } else if (C == n.G && C == D && A != n.H && A == n.I) {
            out.bl = C;
        }
    }
}

// The common frame: every block starts as A; rule(src, w, h, j, k, out) may overwrite it.
template <typename Rule>
surface scale_with(const surface& s, Rule rule) {
    const int w = s->w;
    const int h = s->h;
    surface result = create_rgba_surface(2 * w, 2 * h);
    if (result.null() || w == 0 || h == 0) return result;
    const word* src = static_cast<const word*>(s->pixels);
    word* dst = static_cast<word*>(result->pixels);
    // The output row length comes from the pitch, counted in 4-byte pixels, so padded output rows
    // work; the source is indexed by its width alone.
    const int out_w = result->pitch / 4;
    for (int j = 0; j < h; ++j) {
        // Source pixel j = 3, k = 5 fills output rows 6 and 7 at columns 10 and 11.
        word* top = dst + 2 * j * out_w;
        word* bottom = top + out_w;
        for (int k = 0; k < w; ++k) {
            const word A = src[j * w + k];
            block out = {A, A, A, A};
            rule(src, w, h, j, k, out);
            top[2 * k] = out.tl;
            top[2 * k + 1] = out.tr;
            bottom[2 * k] = out.bl;
            bottom[2 * k + 1] = out.br;
        }
    }
    return result;
}

// Neighbours outside the image read as 0.
word at(const word* src, int w, int h, int row, int col) {
    // The range tests come first, so src is not touched for an outside position.
    return row < 0 || col < 0 || row >= h || col >= w ? 0 : src[row * w + col];
}

// Code printed by write_record declares variables of this type and uses both member names, so
// renaming either means changing the printed text as well.
union PixelUnion {
    word value;
    std::uint8_t rgba[4];
};

}  // namespace

surface scale_surface(const surface& s) {
    return scale_with(s, [](const word* src, int w, int h, int j, int k, block& out) {
        // Pixels too near an edge for the 4x4 neighbourhood stay plain copies: at width 10, k runs
        // from 1 to 7. An image under 4 pixels wide or high is simply doubled.
        if (j < 1 || j > h - 3 || k < 1 || k > w - 3) return;
        // Flat areas and plain diagonals (A = D and B = C, or neither) are most of an image and
        // need no further neighbour.
        const word* a = src + j * w + k;
        if ((a[0] == a[w + 1]) == (a[1] == a[w])) return;
        // Exactly one of the two pairs is equal by now, so one branch of scale_block is certain to
        // run.
        scale_block(neighbourhood(src, w, j, k), out);
    });
}

surface scale_surface_v1(const surface& s) {
    return scale_with(s, [](const word* src, int w, int h, int j, int k, block& out) {
        if (j >= 1 && j <= h - 3 && k >= 1 && k <= w - 3) {
            // No early exit for flat areas and plain diagonals as in scale_surface, because
            // scale_block_v1 has rules for those cases too.
            scale_block_v1(neighbourhood(src, w, j, k), out);
        }
    });
}

surface scale_surface_eagle(const surface& s) {
    return scale_with(s, [](const word* src, int w, int h, int j, int k, block& out) {
        // Only the eight direct neighbours are read, so the last usable row is h - 2, one further
        // than in the 4x4 scalers.
        if (j < 1 || j > h - 2 || k < 1 || k > w - 2) return;
        const word* up = src + (j - 1) * w + k;
        const word* row = up + w;
        const word* down = row + w;
        const word nw = up[-1], n = up[0], ne = up[1];
        const word west = row[-1], east = row[1];
        const word sw = down[-1], south = down[0], se = down[1];
        // A corner takes the colour of its three adjoining neighbours when they agree. The pixel
        // itself is not compared, so one surrounded by eight equal pixels takes their colour in
        // all four outputs.
        if (n == nw && nw == west) out.tl = nw;
        if (n == ne && n == east) out.tr = n;
        if (south == sw && sw == west) out.bl = sw;
        if (south == se && south == east) out.br = south;
    });
}

surface scale_surface_patterns(const surface& s) {
    return scale_with(s, [](const word* src, int w, int h, int j, int k, block& block_out) {
        word matrix[25];
        for (int row = -2; row <= 2; ++row) {
            for (int col = -2; col <= 2; ++col) {
                // Row-major with the pixel itself at index 12. Since outside cells read as 0,
                // border pixels go through the patterns as well.
                matrix[5 * (row + 2) + (col + 2)] = at(src, w, h, j + row, k + col);
            }
        }
        // References, so that the included code writes straight into the block under the names
        // write_record prints.
        word& out0 = block_out.tl;
        word& out1 = block_out.tr;
        word& out2 = block_out.bl;
        word& out3 = block_out.br;
#include "graphics/surface_scaling_patterns.inc"
        (void)out0, (void)out1, (void)out2, (void)out3;
    });
}

}  // namespace graphics

namespace {

// One output of a scaling pattern: four flags (top-left, top-right, bottom-left, bottom-right;
// "0" leaves that output alone) and 25 weights over the 5x5 neighbourhood.
struct scaling_output {
    std::string flags;
    // Digits 1 to 9 are weights; any other character leaves its cell out.
    std::string weights;
};

// The pattern has 25 cells: those sharing a character must hold equal pixels, and '*' matches
// anything. Different characters do not demand different pixels.
struct scaling_record {
    std::string pattern;
    std::vector<scaling_output> outputs;
};

// The attribute without white space; exactly length characters, else a fatal report.
std::string read_cells(const ksn::const_node_ptr& node, const char* attr, size_t length,
                       const char* too_many, const char* too_few) {
    const std::string& text = node->attr(attr).str();
    std::string cells;
    for (char c : text) {
        // White space is skipped so that a grid can be laid out in rows.
        if (util::portable_isspace(c)) continue;
        FATAL_CHECK(cells.size() < length, too_many << text);
        cells += c;
    }
    FATAL_CHECK(cells.size() == length, too_few << text);
    return cells;
}

// A 5x5 grid reversed left to right, or top to bottom.
std::string mirror_grid(const std::string& grid, bool left_right) {
    std::string out(25, ' ');
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            // For row 1, column 0, the source is cell 9 when mirroring left to right and cell 15
            // when mirroring top to bottom.
            const int from = left_right ? 5 * row + (4 - col) : 5 * (4 - row) + col;
            out[5 * row + col] = grid[from];
        }
    }
    return out;
}

// Pattern, weights and flags must turn together, or the result would colour the wrong corner.
// Flags "1000" become "0100" left to right and "0010" top to bottom.
scaling_record mirror(const scaling_record& r, bool left_right) {
    scaling_record out;
    out.pattern = mirror_grid(r.pattern, left_right);
    for (const scaling_output& o : r.outputs) {
        const std::string& f = o.flags;
        // Left-right swaps top-left with top-right; top-bottom swaps top with bottom.
        const std::string flags =
            left_right ? std::string{f[1], f[0], f[3], f[2]} : std::string{f[2], f[3], f[0], f[1]};
        out.outputs.push_back({flags, mirror_grid(o.weights, left_right)});
    }
    return out;
}

void write_record(std::ostream& s, const scaling_record& r) {
    std::string cells = r.pattern;
    s << "if(";
    for (int i = 0; i < 25; ++i) {
        if (cells[i] == '*') continue;
        for (int j = i + 1; j < 25; ++j) {
            if (cells[j] != cells[i]) continue;
            s << "matrix[" << i << "] == matrix[" << j << "] &&\n";
            // Marking the cell as done compares a group with its first member only: equal
            // characters at 3, 8 and 12 print 3 == 8 and 3 == 12, but not 8 == 12.
            cells[j] = '*';
        }
    }
    // The closing true completes the trailing "&&", and makes a pattern without repeated
    // characters match everywhere.
    s << "true) {\n";
    for (const scaling_output& o : r.outputs) {
        s << "\t{\n\tPixelUnion pu;\n\tint red = 0, green = 0, blue = 0, count = 0;\n";
        for (int n = 0; n < 25; ++n) {
            const char c = o.weights[n];
            if (c < '1' || c > '9') continue;
            const int w = c - '0';
            // Colours are weighted by alpha too, so transparent pixels add none. Opaque reds of
            // 200 at weight 1 and 100 at weight 3 average to 125.
            s << "\tpu.value = matrix[" << n << "];\n"
              << "\tred += pu.rgba[0]*" << w << "*pu.rgba[3];\n"
              << "\tgreen += pu.rgba[1]*" << w << "*pu.rgba[3];\n"
              << "\tblue += pu.rgba[2]*" << w << "*pu.rgba[3];\n"
              << "\tcount += pu.rgba[3]* " << w << ";\n";
        }
        // The count is 0 when all weighted pixels are fully transparent; the outputs then stay as
        // they were and no division by zero occurs. Otherwise the result is opaque.
        s << "\tif(count > 0) {\n"
          << "\t\tred /= count;\n"
          << "\t\tgreen /= count;\n"
          << "\t\tblue /= count;\n"
          << "\t\tpu.rgba[0] = red; pu.rgba[1] = green; pu.rgba[2] = blue; pu.rgba[3] = 255;\n";
        for (int f = 0; f < 4; ++f) {
            if (o.flags[f] != '0') s << "\t\tout" << f << " = pu.value;\n";
        }
        s << "\t}\n}\n";
    }
    s << "\t}\n";
}

}  // namespace

UTILITY(generate_scaling_code) {
    (void)args;
    const ksn::const_node_ptr root = ksn::parse_ksn_from_file("./surface_scaling.cfg");
    // Gathered in full before printing, so a malformed grid is reported before any code is
    // written.
    std::vector<scaling_record> records;
    for (const ksn::const_node_ptr& p : ksn::child_nodes(root, "pattern")) {
        scaling_record r;
        r.pattern =
            read_cells(p, "pattern", 25, "SURFACE SCALING PATTERN HAS TOO MANY CHARACTERS: ",
                       "SURFACE SCALING_PATTERN HAS TOO FEW CHARACTERS: ");
        for (const ksn::const_node_ptr& o : ksn::child_nodes(p, "output")) {
            scaling_output out;
            out.weights =
                read_cells(o, "input", 25, "SURFACE SCALING INPUT HAS TOO MANY CHARACTERS: ",
                           "SURFACE SCALING INPUT HAS TOO FEW CHARACTERS: ");
            out.flags =
                read_cells(o, "output", 4, "SURFACE SCALING OUTPUT HAS TOO MANY CHARACTERS: ",
                           "SURFACE SCALING OUTPUT HAS TOO FEW CHARACTERS: ");
            r.outputs.push_back(out);
        }
        // Three mirrorings in turn give all four orientations: cell 0 moves to 4, then 24, then
        // 20.
        const scaling_record lr = mirror(r, true);
        const scaling_record both = mirror(lr, false);
        const scaling_record tb = mirror(both, true);
        records.insert(records.end(), {r, lr, both, tb});
    }
    // The printed conditions are independent of each other, so where two patterns set the same
    // output, the one printed later wins.
    for (const scaling_record& r : records)
        write_record(std::cout, r);
}

BENCHMARK(surface_scaling) {
    const char* const name = "characters/velmorin-spritesheet1.png";
    const graphics::surface loaded = graphics::surface_cache::get(name);
    FATAL_CHECK(!loaded.null(), "surface is null: " << name);
    // The scaler reads 32-bit pixels, hence the conversion, which stays outside the loop so that
    // only scaling is timed.
    const graphics::surface s = graphics::convert_to_gl_format(loaded);
    BENCHMARK_LOOP {
        graphics::scale_surface(s);
    }
}
