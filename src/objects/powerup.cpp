/*
 * Reads powerup definitions into one id-keyed map and hands them out as shared pointers, so init()
 * must run before get() can find anything.
 */
#include "objects/powerup.hpp"

#include <map>

#include "foundation/ksn_utils.hpp"

namespace {

std::map<std::string, const_powerup_ptr>& registry() {
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static std::map<std::string, const_powerup_ptr> powerups;
    return powerups;
}

ksn::const_node_ptr icon_of(const ksn::node& node) {
    ksn::const_node_ptr icon = node.get_child("icon");
    if (!icon) {
        throw powerup::error("POWERUP '" + node.attr("id").str() +
                             "' HAS NO [icon] ELEMENT AND CANNOT BE READ");
    }
    return icon;
}

}  // namespace

powerup::powerup(ksn::const_node_ptr node)
    : id_(node->attr("id").str()),
      modifier_(node),
      icon_(new frame(icon_of(*node))),
      duration_(ksn::get_int(*node, "duration", -1)),
      permanent_(node->attr("permanent").str() == "yes" ||
                 node->attr("permanent").str() == "true") {}

void powerup::init(ksn::const_node_ptr node) {
    for (auto c = node->begin_child("powerup"); c != node->end_child("powerup"); ++c) {
        const_powerup_ptr p(new powerup(c->second));
        // Whoever holds a replaced definition keeps the old one alive. If a later element throws,
        // the earlier ones stay registered.
        registry()[p->id()] = p;
    }
}

const_powerup_ptr powerup::get(const std::string& id) {
    const auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}
