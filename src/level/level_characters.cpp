// The characters of a level: adding, labels, players, groups, queries, relocation and currents.
#include <algorithm>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/water.hpp"

namespace {

// Keeps the level's views of its characters in step as they are added, removed or regrouped: the
// main list chars_, the player slots, the group lists, the label map and a cache of solid
// characters. load_character fills these from level nodes, while add_character and add_player take
// characters that already exist. Queries by place scan chars_ or active_chars_, and queries by
// label use the map. An empty solid_chars_ means the cache is not built, so clearing it makes
// get_solid_chars collect it again from chars_.
void erase_entity(std::vector<level_entity_ptr>& v, const level_entity_ptr& c) {
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

}  // namespace

// The map entry is found by the label's text, so this must run while the character still carries
// the label it was registered under.
void level::drop_label(const level_entity_ptr& c) {
    if (!c->label().empty()) chars_by_label_.erase(c->label());
}

void level::add_character(const level_entity_ptr& c) {
    // A character with only a platform area waits for the next rebuild of the cache.
    if (!solid_chars_.empty() && c->solid()) solid_chars_.push_back(c);
    // Labels are unique keys: a later character with the same label replaces the earlier one in
    // the map.
    if (!c->label().empty()) chars_by_label_[c->label()] = c;
    if (c->is_human()) {
        // add_player puts the character into chars_ itself, so pushing it here as well would list
        // it twice.
        add_player(c);
    } else {
        chars_.push_back(c);
    }
    layers_.insert(c->zorder());
}

// Without a builder hook, or when the hook returns null, nothing is added.
void level::load_character(ksn::const_node_ptr node) {
    const level_hooks& hooks = get_level_hooks();
    const level_entity_ptr c = hooks.build_character ? hooks.build_character(node) : nullptr;
    if (!c) return;
    chars_.push_back(c);
    layers_.insert(c->zorder());
    if (!c->is_human()) {
        // The id is the 1-based position in chars_ after the push. Humans take up a number without
        // receiving it: for an object, a human and an object, the objects get ids 1 and 3.
        // add_player looks these ids up among the destroyed objects.
        c->set_id(int(chars_.size()));
    } else {
        const int slot = hooks.multiplayer_slot ? hooks.multiplayer_slot() : 0;
        // Humans fill the slots in loading order, and the one whose turn matches the local slot
        // becomes player_. With slot 1 that is the second human loaded; without the hook it is the
        // first.
        if (slot == int(players_.size())) {
            player_ = c;
            last_touched_player_ = c;
        }
        players_.push_back(c);
        c->get_player_info()->set_player_slot(int(players_.size()) - 1);
    }
    if (c->group() >= 0) {
        // Groups may arrive in any order: a character of group 4 grows a list of two groups to
        // five, leaving 2 and 3 empty for now.
        if (int(groups_.size()) < c->group() + 1) groups_.resize(c->group() + 1);
        groups_[c->group()].push_back(c);
    }
    if (!c->label().empty()) chars_by_label_[c->label()] = c;
    solid_chars_.clear();
}

// Makes the character the current player in slot 0, then filters chars_ for that player's history
// and the current difficulty.
void level::add_player(const level_entity_ptr& p) {
    FATAL_CHECK(p && p->get_player_info(), "player_");
    // The outgoing player leaves chars_ before player_ is overwritten, while it can still be
    // found.
    if (player_) erase_entity(chars_, player_);
    player_ = p;
    last_touched_player_ = p;
    p->get_player_info()->set_player_slot(0);
    if (players_.empty()) {
        players_.push_back(p);
    } else {
        players_[0] = p;
    }
    FATAL_CHECK(player_, "player_");
    chars_.push_back(p);

    // Objects the player destroyed for good stay away, as do those not meant for its difficulty.
    const std::vector<int> destroyed = p->get_player_info()->get_objects_destroyed(id_);
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        level_entity_ptr& c = chars_[i];
        // The binary search needs the destroyed ids in ascending order. Characters that respawn
        // stay whatever the list says.
        if (c->respawn() || !std::binary_search(destroyed.begin(), destroyed.end(), c->get_id()))
            continue;
        diagnostics::out() << "removing character: " << i << ": " << c->get_id() << "\n";
        drop_label(c);
        // Entries are only nulled here, so positions stay valid during both passes; one sweep at
        // the end removes them together.
        c.reset();
    }
    const int difficulty = current_difficulty();
    for (level_entity_ptr& c : chars_) {
        if (c && !c->appears_at_difficulty(difficulty)) c.reset();
    }
    erase_entity(chars_, level_entity_ptr());
}

