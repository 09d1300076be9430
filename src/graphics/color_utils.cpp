/*
 * Converts colours between text, packed integers and GL state, and draws with channels brighter
 * than a byte can hold. A color stores four bytes in the order red, green, blue, alpha; a
 * color_transform stores four 16-bit channels, which to_color clamps to bytes. Both parse text
 * through util::split and read_decimal, and both answer get_value through component_value.
 * draw_with_color_transform makes up for what clamping cuts off by drawing again.
 */
#include "graphics/color_utils.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"

namespace graphics {

namespace {

// strtol in base 10: leading blanks and a sign taken, stops at the first non-digit.
long read_decimal(const std::string& s) {
    return std::strtol(s.c_str(), nullptr, 10);
}

variant component_value(const std::string& key, int r, int g, int b, int a) {
    if (key == "r") return variant(r);
    if (key == "g") return variant(g);
    if (key == "b") return variant(b);
    if (key == "a") return variant(a);
    // An unknown key gives a default-constructed variant rather than an error.
    return variant();
}

}  // namespace

color::color(int r, int g, int b, int a) {
    bytes_[0] = static_cast<std::uint8_t>(clamp_to_byte(r));
    bytes_[1] = static_cast<std::uint8_t>(clamp_to_byte(g));
    bytes_[2] = static_cast<std::uint8_t>(clamp_to_byte(b));
    bytes_[3] = static_cast<std::uint8_t>(clamp_to_byte(a));
}

// Red is the top byte and alpha the lowest: 0xFFFF00FF is 255, 255, 0, 255.
color::color(std::uint32_t rgba) {
    bytes_[0] = static_cast<std::uint8_t>(rgba >> 24);
    bytes_[1] = static_cast<std::uint8_t>(rgba >> 16);
    bytes_[2] = static_cast<std::uint8_t>(rgba >> 8);
    bytes_[3] = static_cast<std::uint8_t>(rgba);
}

color::color(const std::string& str) {
    // Cleared first, so text with a wrong number of parts leaves all four channels at zero.
    std::memset(bytes_, 0, sizeof bytes_);
    // The default flags drop empty parts before they are counted, so "10,,30,40" has three parts
    // and reads as red 10, green 30, blue 40.
    const std::vector<std::string> parts = util::split(str);
    if (parts.size() != 3 && parts.size() != 4) return;
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        bytes_[i] = static_cast<std::uint8_t>(read_decimal(parts[i]));
    }
    if (parts.size() == 3) bytes_[3] = 255;
}

std::uint32_t color::rgba() const {
    return (std::uint32_t(bytes_[0]) << 24) | (std::uint32_t(bytes_[1]) << 16) |
           (std::uint32_t(bytes_[2]) << 8) | bytes_[3];
}

// The four bytes as they lie in memory, so unlike rgba() the number depends on the machine's byte
// order. Undo it with from_word, not with the constructor that takes a packed integer.
std::uint32_t color::word() const {
    std::uint32_t w;
    std::memcpy(&w, bytes_, sizeof w);
    return w;
}

color color::from_word(std::uint32_t word) {
    color c;
    std::memcpy(c.bytes_, &word, sizeof word);
    return c;
}

void color::set_as_current_color() const {
    glColor4ub(bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
}

void color::add_to_vector(std::vector<float>* v) const {
    for (std::uint8_t byte : bytes_)
        v->push_back(byte / 255.0f);
}

variant color::get_value(const std::string& key) const {
    return component_value(key, r(), g(), b(), a());
}

// Narrows to 16 bits without clamping, so channels above 255 survive until to_color.
color_transform::color_transform(int r, int g, int b, int a) {
    rgba_[0] = static_cast<std::int16_t>(r);
    rgba_[1] = static_cast<std::int16_t>(g);
    rgba_[2] = static_cast<std::int16_t>(b);
    rgba_[3] = static_cast<std::int16_t>(a);
}

color_transform::color_transform(const color& c) : color_transform(c.r(), c.g(), c.b(), c.a()) {}

// Channels start at 255 and only the parts present replace them: "10,20" gives 10, 20, 255, 255.
// Parts after the fourth are ignored.
color_transform::color_transform(const std::string& str) : color_transform(255, 255, 255, 255) {
    const std::vector<std::string> parts = util::split(str);
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        rgba_[i] = static_cast<std::int16_t>(read_decimal(parts[i]));
    }
}

