// The networked game: control packets exchanged with the other players.
#pragma once

namespace multiplayer {

// A networked game that cannot go on; the message was printed where it was raised.
class error {};

// The local player's slot in a networked game; 0 when not networked, as every game is so far.
int slot();
// Sends this cycle's control packet to every peer and reads the waiting packets; a game played
// alone exchanges nothing.
void send_and_receive();
// Hands every control packet waiting on the network to the controls, without blocking; a game
// played alone has none.
void receive();

}  // namespace multiplayer
