// One cycle of a level for the play loop: the HUD, preloading, the controls and their exchange,
// the active characters with the time freeze and the positions checksum, water and speech
// dialogs; the portals the player takes; the stacks of speech dialogs and movement scripts.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "graphics/screen.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "level/water.hpp"

namespace {

// A level's "preloads" start one every this many cycles, the first with the level.
const int cycles_per_preload = 500;

// What the level keeps of a movement script when the game objects build none: the element, to
// write it back.
class kept_movement_script : public level_movement_script {
public:
    explicit kept_movement_script(const ksn::const_node_ptr& node) : node_(node) {}
    level_active_movement_script_ptr begin_execution(game_logic::formula_callable&) const override {
        return std::make_shared<level_active_movement_script>();
    }
    ksn::node_ptr write() const override { return ksn::deep_copy(node_); }

private:
    ksn::const_node_ptr node_;
};

void erase_entity(std::vector<level_entity_ptr>& v, const level_entity_ptr& c) {
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

// Keeps the first of each character, in the order of the list.
void remove_later_duplicates(std::vector<level_entity_ptr>& v) {
    // Most cycles have no copies: finding that out reuses one list and allocates nothing.
    static thread_local std::vector<const level_entity*> sorted;
    sorted.clear();
    for (const level_entity_ptr& c : v)
        sorted.push_back(c.get());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
    std::unordered_set<const level_entity*> seen;
    std::size_t out = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (seen.insert(v[i].get()).second) v[out++] = v[i];
    }
    v.resize(out);
}

}  // namespace

void level::read_movement_script(const ksn::const_node_ptr& node) {
    const auto build = get_level_hooks().build_movement_script;
    const_level_movement_script_ptr script = build ? build(node) : nullptr;
    if (!script) script = std::make_shared<kept_movement_script>(node);
    movement_scripts_[node->attr("id").str()] = script;
}

void level::process() {
    if (gui_algorithm_) gui_algorithm_->process(*this);
    if (cycle_ >= 0 && cycle_ % cycles_per_preload == 0) {
        const std::size_t n = std::size_t(cycle_ / cycles_per_preload);
        if (n < preloads_.size()) preload_level(preloads_[n]);
    }
    const level_hooks& hooks = get_level_hooks();
    if (hooks.read_local_controls) hooks.read_local_controls();
    if (hooks.send_and_receive) hooks.send_and_receive();
    do_processing();
    if (!speech_dialogs_.empty() && speech_dialogs_.back()->process()) speech_dialogs_.pop_back();
}

void level::do_processing() {
    if (cycle_ == 0) {
        // Characters that the handlers add wait for the next level.
        const std::vector<level_entity_ptr> starting = chars_;
        for (const level_entity_ptr& c : starting)
            c->handle_event(level_event_start_level);
    }
    ++cycle_;
    const level_hooks& hooks = get_level_hooks();
    // Collisions are those of the active list of the cycle before.
    if (hooks.detect_user_collisions) hooks.detect_user_collisions(*this);
    active_chars_.clear();
    if (!player_) return;

    const screen_position& camera = last_draw_position();
    const rect screen_area(camera.x / 100, camera.y / 100, graphics::screen_width(),
                           graphics::screen_height());
    for (level_entity_ptr& c : chars_) {
        if (c->is_active(screen_area)) {
            if (c->group() < 0) {
                active_chars_.push_back(c);
            } else {
                FATAL_CHECK(std::size_t(c->group()) < groups_.size(),
                            "c->group() < groups_.size()");
                const std::vector<level_entity_ptr>& group = groups_[c->group()];
                active_chars_.insert(active_chars_.end(), group.begin(), group.end());
            }
        } else if (c->dies_on_inactive()) {
            if (!c->label().empty()) {
                c->die_with_no_event();
                drop_label(c);
            }
            // Its group would otherwise bring it back to be processed outside the level.
            if (c->group() >= 0 && std::size_t(c->group()) < groups_.size()) {
                erase_entity(groups_[c->group()], c);
                erase_entity(active_chars_, c);
            }
            // Nor may a time freeze run it once it has left.
            erase_entity(chars_immune_from_freeze_, c);
            c.reset();
        }
    }
    erase_entity(chars_, level_entity_ptr());

    // Characters equal in every key keep the order of the level, not of their addresses, so
    // that every run and every peer processes them alike.
    remove_later_duplicates(active_chars_);
    std::stable_sort(active_chars_.begin(), active_chars_.end(), zorder_compare);

    // Taken before anything moves; wraps around like the peers' 32-bit sums.
    std::uint32_t sum = 0;
    for (const level_entity_ptr& c : chars_)
        sum += std::uint32_t(c->x()) + std::uint32_t(c->y());
    if (hooks.set_checksum) hooks.set_checksum(cycle_, int(sum));

    std::vector<level_entity_ptr> to_process = active_chars_;
    if (time_freeze_ >= 1000) {
        time_freeze_ -= 1000;
        to_process = chars_immune_from_freeze_;
    }
    for (const level_entity_ptr& c : to_process) {
        if (!c->destroyed() || c->is_human()) c->process(*this);
        if (!c->destroyed() || c->is_human()) continue;
        if (player_ && !c->respawn() && c->get_id() != -1) {
            if (level_player_info* info = player_->get_player_info())
                info->object_destroyed(id_, c->get_id());
        }
        erase_char(c);
    }

    if (water_) water_->process(*this);
    solid_chars_.clear();
}

