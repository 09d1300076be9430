// The store through which the preferences read and write the key bindings, volumes and game
// registry that belong to the game runtime.
#pragma once

#include "foundation/preferences.hpp"

namespace preferences {

// The one store, kept until the program ends.
runtime_store& game_runtime_store();

}  // namespace preferences
