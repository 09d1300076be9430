/*
 * Probes a level's standable pixels from a start point: up and down for the nearest ground top,
 * ahead for a drop, and column by column along the ground until it breaks off.
 */
#include "level/ground_search.hpp"

#include <climits>
#include <cstdlib>

#include "level/level.hpp"

int find_ground_level(const level& lvl, int x, int y, int max_search) {
    if (lvl.standable(x, y)) {
        int k = 0;
        while (k < max_search && lvl.standable(x, y - k - 1))
            ++k;
        return k < max_search ? y - k : INT_MIN;
    }
    for (int i = 1; i < max_search; ++i) {
        if (lvl.standable(x, y + i)) return y + i;
        // Scanning upwards meets the underside of ground first, so a pixel counts here just when
        // there is air above it.
        if (lvl.standable(x, y - i) && !lvl.standable(x, y - i - 1)) return y - i;
    }
    return INT_MIN;
}

bool cliff_edge_within(const level& lvl, int x, int y, int dx) {
    if (lvl.standable(x + dx, y)) return false;
    return !lvl.standable(x + dx, y + std::abs(dx) + 5);
}

int distance_to_cliff(const level& lvl, int x, int y, int step) {
    int s = y;
    while (!lvl.standable(x, s)) {
        if (s == y + 2) return 1000;
        ++s;
    }
    while (lvl.standable(x, s - 1))
        --s;

    for (int n = 0;;) {
        if (lvl.standable(x, s) || lvl.standable(x, s - 1)) {
            // Counts the rise within one column: four pixels are climbed, a fifth ends the walk.
            for (int moves = 0; lvl.standable(x, s - 1);) {
                --s;
                if (++moves == 5) return 1000;
            }
        } else if (lvl.standable(x, s + 1)) {
            ++s;
        } else {
            return n;
        }
        if (++n == 1000) return 1000;
        x += step;
    }
}
