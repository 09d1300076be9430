/*
 * Turns event names into numbers and back through two tables filled on first use: a sequence
 * indexed by id and a map from name to id. The built-in names seed both, and a later name is
 * appended to both in one call, so the two stay in step. Nothing is removed or renumbered, which
 * lets callers keep an id for the whole run.
 */
#include "objects/object_events.hpp"

#include <deque>
#include <iterator>
#include <map>

#include "formula/variant.hpp"
#include "foundation/asserts.hpp"
#include "level/level_entity.hpp"

// Moving either of these two events in the enum stops the build until the level's own constants
// agree again.
static_assert(OBJECT_EVENT_START_LEVEL == level_event_start_level &&
                  OBJECT_EVENT_DRAW == level_event_draw,
              "the level fires the built-in events by the ids of this table");

namespace {

// A deque, so that the names handed out stay valid when later names are added.
std::deque<std::string>& event_names() {
    // Filled at the first call, so code that runs during static initialisation finds the names
    // ready too.
    static std::deque<std::string> res = [] {
        static const char* const builtin[] = {"start_level",
                                              "player_death",
                                              "load",
                                              "load_checkpoint",
                                              "create",
                                              "done_create",
                                              "become_active",
                                              "surface_damage",
                                              "enter_anim",
                                              "end_anim",
                                              "collide_level",
                                              "collide_head",
                                              "collide_feet",
                                              "collide_damage",
                                              "collide_side",
                                              "stuck",
                                              "jumped_on",
                                              "get_hit",
                                              "process",
                                              "timer",
                                              "enter_water",
                                              "exit_water",
                                              "change_solid_dimensions_fail",
                                              "add_object_fail",
                                              "change_animation_failure",
                                              "die",
                                              "interact",
                                              "child_spawned",
                                              "spawned",
                                              "draw",
                                              "begin_dialog",
                                              "cosmic_shift"};
        // Catches a name added or dropped on one side only. Two swapped names still pass, so the
        // order has to be kept by hand.
        static_assert(std::size(builtin) == NUM_OBJECT_BUILTIN_EVENT_IDS,
                      "one name for every built-in event id");
        return std::deque<std::string>(std::begin(builtin), std::end(builtin));
    }();
    return res;
}

std::map<std::string, int>& event_index() {
    static std::map<std::string, int> index = [] {
        // Seeded from the names rather than a second list: "start_level" gets 0, "player_death" 1.
        // Names added later are entered by get_object_event_id.
        std::map<std::string, int> index;
        const std::deque<std::string>& names = event_names();
        for (size_t i = 0; i < names.size(); ++i)
            index[names[i]] = static_cast<int>(i);
        return index;
    }();
    return index;
}

}  // namespace

const std::string& get_object_event_str(int id) {
    const std::deque<std::string>& names = event_names();
    FATAL_CHECK_INDEX(id, names);
    return names[id];
}

int get_object_event_id(const std::string& name) {
    std::map<std::string, int>& index = event_index();
    const auto found = index.find(name);
    if (found != index.end()) return found->second;
    std::deque<std::string>& names = event_names();
    // Known names have returned above, so at the limit they still resolve and just new ones are
    // refused. The test precedes both insertions, so a refusal leaves the tables as they were.
    if (names.size() >= max_object_event_names) {
        raise_type_error("too many object event names: at most " +
                         std::to_string(max_object_event_names) + " may be used in a run, and '" +
                         name + "' would be one more");
    }
    // The size before the push is the position the name is about to take: after the 32 built-in
    // names, 0 to 31, the first new name becomes 32 and the next 33.
    const int id = static_cast<int>(names.size());
    names.push_back(name);
    index.emplace(name, id);
    return id;
}