// Appends a player without changing player_. The slot is taken before the push, so it equals the
// player's index in players_.
void level::add_multi_player(const level_entity_ptr& p) {
    FATAL_CHECK(p && p->get_player_info(), "a further player must be a player character");
    last_touched_player_ = p;
    p->get_player_info()->set_player_slot(int(players_.size()));
    players_.push_back(p);
    chars_.push_back(p);
    if (!p->label().empty()) chars_by_label_[p->label()] = p;
    layers_.insert(p->zorder());
}

void level::set_multiplayer_slot(int slot) {
    FATAL_CHECK_INDEX(slot, players_);
    player_ = players_[slot];
    last_touched_player_ = players_[slot];
    const level_hooks& hooks = get_level_hooks();
    if (hooks.controls_new_level) {
        hooks.controls_new_level(cycle_, players_.empty() ? 1 : int(players_.size()), slot);
    }
}

void level::remove_character(const level_entity_ptr& c) {
    drop_label(c);
    erase_entity(chars_, c);
}

void level::remove_multi_player(const level_entity_ptr& p) {
    const auto found = std::find(players_.begin(), players_.end(), p);
    // The current player can't be removed this way, and a character that is not in players_ is
    // ignored.
    if (p == player_ || found == players_.end()) return;
    players_.erase(found);
    // Slots must match indices in players_, so those behind the gap move down: after slot 1 of
    // three leaves, slot 2 becomes 1.
    for (std::size_t i = 0; i < players_.size(); ++i)
        players_[i]->get_player_info()->set_player_slot(int(i));
    if (last_touched_player_ == p) last_touched_player_ = player_;
}

// Goes further than remove_character: the character also leaves its group list, and the solid
// cache is dropped.
void level::erase_char(const level_entity_ptr& c) {
    drop_label(c);
    erase_entity(chars_, c);
    if (c->group() >= 0) {
        FATAL_CHECK(std::size_t(c->group()) < groups_.size(), "c->group() < groups_.size()");
        erase_entity(groups_[c->group()], c);
    }
    solid_chars_.clear();
}

int level::add_group() {
    groups_.emplace_back();
    return int(groups_.size()) - 1;
}

void level::set_character_group(const level_entity_ptr& c, int group_num) {
    FATAL_CHECK(group_num >= 0 && std::size_t(group_num) < groups_.size(),
                "group_num < groups_.size()");
    // The old group must be left first, because leave_group finds the old list through the
    // character's group number and then sets that to -1.
    leave_group(c);
    c->set_group(group_num);
    groups_[group_num].push_back(c);
}

void level::leave_group(const level_entity_ptr& c) {
    if (c->group() >= 0) {
        FATAL_CHECK(std::size_t(c->group()) < groups_.size(), "c->group() < groups_.size()");
        erase_entity(groups_[c->group()], c);
    }
    c->set_group(-1);
}

// Counts active characters carrying this group number, not the length of the stored group list.
int level::group_size(int group) const {
    return int(std::count_if(active_chars_.begin(), active_chars_.end(),
                             [group](const level_entity_ptr& c) { return c->group() == group; }));
}

level_entity_ptr level::get_entity_by_label(const std::string& label) const {
    const auto it = chars_by_label_.find(label);
    return it == chars_by_label_.end() ? level_entity_ptr() : it->second;
}

void level::get_labels(std::vector<std::string>& out) const {
    for (const auto& entry : chars_by_label_)
        out.push_back(entry.first);
}

// Built on first use. While no character is solid or a platform the result stays empty, so each
// call scans again.
const std::vector<level_entity_ptr>& level::get_solid_chars() const {
    if (solid_chars_.empty()) {
        for (const level_entity_ptr& c : chars_) {
            if (c->solid() || c->platform()) solid_chars_.push_back(c);
        }
    }
    return solid_chars_;
}

std::vector<level_entity_ptr> level::get_characters_at_point(int x, int y) const {
    std::vector<level_entity_ptr> out;
    for (const level_entity_ptr& c : chars_) {
        // The test answers true where the frame is transparent.
        if (!c->point_collides_pixel(x, y)) out.push_back(c);
    }
    return out;
}

// Repeated picks at one point step through the stack: with A, B and C there, a last selection of B
// gives C, and C wraps round to A.
level_entity_ptr level::get_next_character_at_point(int x, int y) const {
    const std::vector<level_entity_ptr> at = get_characters_at_point(x, y);
    if (at.empty()) return level_entity_ptr();
    if (!editor_selection_.empty()) {
        const auto it = std::find(at.begin(), at.end(), editor_selection_.back());
        if (it != at.end() && it + 1 != at.end()) return *(it + 1);
    }
    return at.front();
}

// Tests only each character's position, not its body, so one that merely overlaps the rectangle is
// left out.
std::vector<level_entity_ptr> level::get_characters_in_rect(const rect& r) const {
    std::vector<level_entity_ptr> out;
    for (const level_entity_ptr& c : chars_) {
        if (point_in_rect(point(c->x(), c->y()), r)) out.push_back(c);
    }
    return out;
}

