#include "level/level.hpp"

#include "graphics/texture.hpp"

void level::finish_loading() {
    // A level built on a preload thread queued its textures' uploads.
    graphics::texture::build_textures_from_worker_threads();
}

variant level::get_value(const std::string&) const {
    return variant();
}
