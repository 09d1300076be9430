#include "graphics/texture.hpp"

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "foundation/threading.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/surface_formula.hpp"
#include "graphics/surface_palette.hpp"
#include "graphics/surface_scaling.hpp"

namespace graphics {

namespace {

const int name_batch_size = 128;

std::atomic<bool> graphics_initialized(false);
std::atomic<Uint32> main_thread(0);
// Copied from the power-of-two decision at every build.
std::atomic<bool> npot_in_use(true);
bool pot_decided = false;
bool pot_only = false;
// Those of the texture made current last; main thread only.
float current_ratio_w = -1.0f;
float current_ratio_h = -1.0f;
// The name GL has bound, as far as this file knows. Building a texture (on any thread) resets it.
std::atomic<GLuint> last_bound(0);

bool on_main_thread() {
    return SDL_ThreadID() == main_thread.load();
}

// GL names are taken on loader threads too; batches are made on the main thread only. The most
// recently freed name is reused first.
struct name_pool {
    threading::mutex mutex;
    std::vector<GLuint> free;
    GLuint batch[name_batch_size];
    int next = name_batch_size;
};

// Left alive at exit: textures in caches are destroyed after every other static, and their IDs
// still reach the pool and the registry.
name_pool& pool() {
    static name_pool* p = new name_pool;
    return *p;
}

std::string gl_string(GLenum which) {
    const GLubyte* s = glGetString(which);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Taken once per process, on the main thread, which owns the GL context the strings come from.
void decide_power_of_two() {
    if (pot_decided) return;
    pot_decided = true;
    const std::string vendor = gl_string(GL_VENDOR);
    const std::string version = gl_string(GL_VERSION);
    const std::string extensions = gl_string(GL_EXTENSIONS);
    auto has = [](const std::string& s, const char* part) {
        return s.find(part) != std::string::npos;
    };
    bool report = true;
    if (preferences::force_no_npot_textures()) {
        pot_only = true;
        report = false;
    } else if (!has(extensions, "GL_ARB_texture_non_power_of_two") &&
               (version.empty() || version[0] <= '1')) {
        pot_only = true;
    } else if (has(vendor, "NVIDIA Corporation")) {
        pot_only =
            !(has(extensions, "NV_fragment_program2") && has(extensions, "NV_vertex_program3"));
    } else if (has(vendor, "ATI Technologies")) {
        pot_only = true;
    } else if (has(vendor, "Apple Computer") || has(vendor, "Imagination Technologies")) {
        pot_only = !has(extensions, "GL_ARB_texture_non_power_of_two");
    } else {
        pot_only = false;
    }
    if (pot_only && report) diagnostics::out() << "Using only pot textures\n";
}

}  // namespace

// The GL side of a texture, shared by all its copies.
struct texture::ID {
    // -1 while none is assigned; written under the pool's mutex.
    std::atomic<int> name{-1};
    // Waiting for upload, kept after it, or read back before a video-mode change.
    surface s;
    int uploaded_w = 0;
    int uploaded_h = 0;
    // Uploaded under a manager that has ended, with its pixels dropped: its picture went with
    // that manager's names, and it is drawn no more.
    std::atomic<bool> lost{false};

    ID();
    ~ID();
    ID(const ID&) = delete;
    ID& operator=(const ID&) = delete;

    void release();
    void upload();
};

namespace {

// Every live ID, for the video-mode change. IDs come and go on loader threads too.
struct id_registry {
    threading::mutex mutex;
    std::set<texture::ID*> ids;
};

id_registry& registry() {
    static id_registry* r = new id_registry;
    return *r;
}

// Uploads that loader threads queued, performed by the main thread.
struct upload_queue {
    threading::mutex mutex;
    std::vector<std::shared_ptr<texture::ID>> ids;
};

upload_queue& queue() {
    static upload_queue* q = new upload_queue;
    return *q;
}

// The three caches by name, by (name, palette) and by (name, formula); each held only around a
// map access, never while an image loads or a texture builds.
template <typename Key>
struct texture_cache {
    threading::mutex mutex;
    std::map<Key, texture> textures;

