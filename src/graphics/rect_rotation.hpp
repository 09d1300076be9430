// Turning points and quads about a centre, for rotated blits.
#pragma once

#include <GL/glew.h>

#include "foundation/geometry.hpp"

// The angle in radians; each product is truncated toward zero.
point rotate_point(int x, int y, float angle);
point rotate_point(int x, int y, int cx, int cy, float angle);

// Turns the four (x, y) pairs of vertices in place about (cx, cy) by a whole number of degrees.
void rotate_rect(GLshort cx, GLshort cy, GLshort angle, GLshort* vertices);

// The corners of r turned about its centre by an angle in radians, around the rectangle from the
// top left: four (x, y) pairs.
void rotate_rect(const rect& r, float angle, GLshort* points);
