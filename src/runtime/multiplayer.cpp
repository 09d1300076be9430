#include "runtime/multiplayer.hpp"

namespace multiplayer {

int slot() {
    return 0;
}

void send_and_receive() {}

}  // namespace multiplayer
