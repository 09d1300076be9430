/*
 * Gathers a player's controls and keeps the list of what the player destroyed. Each cycle the
 * pressed controls are collected in a local array and then pushed into the object the record
 * points back to. Destroyed ids are appended as they come and are sorted and freed of repeats only
 * when read or saved. Only that table goes through the character node; a record read from one
 * starts with slot 0 and no level.
 */
#include "objects/player_info.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "objects/entity.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// A tilt this far either way presses the opposite horizontal control.
const int tilt_press = 400;

// A whole decimal number that fits an int, sign allowed.
bool read_whole_number(const std::string& text, int* out) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    // strtoll skips leading blanks by itself, so the first character is checked to refuse a text
    // such as " 7".
    if (*begin != '+' && *begin != '-' && (*begin < '0' || *begin > '9')) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so a stale ERANGE would refuse a good
    // number. Of the refused texts, "12x" fails on the leftover x and "3000000000" on the int
    // range.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (*end != '\0' || end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    *out = int(v);
    return true;
}

void sort_unique(std::vector<int>& ids) {
    // unique drops only neighbouring repeats, hence the sort first: 5, 3, 5 becomes 3, 5, 5 and
    // then 3, 5.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

player_info::player_info(entity& self) : self_(&self) {}

player_info::player_info(entity& self, ksn::const_node_ptr node) : self_(&self) {
    for (auto c = node->begin_child("objects_destroyed"); c != node->end_child("objects_destroyed");
         ++c) {
        const std::string& level_id = c->second->attr("level").str();
        std::vector<int> ids;
        for (const std::string& piece : util::split(c->second->attr("objects").str())) {
            int id = 0;
            if (read_whole_number(piece, &id)) {
                ids.push_back(id);
                continue;
            }
            // A hand-edited save: the other numbers still count.
            diagnostics::out() << "ERROR: THE PLAYER'S OBJECTS DESTROYED IN LEVEL '" << level_id
                               << "' LIST '" << piece << "', WHICH IS NO NUMBER: IT IS SKIPPED\n";
        }
        // A second child for the same level replaces the first one's list.
        objects_destroyed_[level_id] = std::move(ids);
    }
}

player_info::player_info(entity& self, const player_info& other)
    : self_(&self),
      objects_destroyed_(other.objects_destroyed_),
      slot_(other.slot_),
      current_level_(other.current_level_) {}

void player_info::read_controls(int cycle) {
    const objects_hooks& hooks = get_objects_hooks();
    bool states[entity::num_controls] = {};
    if (hooks.get_control_status) hooks.get_control_status(cycle, slot_, states);
    const int tilt = hooks.touch_tilt ? hooks.touch_tilt() : 0;
    // ORDER MATTERS: the indices are those of controls::CONTROL_ITEM.
    enum { left = 2, right = 3 };
    // Tilt adds to the pressed controls, and opposite presses cancel: a tilt of -450 with left
    // held leaves neither down.
    if (tilt <= -tilt_press) states[right] = true;
    if (tilt >= tilt_press) states[left] = true;
    if (states[left] && states[right]) states[left] = states[right] = false;
    for (int i = 0; i != entity::num_controls; ++i)
        self_->set_control(i, states[i]);
}

void player_info::object_destroyed(const std::string& level_id, int id) {
    objects_destroyed_[level_id].push_back(id);
}

const std::vector<int>& player_info::get_objects_destroyed(const std::string& level_id) {
    // A level not seen before gets an empty entry here, which write() then saves too. The
    // reference points into the map, so later additions for the level show through it unsorted.
    std::vector<int>& ids = objects_destroyed_[level_id];
    sort_unique(ids);
    return ids;
}

void player_info::swap_objects_destroyed(player_info& other) {
    objects_destroyed_.swap(other.objects_destroyed_);
}

void player_info::write(const ksn::node_ptr& node) const {
    for (const auto& entry : objects_destroyed_) {
        std::vector<int> ids = entry.second;
        sort_unique(ids);
        const ksn::node_ptr child(new ksn::node("objects_destroyed"));
        child->set_attr("level", ksn::value(entry.first));
        child->set_attr("objects", ksn::value(util::join_ints(ids.data(), int(ids.size()))));
        node->add_child(child);
    }
}
