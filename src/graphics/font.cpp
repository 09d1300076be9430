#include "graphics/font.hpp"

#include <SDL_ttf.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"

namespace font {

namespace {

const char font_file[] = "FreeMono.ttf";
// Where the font is looked for, in order: the working folder, then Debian's fonts-freefont-ttf.
const char* const font_paths[] = {"FreeMono.ttf",
                                  "/usr/share/fonts/truetype/freefont/FreeMono.ttf"};

// The game cannot show its texts without the font: the message, then a status that says so.
[[noreturn]] void stop(const std::string& message) {
    diagnostics::out() << message;
    std::exit(1);
}

// The fonts opened at each size; closed when the library shuts down, since their handles die
// with it and a later manager must open them again. Never destroyed: a manager that lives to the
// end of the process shuts down after the static objects made since it started.
std::map<int, TTF_Font*>& open_fonts() {
    static std::map<int, TTF_Font*>& fonts = *new std::map<int, TTF_Font*>;
    return fonts;
}

TTF_Font* get_font(int size) {
    std::map<int, TTF_Font*>& fonts = open_fonts();
    const auto it = fonts.find(size);
    if (it != fonts.end()) return it->second;
    TTF_Font* font = nullptr;
    // Before TTF_Init the library refuses every font, and loses the file it opened for it.
    for (const char* path : font_paths) {
        if (!TTF_WasInit()) break;
        font = TTF_OpenFont(path, size);
        if (font) break;
    }
    if (!font) stop(std::string("Failed to open font: ") + font_file + "\n");
    fonts[size] = font;
    return font;
}

struct cache_entry {
    bool written = false;
    std::string text;
    SDL_Color color = {0, 0, 0, 0};
    int size = 0;
    graphics::texture result;
};

const int cache_size = 4;

cache_entry* result_cache() {
    static cache_entry entries[cache_size];
    return entries;
}

// The entry written last; the first result goes into entry 1.
int last_written = 0;

bool same_color(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.unused == b.unused;
}

// Renders every line, stacks them into one surface and makes its texture.
graphics::texture render_lines(TTF_Font* font, const std::string& text, const SDL_Color& color) {
    std::vector<graphics::surface> lines;
    int width = 0, height = 0;
    for (const std::string& line : util::split(text, '\n')) {
        graphics::surface s(TTF_RenderUTF8_Blended(font, line.c_str(), color));
        if (s.null()) {
            const std::string report = "FAILED TO RENDER STRING: '" + line + "'";
            diagnostics::out() << report << "\n";
            throw error(report);
        }
        width = std::max(width, s->w);
        height += s->h;
        lines.push_back(s);
    }
    if (lines.empty()) return graphics::texture();
    const SDL_PixelFormat* f = lines.front()->format;
    graphics::surface all(SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel,
                                               f->Rmask, f->Gmask, f->Bmask, f->Amask));
    int y = 0;
    for (const graphics::surface& line : lines) {
        // Copies the line's pixels, alpha included, instead of blending them onto nothing.
        SDL_SetAlpha(line.get(), 0, SDL_ALPHA_OPAQUE);
        SDL_Rect to = {0, Sint16(y), 0, 0};
        SDL_BlitSurface(line.get(), nullptr, all.get(), &to);
        y += line->h;
    }
    return graphics::texture::get(all);
}

// Measures once per size; 0 counts as not measured yet.
int measure(std::map<int, int>& cache, int size, const char* text, bool width) {
    int& value = cache[size];
    if (value != 0) return value;
    static const SDL_Color nothing = {0, 0, 0, 0};
    const graphics::texture t = render_text(text, nothing, size);
    value = width ? t.width() / 12 : t.height();
    return value;
}

}  // namespace

manager::manager() {
    if (TTF_Init() == -1) stop("Could not initialize ttf\n");
    diagnostics::out() << "initialized ttf\n";
}

manager::~manager() {
    for (const auto& f : open_fonts())
        TTF_CloseFont(f.second);
    open_fonts().clear();
    TTF_Quit();
}

graphics::texture render_text(const std::string& text, const SDL_Color& color, int size) {
    cache_entry* cache = result_cache();
    for (int n = 0; n != cache_size; ++n) {
        const cache_entry& e = cache[n];
        if (e.written && e.size == size && same_color(e.color, color) && e.text == text) {
            return e.result;
        }
    }

    TTF_Font* font = get_font(size);
    graphics::texture result;
    if (text.find('\n') == std::string::npos) {
        graphics::surface s(TTF_RenderUTF8_Blended(font, text.c_str(), color));
        if (!s.null()) result = graphics::texture::get(s);
    } else {
        result = render_lines(font, text, color);
    }

    last_written = (last_written + 1) % cache_size;
    cache_entry& e = cache[last_written];
    e.written = true;
    e.text = text;
    e.color = color;
    e.size = size;
    e.result = result;
    return result;
}

int char_height(int size) {
    static std::map<int, int> heights;
    return measure(heights, size, "A", false);
}

int char_width(int size) {
    static std::map<int, int> widths;
    return measure(widths, size, "ABCDEFABCDEF", true);
}

}  // namespace font
