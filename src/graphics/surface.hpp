// The shared handle of an SDL surface. Handles and plain SDL code share one surface through the
// surface's own reference count.
#pragma once

#include <SDL.h>

#include <utility>

namespace graphics {

class surface {
public:
    surface() : surf_(nullptr) {}
    // Takes over the one reference the creator (SDL_CreateRGBSurface, IMG_Load, ...) returned.
    explicit surface(SDL_Surface* surf) : surf_(surf) {}
    surface(const surface& other) : surf_(other.surf_) {
        if (surf_) ++surf_->refcount;
    }
    surface(surface&& other) noexcept : surf_(other.surf_) { other.surf_ = nullptr; }
    ~surface() { release(); }

    surface& operator=(surface other) noexcept {
        std::swap(surf_, other.surf_);
        return *this;
    }

    bool null() const { return surf_ == nullptr; }
    SDL_Surface* get() const { return surf_; }
    SDL_Surface* operator->() const { return surf_; }

    // Handles are equal only when they hold the very same surface.
    bool operator==(const surface& other) const { return surf_ == other.surf_; }
    bool operator!=(const surface& other) const { return surf_ != other.surf_; }
    bool operator<(const surface& other) const { return surf_ < other.surf_; }

private:
    // SDL_FreeSurface only frees the pixels once the count reaches zero.
    void release() {
        if (surf_) SDL_FreeSurface(surf_);
        surf_ = nullptr;
    }

    SDL_Surface* surf_;
};

}  // namespace graphics
