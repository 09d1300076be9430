#include "runtime/multiplayer.hpp"

namespace multiplayer {

int slot() {
    return 0;
}

}  // namespace multiplayer
