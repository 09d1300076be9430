// A game server of our own for the networked-game tests, speaking what the clients speak: over
// TCP port 17002 it gives each client a 4-byte id, takes "greetings!" and the ready line, and
// when as many clients as the ready lines name are ready for one level, sends each "START n" and
// the slot lines; over UDP port 17001 it learns each client's address from its "Z" datagrams and
// relays every other datagram of a client to every other client of its game. It can drop and
// reorder what it relays and play an attacker. One process, one thread, bounded in time.
#pragma once

namespace multiplayer_test {

struct server_options {
    // Relayed datagrams dropped, and held back behind the next one, in percent (a fixed seed).
    int drop_percent = 0;
    int reorder_percent = 0;
    unsigned seed = 41;
    // From 127.0.0.2 during the start: confirms for every slot and start advisories.
    bool attack_start = false;
    // During play: control packets for the clients' peers from 127.0.0.2 and from another port
    // of 127.0.0.1, and malformed ones from the server's own port (which relayed games trust).
    bool attack_play = false;
    // The game's frame time, so that forged packets name cycles the clients are playing.
    int frame_ms = 10;
    int time_limit_ms = 60000;
};

// Listens, signals ready and serves until the time limit; 0.
int run_test_server(const server_options& options);

}  // namespace multiplayer_test