void level::editor_select_object(const level_entity_ptr& c) {
    if (c) editor_selection_.push_back(c);
}

level_entity_ptr level::get_boardable_vehicle_at(int x, int y) const {
    for (const level_entity_ptr& c : active_chars_) {
        if (c->boardable_vehicle() && c->point_collides(x, y)) return c;
    }
    return level_entity_ptr();
}

bool level::can_interact(const rect& r) const {
    for (const portal& p : portals_) {
        if (!p.automatic && rects_intersect(r, p.area)) return true;
    }
    for (const level_entity_ptr& c : active_chars_) {
        if (!c->can_interact_with()) continue;
        const rect body = c->body_rect();
        if (!rects_intersect(r, body)) continue;
        // The overlap must span half of the narrower width: for widths 32 and 20 that is 10.
        // Vertically, intersecting is enough.
        if (intersection_rect(r, body).w() >= std::min(r.w(), body.w()) / 2) return true;
    }
    return false;
}

bool level::relocate_object(const level_entity_ptr& e, int x, int y) {
    const int old_x = e->x(), old_y = e->y();
    const int dx = x - old_x, dy = y - old_y;
    e->set_centi_x(x * 100);
    e->set_centi_y(y * 100);
    // The solid rectangle is recalculated after each position change, so that the placement hook
    // judges the new place and a refusal restores the old one.
    e->calculate_solid_rect();
    const level_hooks& hooks = get_level_hooks();
    if (hooks.place_entity && !hooks.place_entity(*this, *e)) {
        e->set_centi_x(old_x * 100);
        e->set_centi_y(old_y * 100);
        e->calculate_solid_rect();
        return false;
    }
    const std::vector<level_entity::editor_variable>* vars = e->editor_variables();
    if (!vars) return true;
    for (const level_entity::editor_variable& var : *vars) {
        // Variables holding coordinates move with the object: going from x 100 to 132 turns an X
        // variable of 200 into 232. Other types are skipped.
        const int delta = var.type == level_entity::EDITOR_VARIABLE_X   ? dx
                          : var.type == level_entity::EDITOR_VARIABLE_Y ? dy
                                                                        : 0;
        if (var.type != level_entity::EDITOR_VARIABLE_X &&
            var.type != level_entity::EDITOR_VARIABLE_Y) {
            continue;
        }
        const variant value = e->query_value(var.name);
        if (!value.is_int()) continue;
        e->handle_event("editor_changing_variable");
        e->set_value(var.name, variant(value.as_int() + delta));
        e->handle_event("editor_changed_variable");
    }
    return true;
}

void level::get_current(const level_entity& e, int* velocity_x, int* velocity_y) const {
    // The mass divides the water's push below, so zero must return early.
    if (e.mass() == 0) return;
    int push_x = 0, push_y = 0;
    if (is_underwater(e.body_rect())) {
        int vx = *velocity_x, vy = *velocity_y;
        water_->get_current(e, &vx, &vy);
        // Only the change made by the water is divided by mass: a velocity of 100 returned as 160
        // with mass 4 gives a push of 15.
        push_x = (vx - *velocity_x) / e.mass();
        push_y = (vy - *velocity_y) / e.mass();
    }
    for (const level_entity_ptr& c : active_chars_) {
        if (c.get() == &e) continue;
        int vx = *velocity_x + push_x, vy = *velocity_y + push_y;
        c->generate_current(e, &vx, &vy);
        // Assigned, not added, because vx already started with the earlier pushes. With velocity
        // 100 and push 15, a character sees 115; if it returns 125, the total push is 25.
        push_x = vx - *velocity_x;
        push_y = vy - *velocity_y;
    }
    *velocity_x += push_x;
    *velocity_y += push_y;
}

void level::transfer_player_position(const level& other) {
    // A negative x marks that no position was stored. A valid one is kept even when this level has
    // no player yet.
    if (other.stored_player_position_.x < 0) return;
    stored_player_position_ = other.stored_player_position_;
    if (!player_) return;
    player_->set_centi_x(stored_player_position_.x * 100);
    player_->set_centi_y(stored_player_position_.y * 100);
    player_->calculate_solid_rect();
}

// Orders by zorder, then zsub_order, then y and x. Full ties answer false both ways, as a sort
// comparison requires.
bool zorder_compare(const level_entity_ptr& a, const level_entity_ptr& b) {
    if (a->zorder() != b->zorder()) return a->zorder() < b->zorder();
    if (a->zsub_order() != b->zsub_order()) return a->zsub_order() < b->zsub_order();
    if (a->y() != b->y()) return a->y() < b->y();
    return a->x() < b->x();
}
