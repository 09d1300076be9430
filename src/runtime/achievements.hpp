// Achievements: the definitions of "data/achievements.cfg", and the ids attained, kept in the game
// registry value "achievements" and so in "preferences.cfg".
#pragma once

#include <memory>
#include <string>

#include "level/draw_scene.hpp"

class entity;
class achievement;
// The level's banner shows an achievement through its displayed_achievement_info base.
typedef std::shared_ptr<const achievement> const_achievement_ptr;

class achievement : public displayed_achievement_info {
public:
    // Most ids a player can hold: each is kept in "preferences.cfg", so a formula that makes up
    // ids cannot grow that file without end.
    static const size_t max_attained = 1024;

    // The definition, or null for an id without one. "data/achievements.cfg" is read once, on
    // the first call; a missing or broken file is reported and defines none. Main thread.
    static const_achievement_ptr get(const std::string& id);
    // True when the id was newly attained, false when it was before (or when max_attained ids
    // are held already, which is reported). The id need not be defined. The registry value is
    // read on the first call only. Main thread.
    static bool attain(const std::string& id);

    explicit achievement(ksn::const_node_ptr node);

    const std::string& id() const { return id_; }
    const std::string& name() const override { return name_; }
    const std::string& description() const override { return description_; }
    int points() const { return points_; }
    int of_id() const { return of_id_; }

private:
    std::string id_, name_, description_;
    int points_, of_id_;
};

// What the game does when an object earns an achievement: attains it and, when it was newly
// attained and is defined, plays "achievement-attained.wav" and shows the banner over the level.
// True when it was newly attained.
bool award_achievement(const std::string& id);
