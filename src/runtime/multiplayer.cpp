#include "runtime/multiplayer.hpp"

namespace multiplayer {

int slot() {
    return 0;
}

void send_and_receive() {}

void receive() {}

}  // namespace multiplayer