void level::fire_draw_event() {
    // By index: a handler may change the list.
    for (std::size_t i = 0; i < active_chars_.size(); ++i) {
        const level_entity_ptr c = active_chars_[i];
        c->handle_event(level_event_draw);
    }
}

const level::portal* level::get_active_portal() {
    if (entered_portal_active_) {
        entered_portal_active_ = false;
        return &entered_portal_;
    }
    if (!player_) return nullptr;
    const rect body = player_->body_rect();
    if (body.x() < boundaries_.x() && !left_portal_.level_dest.empty()) return &left_portal_;
    if (body.x2() > boundaries_.x2() && !right_portal_.level_dest.empty()) return &right_portal_;
    for (const portal& p : portals_) {
        if (rects_intersect(p.area, body) && (p.automatic || player_->wants_to_enter_portal()))
            return &p;
    }
    return nullptr;
}

void level::force_enter_portal(const portal& p) {
    entered_portal_ = p;
    entered_portal_active_ = true;
}

point level::get_dest_from_str(const std::string& key) const {
    const int y = player_ && player_->is_human() ? player_->y() : 0;
    if (key == "left") return point(boundaries_.x() + 32, y);
    if (key == "right") return point(boundaries_.x2() - 128, y);
    return point(0, 0);
}

void level::set_next_level(const std::string& id) {
    right_portal_.level_dest = id;
    right_portal_.dest_str = "left";
    right_portal_.dest_starting_pos = false;
    right_portal_.automatic = true;
}

void level::set_previous_level(const std::string& id) {
    left_portal_.level_dest = id;
    left_portal_.dest_str = "right";
    left_portal_.dest_starting_pos = false;
    left_portal_.automatic = true;
}

bool level::add_speech_dialog(const level_speech_dialog_ptr& d) {
    if (speech_dialogs_.size() >= std::size_t(max_speech_dialogs)) {
        if (!speech_dialogs_full_reported_) {
            diagnostics::out() << "ERROR: LEVEL " << id_ << " SHOWS AT MOST " << max_speech_dialogs
                               << " SPEECH DIALOGS AT ONCE: MORE ARE NOT SHOWN\n";
        }
        speech_dialogs_full_reported_ = true;
        return false;
    }
    speech_dialogs_full_reported_ = false;
    speech_dialogs_.push_back(d);
    return true;
}

void level::remove_speech_dialog() {
    if (!speech_dialogs_.empty()) speech_dialogs_.pop_back();
}

void level::remove_speech_dialog(const level_speech_dialog_ptr& d) {
    const auto it = std::find(speech_dialogs_.begin(), speech_dialogs_.end(), d);
    if (it != speech_dialogs_.end()) speech_dialogs_.erase(it);
}

bool level::holds_speech_dialog(const level_speech_dialog_ptr& d) const {
    return std::find(speech_dialogs_.begin(), speech_dialogs_.end(), d) != speech_dialogs_.end();
}

level_speech_dialog_ptr level::current_speech_dialog() const {
    return speech_dialogs_.empty() ? nullptr : speech_dialogs_.back();
}

void level::begin_movement_script(const std::string& id, game_logic::formula_callable& context) {
    const auto it = movement_scripts_.find(id);
    if (it == movement_scripts_.end()) return;
    if (active_movement_scripts_.size() >= std::size_t(max_movement_scripts)) {
        if (!movement_scripts_full_reported_) {
            diagnostics::out() << "ERROR: LEVEL " << id_ << " RUNS AT MOST " << max_movement_scripts
                               << " MOVEMENT SCRIPTS AT ONCE: '" << id << "' IS NOT BEGUN\n";
        }
        movement_scripts_full_reported_ = true;
        return;
    }
    movement_scripts_full_reported_ = false;
    active_movement_scripts_.push_back(it->second->begin_execution(context));
}

void level::end_movement_script() {
    if (!active_movement_scripts_.empty()) active_movement_scripts_.pop_back();
}

void level::resync_from_cycle(int) {}

void level::snapshot_for_resync() {}
