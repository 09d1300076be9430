/*
 * Rewrites image pixels through formulas and builds GL programs from shader files, keeping the
 * results of both in process-wide maps. apply_surface_formula looks for a finished copy first; on
 * a miss it converts the source to the GL layout, lets run_formula change that copy in place and
 * stores it. run_formula compiles the text against a symbol table that knows rgba, then shows it
 * the pixels through one reused pixel_callable. On the GL side, get_shader_program collects
 * compiled objects from get_shader and links them.
 */
#include "graphics/surface_formula.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/threading.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/surface_cache.hpp"

namespace graphics {

namespace {

// The channels of one pixel; a name is read by its first letter alone.
class pixel_callable : public game_logic::formula_callable {
public:
    pixel_callable() : formula_callable(true) {}

    // Must run before each evaluation: one object serves a whole run_formula call, and get_value
    // reads whichever pixel was split last.
    void set(const SDL_PixelFormat* format, std::uint32_t pixel) {
        SDL_GetRGBA(pixel, const_cast<SDL_PixelFormat*>(format), &rgba_[0], &rgba_[1], &rgba_[2],
                    &rgba_[3]);
    }

    variant get_value(const std::string& key) const override {
        // "r" and "red" therefore read the same channel; an empty or unknown name gives a null
        // variant.
        switch (key.empty() ? '\0' : key[0]) {
            case 'r':
                return variant(rgba_[0]);
            case 'g':
                return variant(rgba_[1]);
            case 'b':
                return variant(rgba_[2]);
            case 'a':
                return variant(rgba_[3]);
            default:
                return variant();
        }
    }

private:
    Uint8 rgba_[4] = {0, 0, 0, 0};
};

// rgba(r, g, b, a, ...): the pixel value of those channels in the processed surface's format.
class rgba_function : public game_logic::function_expression {
public:
    rgba_function(const args_list& args, const surface& s)
        : function_expression("rgba", args, 4, -1), surf_(s) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        Uint8 channels[4];
        for (int i = 0; i < 4; ++i) {
            // The cast keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes
            // 255. Arguments after the fourth are not evaluated here.
            channels[i] = static_cast<Uint8>(args()[i]->evaluate(variables).as_int());
        }
        // A word with its top bit set leaves as a negative int, 0xff0000ff as -16776961;
        // run_formula casts it back to the same 32 bits.
        return variant(static_cast<int>(
            SDL_MapRGBA(surf_->format, channels[0], channels[1], channels[2], channels[3])));
    }

    surface surf_;
};

// Gives rgba the surface being processed, so that packed results match its pixel format; other
// names go to the base table.
class surface_formula_symbol_table : public game_logic::function_symbol_table {
public:
    explicit surface_formula_symbol_table(const surface& s) : surf_(s) {}

    game_logic::expression_ptr create_function(
        const std::string& name, const game_logic::function_expression::args_list& args,
        const game_logic::formula_callable_definition* def) const override {
        if (name == "rgba") return game_logic::expression_ptr(new rgba_function(args, surf_));
        return function_symbol_table::create_function(name, args, def);
    }

private:
    surface surf_;
};

// Loader threads process surfaces too; the mutex is held only around a map access. The key holds
// its source surface, so the address cannot be reused while the entry lives.
struct processed_cache {
    threading::mutex mutex;
    std::map<std::pair<surface, std::string>, surface> surfaces;
};

processed_cache& get_processed_cache() {
    static processed_cache cache;
    return cache;
}

// Shaders and programs are made only on the main thread, which owns the GL context; no lock.
std::map<std::pair<std::string, GLenum>, GLuint>& shader_cache() {
    static std::map<std::pair<std::string, GLenum>, GLuint> cache;
    return cache;
}

typedef std::pair<std::vector<std::string>, std::vector<std::string>> program_key;

std::map<program_key, GLuint>& program_cache() {
    static std::map<program_key, GLuint> cache;
    return cache;
}

// Without shader objects (an old driver, or GLEW not initialised) no program can be made.
bool shaders_available() {
    // GLEW keeps these entry points as function pointers, null until they are loaded, so this
    // tests them without calling GL.
    if (glCreateShader && glCreateProgram) return true;
    static bool reported = false;
    if (!reported) diagnostics::out() << "ERROR: THE GL DRIVER OFFERS NO SHADER OBJECTS\n";
    reported = true;
    return false;
}

// The first 16384 bytes of a shader's or a program's info log.
std::string info_log(GLuint object, PFNGLGETSHADERINFOLOGPROC get_log) {
    // The shader and program log getters share one signature, so this serves both. GL sets length
    // without the terminating zero, which keeps it out of the string.
    std::vector<GLchar> log(16384, 0);
    GLsizei length = 0;
    get_log(object, GLsizei(log.size()), &length, log.data());
    return std::string(log.data(), length);
}

}  // namespace

surface apply_surface_formula(const surface& s, const std::string& formula) {
    if (formula.empty()) return s;
    processed_cache& cache = get_processed_cache();
    // Handles compare by surface address, so later changes to the source's pixels do not lead to a
    // new copy: the stored entry still answers.
    const std::pair<surface, std::string> key(s, formula);
    {
        threading::lock l(cache.mutex);
        auto it = cache.surfaces.find(key);
        if (it != cache.surfaces.end() && !it->second.null()) return it->second;
    }
    // The slow work runs without the lock. Two threads that miss together each make a copy; the
    // later store replaces the earlier one, whose caller still holds its own surface.
    surface copy = convert_to_gl_format(s);
    if (copy.null()) return copy;
    run_formula(copy, formula);
    threading::lock l(cache.mutex);
    cache.surfaces[key] = copy;
    return copy;
}

