// Colours that formulas can read, colour transforms whose components may exceed 255 (drawn as
// additive passes), and the six-digit hexadecimal colours of backgrounds.
#pragma once

#include <SDL.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"

namespace graphics {

// Formulas read "r", "g", "b" and "a".
class color : public game_logic::formula_callable {
public:
    // Each component clamped to 0..255.
    color(int r, int g, int b, int a = 255);
    // A packed 0xRRGGBBAA value.
    explicit color(std::uint32_t rgba = 0);
    // "r,g,b" (opaque) or "r,g,b,a"; each number keeps its low 8 bits; any other count of
    // numbers gives transparent black.
    explicit color(const std::string& str);

    std::uint8_t r() const { return bytes_[0]; }
    std::uint8_t g() const { return bytes_[1]; }
    std::uint8_t b() const { return bytes_[2]; }
    std::uint8_t a() const { return bytes_[3]; }
    // Red in the top byte, alpha in the low one.
    std::uint32_t rgba() const;
    // The four bytes read in memory order, as a pixel of the GL layout holds them.
    std::uint32_t word() const;
    static color from_word(std::uint32_t word);

    void set_as_current_color() const;
    // Appends red, green, blue and alpha as fractions of 255.
    void add_to_vector(std::vector<float>* v) const;

    bool operator==(const color& other) const { return word() == other.word(); }
    bool operator!=(const color& other) const { return !(*this == other); }

    variant get_value(const std::string& key) const override;

private:
    // Red, green, blue, alpha in memory.
    std::uint8_t bytes_[4];
};

typedef boost::intrusive_ptr<color> color_ptr;
typedef boost::intrusive_ptr<const color> const_color_ptr;

// Components 0..255 act as a colour; above 255 ask for additive over-drawing; below 0 draw as 0.
class color_transform : public game_logic::formula_callable {
public:
    color_transform(int r, int g, int b, int a);
    explicit color_transform(const color& c);
    // Starts from 255,255,255,255; up to four numbers replace red, green, blue and alpha.
    explicit color_transform(const std::string& str);

    std::int16_t r() const { return rgba_[0]; }
    std::int16_t g() const { return rgba_[1]; }
    std::int16_t b() const { return rgba_[2]; }
    std::int16_t a() const { return rgba_[3]; }

    // True when no component, alpha included, is above 255.
    bool fits_in_color() const;
    color to_color() const;
    // "r,g,b,a", signed decimal.
    std::string to_string() const;

    variant get_value(const std::string& key) const override;

private:
    std::int16_t rgba_[4];
};

typedef boost::intrusive_ptr<color_transform> color_transform_ptr;
typedef boost::intrusive_ptr<const color_transform> const_color_transform_ptr;

// Colours add; alpha is the larger of the two.
color_transform operator+(const color_transform& a, const color_transform& b);
// Each colour component of a that exceeds b's loses b's, else becomes 0; alpha is a's, capped at
// 255.
color_transform operator-(const color_transform& a, const color_transform& b);

// Draws an image in a transform: draw is called once per pass, with the GL colour and blending
// of that pass set. Components above 255 take further additive passes. Leaves opaque white and
// the ordinary blending.
void draw_with_color_transform(const color_transform& t, const std::function<void()>& draw);

// "RRGGBB"; any text of another length gives black. The fourth byte is 0.
SDL_Color parse_hex_sdl_color(const std::string& str);

}  // namespace graphics
