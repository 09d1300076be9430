#include "graphics/surface_palette.hpp"

#include <cstdint>
#include <deque>
#include <map>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/threading.hpp"
#include "graphics/surface_cache.hpp"

namespace graphics {

namespace {

// From-colour word to to-colour word, in the GL byte order.
typedef std::map<std::uint32_t, std::uint32_t> colour_map;

struct palette {
    std::string name;
    colour_map map;
};

// Frames, tiles and levels ask for palettes on loader threads as well as on the main thread;
// every access takes the mutex. A record never changes once added, and a deque keeps it in place,
// so mapping reads it outside the lock.
struct registry {
    threading::mutex mutex;
    std::deque<palette> palettes;
    std::map<std::string, int> ids;
};

registry& get_registry() {
    static registry r;
    return r;
}

const std::uint32_t* pixel_words(const surface& s) {
    return static_cast<const std::uint32_t*>(s->pixels);
}

palette load_palette(const std::string& name) {
    surface image = surface_cache::get_no_cache("palette/" + name + ".png");
    FATAL_CHECK(!image.null(), "COULD NOT LOAD PALETTE IMAGE " << name);
    surface copy = create_gl_surface(image->w, image->h);
    // Copy every pixel, alpha included, instead of blending it.
    SDL_SetAlpha(image.get(), 0, 255);
    SDL_BlitSurface(image.get(), nullptr, copy.get(), nullptr);

    palette p;
    p.name = name;
    const std::uint32_t* words = pixel_words(copy);
    const int n = copy->w * copy->h;
    // The first pair of a from-colour wins: insert leaves an existing entry alone.
    for (int i = 0; i < n - 1; i += 2)
        p.map.insert(std::make_pair(words[i], words[i + 1]));
    return p;
}

// Null when the id names no palette.
const palette* find_palette(int id) {
    if (id < 0) return nullptr;
    registry& r = get_registry();
    threading::lock l(r.mutex);
    if (id >= static_cast<int>(r.palettes.size())) return nullptr;
    return &r.palettes[id];
}

}  // namespace

int get_palette_id(const std::string& name) {
    if (name.empty() || !acceptable_image_name(name, "PALETTE")) return -1;
    registry& r = get_registry();
    threading::lock l(r.mutex);
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    // Palette images are a few pixels; loading under the lock keeps ids in request order.
    const int id = static_cast<int>(r.palettes.size());
    r.palettes.push_back(load_palette(name));
    r.ids[name] = id;
    return id;
}

std::string get_palette_name(int id) {
    const palette* p = find_palette(id);
    return p ? p->name : std::string();
}

surface map_palette(const surface& s, int id) {
    const palette* p = find_palette(id);
    if (!p || p->map.empty() || s.null()) return s;
    surface result = convert_to_gl_format(s);
    if (result.null()) return s;
    diagnostics::out() << "mapping palette " << id << "\n";
    std::uint32_t* words = static_cast<std::uint32_t*>(result->pixels);
    const int n = result->w * result->h;
    for (int i = 0; i < n; ++i) {
        auto it = p->map.find(words[i]);
        if (it != p->map.end()) words[i] = it->second;
    }
    return result;
}

color map_palette(const color& c, int id) {
    const palette* p = find_palette(id);
    if (!p) return c;
    auto it = p->map.find(c.word());
    return it == p->map.end() ? c : color::from_word(it->second);
}

SDL_Color map_palette(const SDL_Color& c, int id) {
    const color mapped = map_palette(color(c.r, c.g, c.b, 255), id);
    SDL_Color result;
    result.r = mapped.r();
    result.g = mapped.g();
    result.b = mapped.b();
    result.unused = 255;
    return result;
}

}  // namespace graphics
