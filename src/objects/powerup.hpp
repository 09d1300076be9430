// Powerup definitions: an icon, a duration, whether it lasts, and the modification script of
// what it changes, looked up by id in one registry. Main thread only.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "formula/ksn_modifier.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"

class powerup;
typedef std::shared_ptr<const powerup> const_powerup_ptr;

class powerup {
public:
    // A definition that cannot be read; the message names it.
    class error : public std::runtime_error {
    public:
        explicit error(const std::string& message) : std::runtime_error(message) {}
    };

    // Throws error for an element without an [icon]; the icon's own frame errors pass through.
    explicit powerup(ksn::const_node_ptr node);

    // Registers each [powerup] child under its "id", a later one replacing an earlier one.
    static void init(ksn::const_node_ptr node);
    // Null when none is registered under the id.
    static const_powerup_ptr get(const std::string& id);

    const std::string& id() const { return id_; }
    const ksn::modifier& modifier() const { return modifier_; }
    const frame& icon() const { return *icon_; }
    // Cycles; -1 when not given.
    int duration() const { return duration_; }
    bool permanent() const { return permanent_; }

private:
    std::string id_;
    ksn::modifier modifier_;
    std::unique_ptr<frame> icon_;
    int duration_;
    bool permanent_;
};
