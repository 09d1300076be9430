#include "graphics/surface_cache.hpp"

#include <SDL_image.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/threading.hpp"

namespace graphics {

namespace {

const char* const image_dir = "./images/";

// Loader threads and the main thread both look images up; the mutex is held only around a map
// access, never while a file is read.
struct cache_record {
    threading::mutex mutex;
    std::map<std::string, surface> surfaces;
};

cache_record& cache() {
    static cache_record record;
    return record;
}

// Captured once; the function-local static makes two first conversions at once safe.
const SDL_PixelFormat& gl_format() {
    static const SDL_PixelFormat format = [] {
        SDL_Surface* s = SDL_CreateRGBSurface(0, 1, 1, 32, gl_red_mask, gl_green_mask, gl_blue_mask,
                                              gl_alpha_mask);
        SDL_PixelFormat f = *s->format;
        f.palette = nullptr;
        SDL_FreeSurface(s);
        return f;
    }();
    return format;
}

// Formats the game does not read, told by their first bytes, so that the refusal names them.
struct foreign_format {
    const char* name;
    const char* start;
    size_t length;
};
const foreign_format foreign_formats[] = {
    {"GIF", "GIF8", 4},         {"JPEG", "\xff\xd8\xff", 3}, {"BMP", "BM", 2},
    {"TIFF", "II*\0", 4},       {"TIFF", "MM\0*", 4},       {"XPM", "/* XPM */", 9},
    {"PCX", "\x0a", 1},         {"XCF", "gimp xcf", 8},     {"LBM", "FORM", 4},
    {"WEBP", "RIFF", 4},        {"ICO", "\0\0\1\0", 4},    {"CUR", "\0\0\2\0", 4},
    {"PNM", "P1", 2},           {"PNM", "P2", 2},           {"PNM", "P3", 2},
    {"PNM", "P4", 2},           {"PNM", "P5", 2},           {"PNM", "P6", 2},
    {"XV", "P7 332", 6},
};

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Empty when the header opens a PNG stream the decoder may be given: the signature, then an
// image header chunk that is whole and valid, whose size is within the limits. Otherwise why not,
// for the report.
std::string png_header_fault(const unsigned char* h, size_t n) {
    const size_t header_size = 8 + 8 + 13 + 4;
    if (n < 8 || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0) {
        for (const foreign_format& f : foreign_formats) {
            if (n >= f.length && std::memcmp(h, f.start, f.length) == 0)
                return std::string("IS A ") + f.name + " FILE; ONLY PNG IMAGES ARE READ";
        }
        return "IS NO PNG FILE; ONLY PNG IMAGES ARE READ";
    }
    if (n < header_size) return "IS A PNG FILE CUT SHORT IN ITS HEADER";
    if (be32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return "IS A PNG FILE WITHOUT ITS IMAGE HEADER FIRST";
    if (be32(h + 29) != std::uint32_t(crc32(crc32(0, nullptr, 0), h + 12, 17)))
        return "IS A PNG FILE WHOSE IMAGE HEADER IS DAMAGED";
    const long long w = be32(h + 16), ht = be32(h + 20);
    const int depth = h[24], colour = h[25];
    const bool depth_fits =
        (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
        (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
        ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
    if (w == 0 || ht == 0 || !depth_fits || h[26] != 0 || h[27] != 0 || h[28] > 1)
        return "IS A PNG FILE WHOSE IMAGE HEADER IS INVALID";
    if (w > max_image_side || ht > max_image_side || w * ht > max_image_pixels) {
        return "TOO LARGE (" + std::to_string(w) + "x" + std::to_string(ht) + "; at most " +
               std::to_string(max_image_side) + " pixels a side and " +
               std::to_string(max_image_pixels) + " in all)";
    }
    return std::string();
}

// Only PNG is decoded, and only once its header is known good: the other formats' decoders
// hang, crash or pass the size limit on a few bytes of hostile file, and a small file may claim
// a huge picture.
surface load_png(SDL_RWops* rw, const std::string& name) {
    unsigned char header[64];
    const int n = SDL_RWread(rw, header, 1, int(sizeof header));
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    const std::string fault = png_header_fault(header, n > 0 ? size_t(n) : 0);
    if (!fault.empty()) {
        diagnostics::out() << "ERROR: IMAGE " << fault << ": '" << name << "'\n";
        return surface();
    }
    surface s(IMG_LoadPNG_RW(rw));
    if (s.null()) {
        diagnostics::out() << "ERROR: IMAGE COULD NOT BE DECODED (" << IMG_GetError() << "): '"
                           << name << "'\n";
    }
    return s;
}

}  // namespace

bool acceptable_image_name(const std::string& name, const char* kind) {
    if (sys::stays_below(name)) return true;
    diagnostics::out() << "ERROR: " << kind << " NAME LEADS OUTSIDE " << image_dir
                       << " (absolute or with '..'): '" << name << "'\n";
    return false;
}

namespace surface_cache {

surface get(const std::string& name) {
    cache_record& c = cache();
    surface cached;
    {
        threading::lock l(c.mutex);
        auto it = c.surfaces.find(name);
        if (it != c.surfaces.end()) cached = it->second;
    }
    if (!cached.null()) return cached;

    surface loaded = get_no_cache(name);
    threading::lock l(c.mutex);
    c.surfaces[name] = loaded;
    return loaded;
}

surface get_no_cache(const std::string& name) {
    if (!acceptable_image_name(name, "IMAGE")) return surface();
    const std::string path = sys::find_file(image_dir + name);
    // What is no regular file (the folder itself, for an empty name; a FIFO, which would block
    // the read) counts as missing.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return surface();
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return surface();
    surface s = load_png(rw, name);
    SDL_RWclose(rw);
    if (!s.null() && s->w == 0) return surface();
    return s;
}

void invalidate() {
    cache_record& c = cache();
    std::map<std::string, surface> old;
    {
        threading::lock l(c.mutex);
        old.swap(c.surfaces);
    }
}

}  // namespace surface_cache

surface create_rgba_surface(int width, int height) {
    return surface(
        SDL_CreateRGBSurface(0, width, height, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
}

surface create_gl_surface(int width, int height) {
    return surface(SDL_CreateRGBSurface(0, width, height, 32, gl_red_mask, gl_green_mask,
                                        gl_blue_mask, gl_alpha_mask));
}

surface convert_to_gl_format(const surface& s) {
    if (s.null()) return surface();
    SDL_PixelFormat format = gl_format();
    return surface(SDL_ConvertSurface(s.get(), &format, 0));
}

surface convert_surface_to_gl_format(const surface& s) {
    return convert_to_gl_format(s);
}

}  // namespace graphics

scoped_timer::scoped_timer(const char* label) : label_(label) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    start_sec_ = tv.tv_sec;
    start_usec_ = tv.tv_usec;
}

scoped_timer::~scoped_timer() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Seconds modulo 1000 keep both sums within 32 bits.
    const int end = static_cast<int>((tv.tv_sec % 1000) * 1000000 + tv.tv_usec);
    const int start = static_cast<int>((start_sec_ % 1000) * 1000000 + start_usec_);
    diagnostics::out() << "TIMER: " << label_ << ": " << (end - start) << "us\n";
}