int run_formula(const surface& s, const std::string& formula_text) {
    scoped_timer timer("run_formula");
    surface_formula_symbol_table table(s);
    const game_logic::formula f(ksn::value(formula_text), &table);

    const bool lock = SDL_MUSTLOCK(s.get());
    if (lock) SDL_LockSurface(s.get());
    const SDL_PixelFormat* format = s->format;
    // In the GL layout this is 0x00516d6f. The mask below drops the alpha bits of each pixel
    // compared, so 0xff516d6f matches too.
    const std::uint32_t key = SDL_MapRGBA(s->format, 111, 109, 81, 0);
    const std::uint32_t no_alpha = ~format->Amask;
    std::map<std::uint32_t, std::uint32_t> memo;
    boost::intrusive_ptr<pixel_callable> pixel(new pixel_callable);
    int evaluations = 0;

    std::uint32_t* words = static_cast<std::uint32_t*>(s->pixels);
    // The walk takes the image as one run of w * h words; padding at the end of a row would be
    // read as pixels.
    std::uint32_t* const end = words + s->w * s->h;
    for (; words != end; ++words) {
        if ((*words & no_alpha) == key) continue;
        // On a miss, lower_bound also yields the place where the new key belongs, which the insert
        // below takes as a hint instead of searching again.
        auto it = memo.lower_bound(*words);
        if (it != memo.end() && it->first == *words) {
            *words = it->second;
            continue;
        }
        pixel->set(format, *words);
        const std::uint32_t result = static_cast<std::uint32_t>(f.execute(*pixel).as_int());
        ++evaluations;
        // Has to come before the pixel is overwritten, as *words is still the input value here.
        // For 1000 pixels in two colours, neither the colour key, the formula runs twice.
        memo.insert(it, std::make_pair(*words, result));
        *words = result;
    }
    if (lock) SDL_UnlockSurface(s.get());
    return evaluations;
}

bool acceptable_shader_name(const std::string& file) {
    if (sys::stays_below(file)) return true;
    diagnostics::out() << "ERROR: SHADER NAME LEADS OUTSIDE data/shaders/ (absolute or with '..'): '"
                       << file << "'\n";
    return false;
}

GLuint get_shader(const std::string& file, GLenum type) {
    if (!acceptable_shader_name(file)) return 0;
    // A reference into the map, so assigning shader fills the cache entry. An entry left at 0 is
    // no remembered failure: the next call tries again.
    GLuint& shader = shader_cache()[std::make_pair(file, type)];
    if (shader != 0 || !shaders_available()) return shader;
    shader = glCreateShader(type);
    const std::string source = sys::read_file("data/shaders/" + file);
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        FATAL_ERROR("COMPILE ERROR IN SHADER " << file << ": "
                                               << info_log(shader, glGetShaderInfoLog));
    }
    return shader;
}

GLuint get_shader_program(const std::vector<std::string>& vertex_files,
                          const std::vector<std::string>& fragment_files) {
    if (vertex_files.empty() || fragment_files.empty()) return 0;
    // Order counts: the same files listed in another order link a second program.
    const program_key key(vertex_files, fragment_files);
    auto it = program_cache().find(key);
    if (it != program_cache().end()) return it->second;
    if (!shaders_available()) return 0;

    std::vector<GLuint> shaders;
    for (const std::string& f : vertex_files)
        shaders.push_back(get_shader(f, GL_VERTEX_SHADER));
    for (const std::string& f : fragment_files) {
        shaders.push_back(get_shader(f, GL_FRAGMENT_SHADER));
    }
    // Checked after both loops, so every refused name has been reported, and before
    // glCreateProgram, so that no unused program object is left behind.
    if (std::find(shaders.begin(), shaders.end(), GLuint(0)) != shaders.end()) return 0;
    const GLuint program = glCreateProgram();
    for (GLuint shader : shaders)
        glAttachShader(program, shader);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status) {
        FATAL_ERROR("LINK ERROR IN SHADER PROGRAM: " << info_log(program, glGetProgramInfoLog));
    }
    program_cache()[key] = program;
    // Reached only after a fresh link, where it clears whatever program was bound; a cache hit
    // returns earlier and leaves the binding alone.
    glUseProgram(0);
    return program;
}

}  // namespace graphics

namespace {

const char* const benchmark_image = "characters/velmorin-spritesheet1.png";

graphics::surface benchmark_sheet() {
    const graphics::surface s = graphics::surface_cache::get(benchmark_image);
    FATAL_CHECK(!s.null(), "surface is null: " << benchmark_image);
    // The conversion makes a new surface, so the benchmark's rewriting in place does not touch the
    // shared cached sheet.
    return graphics::convert_to_gl_format(s);
}

}  // namespace

BENCHMARK(surface_formula) {
    const graphics::surface s = benchmark_sheet();
    // Each pass works on the result of the one before: channels (1, 2, 3) become (3, 1, 2), then
    // (2, 3, 1).
    BENCHMARK_LOOP {
        graphics::run_formula(s, "rgba(b,r,g,a)");
    }
}

BENCHMARK(pixel_table) {
    const std::uint32_t colours[6] = {0xff0000ff, 0xff00ff00, 0xffff0000,
                                      0xff00ffff, 0xffffff00, 0xffff00ff};
    std::vector<std::uint32_t> pixels(1000000);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = colours[i % 6];
    std::map<std::uint32_t, std::uint32_t> table;
    for (int i = 0; i < 6; ++i)
        table[colours[i]] = colours[(i + 1) % 6];
    // The table maps the six colours in a ring, so each lookup finds its key and the table never
    // grows, however many passes run.
    BENCHMARK_LOOP {
        for (std::uint32_t& p : pixels)
            p = table[p];
    }
}
