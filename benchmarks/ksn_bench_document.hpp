// The generated KSN document of the KSN benchmarks: about 20,000 elements of ten attributes
// (numbers, quoted file names and formulas, rectangles, names), 5 MB of text without templates.
#pragma once

#include <random>
#include <string>

namespace ksn_bench {

inline const char* const names[] = {"id",    "type", "x",          "y",      "zorder",
                                    "image", "rect", "velocity_x", "frames", "on_collide"};

inline std::string value(std::mt19937& rng, int which) {
    std::uniform_int_distribution<int> n(0, 99999);
    switch (which % 5) {
        case 0:
            return std::to_string(n(rng));
        case 1:
            return "\"images/tiles/forest-" + std::to_string(n(rng)) + ".png\"";
        case 2:
            return std::to_string(n(rng) % 64) + "," + std::to_string(n(rng) % 64) + ",32,32";
        case 3:
            return "\"set(velocity_x, " + std::to_string(n(rng) % 500) + ")\"";
        default:
            return "frog_" + std::to_string(n(rng));
    }
}

inline void element(std::string& out, std::mt19937& rng, const std::string& name,
                    const std::string& indent, int children) {
    out += indent + "[" + name + "]\n";
    for (int i = 0; i < 10; ++i)
        out += indent + names[i] + "=" + value(rng, i) + "\n";
    for (int i = 0; i < children; ++i)
        element(out, rng, "item", indent + "\t", 0);
    out += indent + "[/" + name + "]\n";
}

// About 20,000 elements of ten attributes: groups of one element and nine children.
inline const std::string& document() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::string out = "[level]\n";
        for (int i = 0; i < 2000; ++i)
            element(out, rng, "group", "\t", 9);
        out += "[/level]\n";
        return out;
    }();
    return text;
}

}  // namespace ksn_bench