// Tests the upper bound alone; a negative channel counts as fitting, and to_color turns it into 0.
bool color_transform::fits_in_color() const {
    return std::all_of(rgba_, rgba_ + 4, [](std::int16_t v) { return v <= 255; });
}

color color_transform::to_color() const {
    return color(rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
}

std::string color_transform::to_string() const {
    const int values[4] = {rgba_[0], rgba_[1], rgba_[2], rgba_[3]};
    return util::join_ints(values, 4);
}

variant color_transform::get_value(const std::string& key) const {
    return component_value(key, r(), g(), b(), a());
}

// Colour channels add up and may pass 255, as 200 + 100 gives 300; alpha takes the larger of the
// two.
color_transform operator+(const color_transform& a, const color_transform& b) {
    return color_transform(std::int16_t(a.r() + b.r()), std::int16_t(a.g() + b.g()),
                           std::int16_t(a.b() + b.b()), std::max(a.a(), b.a()));
}

// Colour channels stop at 0. Alpha is not subtracted, only capped at 255, so that the remainder
// drawn by draw_with_color_transform keeps its opacity.
color_transform operator-(const color_transform& a, const color_transform& b) {
    auto less = [](int x, int y) { return x > y ? x - y : 0; };
    return color_transform(less(a.r(), b.r()), less(a.g(), b.g()), less(a.b(), b.b()),
                           std::min<int>(a.a(), 255));
}

void draw_with_color_transform(const color_transform& t, const std::function<void()>& draw) {
    t.to_color().set_as_current_color();
    draw();
    if (!t.fits_in_color()) {
        // Additive blending lets each further pass brighten what is already drawn. Red 600 is
        // drawn as 255, then 255 from the remaining 345, then 90, so draw runs three times.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        color_transform rest = t;
        while (!rest.fits_in_color()) {
            // Takes away what the previous pass showed. An oversized colour channel falls by 255
            // each round and alpha is capped in the first, so the loop ends.
            rest = rest - color_transform(rest.to_color());
            rest.to_color().set_as_current_color();
            draw();
        }
        // Sets ordinary alpha blending, not whatever mode was active before the call. Likewise the
        // current colour is left opaque white.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4ub(255, 255, 255, 255);
}

SDL_Color parse_hex_sdl_color(const std::string& str) {
    SDL_Color c = {0, 0, 0, 0};
    // Exactly six characters are needed; another length gives all zeros. "FF8000" gives 255, 128,
    // 0, each cast keeping the low byte of the shifted value, and the fourth member stays 0.
    if (str.size() != 6) return c;
    const unsigned long v = std::strtoul(str.c_str(), nullptr, 16);
    c.r = static_cast<Uint8>(v >> 16);
    c.g = static_cast<Uint8>(v >> 8);
    c.b = static_cast<Uint8>(v);
    return c;
}

}  // namespace graphics

UNIT_TEST(color) {
    using graphics::color;
    // 758492 is 0x000B92DC, so the round trip covers four different bytes and would expose a
    // swapped shift.
    CHECK_EQ(color(758492).rgba(), 758492u);
    CHECK_EQ(color(255, 255, 0, 255).rgba(), color(0xFFFF00FF).rgba());
    CHECK_EQ(color("255,128,255,128").rgba(), color(255, 128, 255, 128).rgba());
    CHECK_EQ(color("255,128,255").rgba(), color(255, 128, 255, 255).rgba());
    CHECK_EQ(color(255, 128, 64, 0).get_value("g").as_int(), 128);
}
