#include "graphics/surface_cache.hpp"

#include <SDL_image.h>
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

// The size a file's header claims, for PNG, GIF, BMP and JPEG; false when the header says
// nothing this reads.
bool claimed_size(const unsigned char* h, size_t n, long long& w, long long& ht) {
    auto be32 = [h](size_t i) {
        return (long long)h[i] << 24 | (long long)h[i + 1] << 16 | h[i + 2] << 8 | h[i + 3];
    };
    auto le16 = [h](size_t i) { return (long long)(h[i] | h[i + 1] << 8); };
    auto le32 = [h](size_t i) {
        return (long long)std::int32_t(std::uint32_t(h[i]) | std::uint32_t(h[i + 1]) << 8 |
                                       std::uint32_t(h[i + 2]) << 16 |
                                       std::uint32_t(h[i + 3]) << 24);
    };
    if (n >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
        w = be32(16);
        ht = be32(20);
        return true;
    }
    if (n >= 10 && std::memcmp(h, "GIF8", 4) == 0) {
        w = le16(6);
        ht = le16(8);
        return true;
    }
    if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        const bool core = le32(14) == 12;
        w = core ? le16(18) : std::llabs(le32(18));
        ht = core ? le16(20) : std::llabs(le32(22));
        return true;
    }
    if (n >= 4 && h[0] == 0xff && h[1] == 0xd8) {
        // Segments up to the frame header, whose height and width follow the precision byte.
        for (size_t i = 2; i + 9 <= n && h[i] == 0xff;) {
            const int marker = h[i + 1];
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc) {
                ht = h[i + 5] << 8 | h[i + 6];
                w = h[i + 7] << 8 | h[i + 8];
                return true;
            }
            i += 2 + (h[i + 2] << 8 | h[i + 3]);
        }
    }
    return false;
}

// A small file may claim a huge picture; it is refused before decoding, so that it cannot
// exhaust memory.
bool acceptable_size(SDL_RWops* rw, const std::string& name) {
    std::vector<unsigned char> header(64 * 1024);
    const int n = SDL_RWread(rw, header.data(), 1, int(header.size()));
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    long long w = 0, h = 0;
    if (n <= 0 || !claimed_size(header.data(), size_t(n), w, h)) return true;
    if (w <= max_image_side && h <= max_image_side && w * h <= max_image_pixels) return true;
    diagnostics::out() << "ERROR: IMAGE TOO LARGE (" << w << "x" << h << "; at most "
                       << max_image_side << " pixels a side and " << max_image_pixels
                       << " in all): '" << name << "'\n";
    return false;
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
    SDL_RWops* rw = SDL_RWFromFile(sys::find_file(image_dir + name).c_str(), "rb");
    if (!rw) return surface();
    if (!acceptable_size(rw, name)) {
        SDL_RWclose(rw);
        return surface();
    }
    surface s(IMG_Load_RW(rw, 1));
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
