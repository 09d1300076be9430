// Textures: images (by name, through a palette or a pixel formula, or from a surface) ready to be
// drawn with OpenGL. GL names are made lazily, 128 at a time and only on the main thread, and
// recycled; loader threads queue their uploads for the main thread; textures are padded to
// powers of two where the driver needs it and survive a change of the video mode.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/surface.hpp"

namespace graphics {

// Copies share the GL record and the alpha map, so copying allocates nothing.
class texture {
public:
    // One or more surfaces composed into one texture, the first at the bottom.
    typedef std::vector<surface> key;

    // Made by the program entry after the video mode is set, on the main thread; textures can
    // be built only while it exists. Its end forgets the GL names it handed out and empties the
    // caches: a texture still held that kept its pixels is uploaded again under the next
    // manager, any other is no longer valid and draws nothing.
    class manager {
    public:
        manager();
        ~manager();
        manager(const manager&) = delete;
        manager& operator=(const manager&) = delete;

        // Whether one exists now.
        static bool active();
    };

    // A loader thread needed a new batch of GL names; what() is the report printed before.
    struct worker_thread_error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The empty texture: no image, get_id 0.
    texture();
    explicit texture(const key& k);

    // The texture of "./images/" + name, cached by name. Empty when the image cannot be loaded
    // (tried again at the next look-up). An image of odd width stops the program.
    static texture get(const std::string& name);
    // Through a palette id; cached by name and palette.
    static texture get(const std::string& name, int palette);
    // With a pixel formula applied; cached by name and formula. An empty formula is get(name).
    static texture get(const std::string& name, const std::string& formula);
    // Never cached (rendered text).
    static texture get(const surface& s);

    // The GL name, made on first use: uploaded at once on the main thread, queued for
    // build_textures_from_worker_threads on any other (which throws worker_thread_error when it
    // would need a new batch of names). 0 for the empty texture.
    GLuint get_id() const;
    // Binds the texture (unless it is bound already) and makes its ratios current.
    void set_as_current_texture() const;
    // Binds a raw GL name unless it is 0 or bound already.
    static void set_current_texture(GLuint id);

    // False for the empty texture, and for one uploaded under a manager that has ended, whose
    // picture went with that manager's GL names.
    bool valid() const;
    int width() const { return width_; }
    int height() const { return height_; }

    // A coordinate as a fraction of the image, turned into one of the possibly padded GL texture.
    float translate_coord_x(float x) const;
    float translate_coord_y(float y) const;
    // The same with the ratios of the texture made current last.
    static float get_coord_x(float x);
    static float get_coord_y(float y);

    // One entry per image pixel, index x + y * width: true where the pixel is fully transparent.
    // Null for the empty texture.
    const std::vector<bool>* alpha_map() const { return alpha_map_.get(); }
    bool is_alpha(int x, int y) const;

    // The bytes (R, G, B, A) of pixel (x, y) of the surface the texture still holds: before
    // upload, or after it while levels are being compiled. Null otherwise, for the empty
    // texture, and outside the surface.
    const unsigned char* color_at(int x, int y) const;

    // Around a change of the video mode: every uploaded texture is read back, then uploaded
    // again under its old name.
    static void unbuild_all();
    static void rebuild_all();
    // Uploads what loader threads queued. Main thread only.
    static void build_textures_from_worker_threads();
    // Empties the cache by name.
    static void clear_cache();
    // Empties every texture cache (by name, palette and formula), so that later look-ups build
    // afresh under changed settings; textures still held keep their images.
    static void clear_textures();

    // The GL record shared by all copies; known only to the texture's own source.
    struct ID;

private:
    void initialize(const key& k);

    std::shared_ptr<ID> id_;
    int width_;
    int height_;
    float ratio_w_;
    float ratio_h_;
    std::shared_ptr<std::vector<bool>> alpha_map_;
};

// The smallest power of two not below n; 1 for n of 1 or less.
int next_power_of_two(int n);
// Alpha 0 in every pixel of a 32-bit surface whose bytes R, G, B (GL order) are a colour key,
// (111, 109, 81) or (249, 48, 61). Walks width x height packed pixels.
void set_alpha_for_transparent_colors(const surface& s);
// Each 8-bit channel of a packed pixel rounded to the nearest value a 4-bit channel shows
// (0xN becomes 0xNN), as 16-bit textures show colours.
std::uint32_t map_color_to_16bpp(std::uint32_t pixel);

}  // namespace graphics
