// A level played from recorded controls: the controls held from a cycle on, the sums a cycle
// leaves, and the comparison of the sums played with those committed beside the case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "runtime/controls.hpp"

namespace recorded_play {

// The controls held from a cycle on, until the next entry's cycle.
struct held_from {
    int cycle;
    unsigned char bits;
};
const unsigned char up = 1 << controls::CONTROL_UP, down = 1 << controls::CONTROL_DOWN,
                    left = 1 << controls::CONTROL_LEFT, right = 1 << controls::CONTROL_RIGHT,
                    attack = 1 << controls::CONTROL_ATTACK, jump = 1 << controls::CONTROL_JUMP;

inline unsigned char controls_of_cycle(const std::vector<held_from>& recorded, int cycle) {
    unsigned char bits = 0;
    for (const held_from& h : recorded) {
        if (h.cycle <= cycle) bits = h.bits;
    }
    return bits;
}

// What a cycle leaves: the level's own checksum, which the peers compare, and a digest of every
// character's position, motion, facing, animation and hitpoints.
struct cycle_sums {
    int level_sum;
    std::uint32_t digest;
    bool operator==(const cycle_sums& o) const {
        return level_sum == o.level_sum && digest == o.digest;
    }
};

inline std::uint32_t digest_of(const level& lvl) {
    std::uint32_t h = 2166136261u;
    const auto add = [&h](long long v) {
        for (int i = 0; i != 8; ++i) {
            h ^= std::uint32_t(v >> (i * 8)) & 0xff;
            h *= 16777619u;
        }
    };
    for (const level_entity_ptr& c : lvl.get_chars()) {
        const custom_object& o = static_cast<const custom_object&>(*c);
        add(o.centi_x());
        add(o.centi_y());
        add(o.velocity_x());
        add(o.velocity_y());
        add(o.face_right());
        add(o.time_in_frame());
        add(o.hitpoints());
        for (char ch : o.current_frame().id())
            add(ch);
    }
    return h;
}

inline cycle_sums sums_of(const level& lvl) {
    return {controls::get_checksum(lvl.cycle()), digest_of(lvl)};
}

// The sums of each cycle under the header's comment lines: cycle, checksum, digest in hex.
inline std::string sums_text(const std::string& header, const std::vector<cycle_sums>& sums) {
    std::ostringstream out;
    out << header;
    for (std::size_t i = 0; i < sums.size(); ++i)
        out << i + 1 << " " << sums[i].level_sum << " " << std::hex << sums[i].digest << std::dec
            << "\n";
    return out.str();
}

// Fails, naming the first line that differs, unless the committed file holds the sums played;
// then the sums played are written beside the frames under the name given.
inline void expect_committed_sums(const std::string& committed, const std::string& header,
                                  const std::vector<cycle_sums>& sums,
                                  const std::string& written_name) {
    std::ifstream in(committed);
    std::stringstream expected;
    expected << in.rdbuf();
    const std::string actual = sums_text(header, sums);
    if (expected.str() == actual) return;
    const std::string written = gl_test_support::frames_dir() + "/" + written_name;
    std::ofstream(written) << actual;
    std::istringstream e(expected.str()), a(actual);
    std::string el, al;
    int line = 1;
    while (std::getline(e, el) && std::getline(a, al) && el == al)
        ++line;
    if (!in) line = 0;
    ADD_FAILURE() << "the sums differ from " << committed << " from line " << line
                  << " (expected '" << el << "', played '" << al << "'); those played are in "
                  << written;
}

}  // namespace recorded_play
