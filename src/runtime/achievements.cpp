/*
 * Loads achievement definitions on demand and records which ids have been attained. The two tables
 * are independent: an id can be attained without a definition, and looking up a definition does
 * not touch the attained list. That list lives in memory as a sorted vector and is written back to
 * the registry as a whole after each addition. Awarding attains first and announces only what was
 * new.
 */
#include "runtime/achievements.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/i18n.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preprocessor.hpp"
#include "foundation/string_utils.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/sound.hpp"

namespace {

const char definitions_file[] = "data/achievements.cfg";
const char attained_key[] = "achievements";

// Main thread only, like everything here. The empty id marks the file as read.
std::map<std::string, const_achievement_ptr>& definitions() {
    // Allocated and never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static auto* by_id = new std::map<std::string, const_achievement_ptr>;
    return *by_id;
}

void load_definitions() {
    std::map<std::string, const_achievement_ptr>& by_id = definitions();
    // Set before the file is read, so that a failure also leaves the map non-empty and the read is
    // not tried again.
    by_id[""] = nullptr;
    if (!sys::file_exists(definitions_file)) {
        diagnostics::out() << "ERROR: NO ACHIEVEMENTS: " << definitions_file
                           << " cannot be read\n";
        return;
    }
    ksn::const_node_ptr root;
    try {
        root = ksn::parse_ksn(preprocess(sys::read_file(definitions_file), definitions_file));
    } catch (const ksn::parse_error& e) {
        diagnostics::out() << "ERROR: NO ACHIEVEMENTS: " << definitions_file << ": " << e.message
                           << "\n";
        return;
    }
    for (const ksn::const_node_ptr& child : ksn::child_nodes(root, "achievement")) {
        const_achievement_ptr a = std::make_shared<achievement>(child);
        by_id[a->id()] = a;
    }
}

// Made from the registry on the first attain, kept sorted.
std::vector<std::string>* attained_ids = nullptr;

std::vector<std::string>& attained() {
    if (!attained_ids) {
        attained_ids = new std::vector<std::string>;
        const variant stored = game_registry::instance()->get_value(attained_key);
        if (stored.is_string()) *attained_ids = util::split(stored.as_string());
        // attain() uses binary searches, which need sorted ids whatever order the stored text has.
        std::sort(attained_ids->begin(), attained_ids->end());
    }
    return *attained_ids;
}

int decimal_attr(const ksn::node& node, const char* key) {
    return static_cast<int>(std::strtol(node.attr(key).str().c_str(), nullptr, 10));
}

}  // namespace

achievement::achievement(ksn::const_node_ptr node)
    : id_(node->attr("id").str()),
      name_(i18n::tr(node->attr("name").str())),
      description_(i18n::tr(node->attr("description").str())),
      points_(decimal_attr(*node, "points")),
      of_id_(decimal_attr(*node, "of_id")) {}

const_achievement_ptr achievement::get(const std::string& id) {
    if (definitions().empty()) load_definitions();
    // Looked up without adding, so that asking for made-up ids keeps nothing.
    const auto it = definitions().find(id);
    return it == definitions().end() ? nullptr : it->second;
}

bool achievement::attain(const std::string& id) {
    std::vector<std::string>& ids = attained();
    // Tested before the limit, so an id already held is refused without a report even when the
    // list is full.
    if (std::binary_search(ids.begin(), ids.end(), id)) return false;
    if (ids.size() >= max_attained) {
        diagnostics::out() << "ERROR: ACHIEVEMENT '" << id << "' NOT RECORDED: " << max_attained
                           << " ACHIEVEMENTS ARE ATTAINED ALREADY\n";
        return false;
    }
    // Inserting at the upper bound keeps the order without a new sort: "b" goes between "a" and
    // "c".
    ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    game_registry::instance()->set_value(attained_key, variant(util::join(ids)));
    return true;
}

bool award_achievement(const std::string& id) {
    if (!achievement::attain(id)) return false;
    // An id without a definition gets no sound or banner, but still counts as newly attained.
    if (const const_achievement_ptr a = achievement::get(id)) {
        sound::play("achievement-attained.wav");
        set_displayed_achievement(a);
    }
    return true;
}
