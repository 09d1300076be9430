// The process-wide cache of images loaded from "./images/", and the helpers that make 32-bit
// surfaces and convert any surface to the byte order GL uploads (bytes R, G, B, A in memory).
#pragma once

#include <string>

#include "graphics/surface.hpp"

namespace graphics {

const int max_image_side = 16384;
const long long max_image_pixels = 64LL << 20;

namespace surface_cache {

// The shared cached surface of the image; null when it cannot be loaded (a later call tries the
// file again). Changes to its pixels are seen by every holder.
surface get(const std::string& name);
// A freshly loaded surface of "./images/" + name, or null; the cache is neither read nor filled.
// An absolute name, or one with a ".." part, is refused with an error and gives null. Only PNG
// images are read: a file of another format, one whose PNG header is damaged or invalid, or
// claims more than max_image_side pixels a side or max_image_pixels in all, is refused before
// it is decoded, with an error naming it, and so is one that does not decode.
surface get_no_cache(const std::string& name);
// Handles taken before stay valid; the next get of any name loads the file again.
void invalidate();

}  // namespace surface_cache

// Whether an image or palette name from content stays below "./images/"; prints the refusal
// when it does not. kind names the name in the message ("IMAGE", "PALETTE").
bool acceptable_image_name(const std::string& name, const char* kind);

// A software surface of 32 bits per pixel, bytes blue, green, red, alpha in memory.
surface create_rgba_surface(int width, int height);
// A new surface in the GL pixel layout; the source is left unchanged; null when SDL cannot
// convert.
surface convert_to_gl_format(const surface& s);
// The same operation under the name the tile definitions call.
surface convert_surface_to_gl_format(const surface& s);

// The masks of the GL pixel layout on this little-endian platform.
const Uint32 gl_red_mask = 0x000000ff;
const Uint32 gl_green_mask = 0x0000ff00;
const Uint32 gl_blue_mask = 0x00ff0000;
const Uint32 gl_alpha_mask = 0xff000000;

// A new zero-filled software surface in the GL pixel layout.
surface create_gl_surface(int width, int height);

}  // namespace graphics

// Prints "TIMER: label: Nus" on the diagnostics stream when it goes out of scope.
class scoped_timer {
public:
    // The label is a constant text; it is not copied.
    explicit scoped_timer(const char* label);
    ~scoped_timer();
    scoped_timer(const scoped_timer&) = delete;
    scoped_timer& operator=(const scoped_timer&) = delete;

private:
    const char* label_;
    long start_sec_;
    long start_usec_;
};
