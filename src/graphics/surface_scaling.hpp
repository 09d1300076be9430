// 2x scalers of pixel art: diagonal edges instead of square blocks when textures are drawn at
// double size. Inputs are 32-bit surfaces with packed rows; pixels are compared and combined as
// whole words, so the output keeps the input's byte layout.
#pragma once

#include "graphics/surface.hpp"

namespace graphics {

// The scaler textures use.
surface scale_surface(const surface& s);
// Two further scalers by other rules, and one whose matching code is generated from
// "./surface_scaling.cfg" by the utility "generate_scaling_code".
surface scale_surface_v1(const surface& s);
surface scale_surface_eagle(const surface& s);
surface scale_surface_patterns(const surface& s);

}  // namespace graphics
