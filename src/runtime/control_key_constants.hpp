// The key names of the controls that formulas read as the constants UP_KEY ... TONGUE_KEY.
#pragma once

#include <string>

namespace controls {

// The display name of the key bound to the control now.
std::string control_key_name(int control);

}  // namespace controls
