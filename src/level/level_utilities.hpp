// The level index of the compiled data, which tells the music and title of a level before the
// level loads. The level utilities and benchmarks that write it are registered by
// level_utilities.cpp.
#pragma once

#include <string>

struct level_summary {
    std::string music;
    std::string title;
};

// From "data/compiled/level_index.cfg", read on the first call and kept until exit; both texts
// are empty when the index has no entry for the id, and for every id when there is no index.
level_summary get_level_summary(const std::string& level_id);

// A window, the schema and the tile configuration for a level read from the command line (a
// utility or benchmark); false when no window can be opened. The caller names itself in the
// report.
bool prepare_level_content(const char* caller);
