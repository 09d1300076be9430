#include "objects/player_info.hpp"

#include <algorithm>

void player_info::object_destroyed(const std::string& level_id, int id) {
    objects_destroyed_[level_id].push_back(id);
}

std::vector<int> player_info::get_objects_destroyed(const std::string& level_id) const {
    const auto it = objects_destroyed_.find(level_id);
    if (it == objects_destroyed_.end()) return std::vector<int>();
    std::vector<int> ids = it->second;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