    texture find(const Key& key) {
        threading::lock l(mutex);
        auto it = textures.find(key);
        return it == textures.end() ? texture() : it->second;
    }
    void store(const Key& key, const texture& t) {
        threading::lock l(mutex);
        textures[key] = t;
    }
    void clear() {
        std::map<Key, texture> old;
        threading::lock l(mutex);
        old.swap(textures);
    }
};

texture_cache<std::string>& name_cache() {
    static texture_cache<std::string>* c = new texture_cache<std::string>;
    return *c;
}

texture_cache<std::pair<std::string, int>>& palette_cache() {
    static texture_cache<std::pair<std::string, int>>* c =
        new texture_cache<std::pair<std::string, int>>;
    return *c;
}

texture_cache<std::pair<std::string, std::string>>& formula_cache() {
    static texture_cache<std::pair<std::string, std::string>>* c =
        new texture_cache<std::pair<std::string, std::string>>;
    return *c;
}

// round(v / 17) for every byte value: the 4-bit channel that shows it best.
struct nibble_table {
    std::uint8_t values[256];
    nibble_table() {
        for (int v = 0; v < 256; ++v)
            values[v] = std::uint8_t((v + 8) / 17);
    }
};

const nibble_table& nibbles() {
    static const nibble_table table;
    return table;
}

// The texture cached under the key, or one built from the image recoloured by transform and
// stored. A failed load stores the empty texture, so the next look-up tries again.
template <typename Key, typename Transform>
texture cached_or_built(texture_cache<Key>& cache, const Key& key, const std::string& name,
                        Transform transform) {
    texture t = cache.find(key);
    if (t.valid()) return t;
    const surface s = surface_cache::get_no_cache(name);
    t = s.null() ? texture() : texture(texture::key(1, transform(s)));
    cache.store(key, t);
    return t;
}

}  // namespace

texture::ID::ID() {
    threading::lock l(registry().mutex);
    registry().ids.insert(this);
}

texture::ID::~ID() {
    release();
    threading::lock l(registry().mutex);
    registry().ids.erase(this);
}

void texture::ID::release() {
    const int n = name.exchange(-1);
    if (graphics_initialized && n != -1) {
        threading::lock l(pool().mutex);
        pool().free.push_back(GLuint(n));
    }
    s = surface();
}

void texture::ID::upload() {
    const GLuint n = GLuint(name.load());
    glBindTexture(GL_TEXTURE_2D, n);
    // The record must say what GL has bound, or the next bind of the texture recorded before
    // would be skipped and draw this one.
    last_bound = n;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (preferences::use_16bpp_textures()) {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(s->pixels);
        const std::uint8_t* table = nibbles().values;
        std::vector<std::uint16_t> values(size_t(s->w) * s->h);
        for (size_t i = 0; i < values.size(); ++i, bytes += 4) {
            values[i] = std::uint16_t(table[bytes[0]] << 12 | table[bytes[1]] << 8 |
                                      table[bytes[2]] << 4 | table[bytes[3]]);
        }
        // Rows of an odd width are not 4-byte aligned.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                     values.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     s->pixels);
    }
    if (!level_compilation_mode) {
        uploaded_w = s->w;
        uploaded_h = s->h;
        s = surface();
    }
}

texture::manager::manager() {
    FATAL_CHECK(!graphics_initialized, "!graphics_initialized");
    current_ratio_w = current_ratio_h = 1.0f;
    graphics_initialized = true;
    main_thread = SDL_ThreadID();
    // Here rather than at the first build: a loader thread may build first, and it has no GL
    // context to read the driver's strings from.
    decide_power_of_two();
}

// The names this manager's time handed out end with it: the window and its GL context go after
// it, and a later manager's context would hand the same names out again for other pictures.
texture::manager::~manager() {
    name_cache().clear();
    palette_cache().clear();
    formula_cache().clear();
    {
        threading::lock l(queue().mutex);
        queue().ids.clear();
    }
    {
        threading::lock l(pool().mutex);
        pool().free.clear();
        pool().next = name_batch_size;
        threading::lock r(registry().mutex);
        // Those that kept their pixels are uploaded again under new names.
        for (ID* id : registry().ids) {
            id->name = -1;
            if (id->s.null()) id->lost = true;
        }
    }
    last_bound = 0;
    graphics_initialized = false;
}

bool texture::valid() const {
    return id_ && !id_->lost;
}

bool texture::manager::active() {
    return graphics_initialized;
}

texture::texture() : width_(0), height_(0), ratio_w_(1.0f), ratio_h_(1.0f) {}

texture::texture(const key& k) : width_(0), height_(0), ratio_w_(1.0f), ratio_h_(1.0f) {
    initialize(k);
}

void texture::initialize(const key& k) {
    FATAL_CHECK(graphics_initialized, "graphics_initialized");
    if (k.empty()) return;
    for (const surface& s : k) {
        if (s.null()) return;
    }
    if (on_main_thread()) decide_power_of_two();
    npot_in_use = !pot_only;

    const int width = k.front()->w;
    const int height = k.front()->h;
    const int gl_w = pot_only ? next_power_of_two(width) : width;
    const int gl_h = pot_only ? next_power_of_two(height) : height;
    const surface composed = create_gl_surface(gl_w, gl_h);
    // SDL refuses surfaces 16384 or more pixels wide, which padding to powers of two reaches from
    // 8193 on: such an image makes no texture.
    if (composed.null()) {
        diagnostics::out() << "ERROR: AN IMAGE OF " << width << "x" << height
                           << " PIXELS NEEDS A TEXTURE SURFACE OF " << gl_w << "x" << gl_h
                           << ", WHICH SDL REFUSES (" << SDL_GetError()
                           << "); IT MAKES NO TEXTURE\n";
        return;
    }
    width_ = width;
    height_ = height;
    alpha_map_ = std::make_shared<std::vector<bool>>(size_t(width_) * height_, false);
    if (pot_only) {
        ratio_w_ = float(width_) / float(gl_w);
        ratio_h_ = float(height_) / float(gl_h);
    }

    const SDL_PixelFormat* f = k.front()->format;
    if (k.size() == 1 && f->BytesPerPixel == 3 && f->Rmask == 0xff && f->Gmask == 0xff00 &&
        f->Bmask == 0xff0000 && f->Amask == 0) {
        const surface& src = k.front();
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* in = static_cast<const std::uint8_t*>(src->pixels) + y * src->pitch;
            std::uint8_t* out = static_cast<std::uint8_t*>(composed->pixels) + y * composed->pitch;
            for (int x = 0; x < width_; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    } else {
        for (size_t i = 0; i < k.size(); ++i) {
            SDL_SetAlpha(k[i].get(), i == 0 ? 0 : SDL_SRCALPHA, 255);
            SDL_BlitSurface(k[i].get(), nullptr, composed.get(), nullptr);
        }
    }
    set_alpha_for_transparent_colors(composed);

    std::vector<bool>& alpha = *alpha_map_;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row =
            static_cast<const std::uint8_t*>(composed->pixels) + y * composed->pitch;
        for (int x = 0; x < width_; ++x) {
            if (row[4 * x + 3] == 0) alpha[size_t(y) * width_ + x] = true;
        }
    }

    id_ = std::make_shared<ID>();
    id_->s = composed;
    last_bound = 0;
}

texture texture::get(const std::string& name) {
    // Checked after every look-up, the one that builds included, so that each ends the same way.
    texture t = cached_or_built(name_cache(), name, name, [](const surface& s) { return s; });
    FATAL_CHECK(t.width() % 2 == 0, "\nIMAGE WIDTH IS NOT AN EVEN NUMBER OF PIXELS:" << name);
    return t;
}

texture texture::get(const std::string& name, int palette) {
    return cached_or_built(palette_cache(), std::make_pair(name, palette), name,
                           [palette](const surface& s) { return map_palette(s, palette); });
}

texture texture::get(const std::string& name, const std::string& formula) {
    if (formula.empty()) return get(name);
    return cached_or_built(
        formula_cache(), std::make_pair(name, formula), name,
        [&formula](const surface& s) { return apply_surface_formula(s, formula); });
}

texture texture::get(const surface& s) {
    return texture(key(1, s));
}

GLuint texture::get_id() const {
    if (!id_) return 0;
    ID& id = *id_;
    const int existing = id.name.load();
    if (existing != -1) return GLuint(existing);
    if (id.lost) return 0;
    {
        name_pool& p = pool();
        threading::lock l(p.mutex);
        if (id.name.load() != -1) return GLuint(id.name.load());
        GLuint n;
        if (!p.free.empty()) {
            n = p.free.back();
            p.free.pop_back();
        } else {
            if (p.next == name_batch_size) {
                if (!on_main_thread()) {
                    const char* report = "CANNOT ALLOCATE TEXTURE ID's in WORKER THREAD";
                    diagnostics::out() << report << "\n";
                    throw worker_thread_error(report);
                }
                glGenTextures(name_batch_size, p.batch);
                p.next = 0;
            }
            n = p.batch[p.next++];
        }
        id.name = int(n);
    }
    if (preferences::use_pretty_scaling() && !id.s.null()) id.s = scale_surface(id.s);
    if (on_main_thread()) {
        if (!id.s.null()) id.upload();
    } else {
        threading::lock l(queue().mutex);
        queue().ids.push_back(id_);
    }
    return GLuint(id.name.load());
}

void texture::set_as_current_texture() const {
    current_ratio_w = ratio_w_;
    current_ratio_h = ratio_h_;
    set_current_texture(get_id());
}

void texture::set_current_texture(GLuint id) {
    if (id == 0 || id == last_bound) return;
    glBindTexture(GL_TEXTURE_2D, id);
    last_bound = id;
}

float texture::translate_coord_x(float x) const {
    return npot_in_use ? x : x * ratio_w_;
}

float texture::translate_coord_y(float y) const {
    return npot_in_use ? y : y * ratio_h_;
}

float texture::get_coord_x(float x) {
    return npot_in_use ? x : x * current_ratio_w;
}

float texture::get_coord_y(float y) {
    return npot_in_use ? y : y * current_ratio_h;
}

bool texture::is_alpha(int x, int y) const {
    if (!alpha_map_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (*alpha_map_)[size_t(y) * width_ + x];
}

const unsigned char* texture::color_at(int x, int y) const {
    if (!id_ || id_->s.null()) return nullptr;
    const surface& s = id_->s;
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return nullptr;
    return static_cast<const unsigned char*>(s->pixels) +
           (size_t(x) + size_t(y) * s->w) * s->format->BytesPerPixel;
}

void texture::unbuild_all() {
    threading::lock l(registry().mutex);
    for (ID* id : registry().ids) {
        if (id->name == -1 || !id->s.null() || id->uploaded_w < 1 || id->uploaded_h < 1) continue;
        id->s = create_gl_surface(id->uploaded_w, id->uploaded_h);
        const GLuint n = GLuint(id->name.load());
        glBindTexture(GL_TEXTURE_2D, n);
        last_bound = n;
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, id->s->pixels);
    }
}

void texture::rebuild_all() {
    threading::lock l(registry().mutex);
    for (ID* id : registry().ids) {
        if (id->name != -1 && !id->s.null()) id->upload();
    }
}

void texture::build_textures_from_worker_threads() {
    FATAL_CHECK(on_main_thread(),
                "CALLED build_textures_from_worker_threads from thread other than the main one");
    threading::lock l(queue().mutex);
    for (const std::shared_ptr<ID>& id : queue().ids) {
        if (id->name != -1 && !id->s.null()) id->upload();
    }
    queue().ids.clear();
}

void texture::clear_cache() {
    name_cache().clear();
}

void texture::clear_textures() {
    name_cache().clear();
    palette_cache().clear();
    formula_cache().clear();
}

int next_power_of_two(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void set_alpha_for_transparent_colors(const surface& s) {
    std::uint8_t* p = static_cast<std::uint8_t*>(s->pixels);
    std::uint8_t* const end = p + size_t(s->w) * s->h * 4;
    for (; p != end; p += 4) {
        if ((p[0] == 111 && p[1] == 109 && p[2] == 81) ||
            (p[0] == 249 && p[1] == 48 && p[2] == 61)) {
            p[3] = 0;
        }
    }
}

std::uint32_t map_color_to_16bpp(std::uint32_t pixel) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::uint32_t(17 * nibbles().values[(pixel >> shift) & 0xff]) << shift;
    }
    return out;
}

}  // namespace graphics

BENCHMARK(texture_copy_ctor) {
    // Copies need no GL; the registered programs may run before the program entry has set up
    // a window and the texture manager.
    std::unique_ptr<graphics::texture::manager> manager;
    if (!graphics::texture::manager::active()) manager.reset(new graphics::texture::manager);
    const graphics::texture t = graphics::texture::get("characters/velmorin-spritesheet1.png");
    BENCHMARK_LOOP {
        graphics::texture copy(t);
        (void)copy;
    }
}
