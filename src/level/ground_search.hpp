// Searches along the standable ground of a level, for the object properties that ask how far the
// ground or the next cliff is.
#pragma once

class level;

// The y of the top pixel of the ground nearest to (x, y), looking at most max_search - 1 pixels
// up and down (below first at equal distance); INT_MIN when there is none.
int find_ground_level(const level& lvl, int x, int y, int max_search);
// Whether ground ends dx pixels ahead of the feet at (x, y) with a drop of more than |dx| + 5.
bool cliff_edge_within(const level& lvl, int x, int y, int dx);
// The columns walked, step by step, along the ground from (x, y) before a drop of 2 pixels or
// more; 1000 when there is no ground within 2 pixels below, a rise of 5 pixels blocks the walk or
// 1000 columns pass.
int distance_to_cliff(const level& lvl, int x, int y, int step);
