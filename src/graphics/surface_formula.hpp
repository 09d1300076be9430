// Pixel formulas: a formula evaluated once per distinct pixel value of an image, whose result
// replaces the pixel; and the loader of GLSL programs from "data/shaders/".
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "graphics/surface.hpp"

namespace graphics {

// The source itself for an empty text; else the processed copy, made once per (source surface,
// text) and cached until exit. The source is never modified.
surface apply_surface_formula(const surface& s, const std::string& formula);

// Processes a surface of 32 bits per pixel with packed rows in place; colour-key pixels
// (111, 109, 81, any alpha) stay as they are. Returns how many times the formula was evaluated:
// once for each distinct pixel value.
int run_formula(const surface& s, const std::string& formula);

// Whether a shader file name from content or formulas stays inside "data/shaders/": neither
// absolute nor with ".." parts. A refused name is reported.
bool acceptable_shader_name(const std::string& file);
// The GL shader object of "data/shaders/" + file, compiled on first use; a compile error stops
// the program. type is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER. 0 for a refused name.
GLuint get_shader(const std::string& file, GLenum type);
// 0 when either list is empty or names a refused file; otherwise the program linked from those
// files, the same one for equal lists, returned unbound. A link error stops the program. Main
// thread only.
GLuint get_shader_program(const std::vector<std::string>& vertex_files,
                          const std::vector<std::string>& fragment_files);

}  // namespace graphics
