#include "graphics/surface_cache.hpp"

#include <SDL_image.h>
#include <sys/time.h>

#include <map>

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
    surface s(IMG_Load(sys::find_file(image_dir + name).c_str()));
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
