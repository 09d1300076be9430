// The per-cycle exchange on loopback: two clients in processes of their own play 500 cycles at the
// game's 20 ms frame against the test server, in a network namespace of their own. The exchange
// should add at most one frame: the leader's delay comes out at 2 (round trips under 40 ms), every
// byte is used exactly that delay after it was recorded (the checksums say so), and a cycle waits
// for input rarely and briefly. Reported: the delay, the median and longest wait, datagrams a
// second per client.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/multiplayer_test_server.hpp"
#include "runtime/multiplayer_test_support.hpp"
#include "runtime/runtime_hooks.hpp"

namespace {

using namespace multiplayer_test;

struct folder_removal {
    std::string path;
    ~folder_removal() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void exchange_on_loopback(benchmark::State& state) {
    const std::string unavailable = network_namespace_unavailable();
    if (!unavailable.empty()) {
        // Nothing to measure here; not a failure of the exchange.
        for (auto _ : state) {
        }
        state.SetLabel("skipped: " + unavailable);
        return;
    }
    game_options game;
    game.players = 2;
    game.cycles = 500;
    game.frame_ms = 20;
    std::vector<int> waits;
    int delay = 0;
    double datagrams_per_second = 0;
    for (auto _ : state) {
        std::string folder = (std::filesystem::temp_directory_path() / "velmorin-bench-XXXXXX").string();
        if (!mkdtemp(&folder[0])) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const folder_removal removal{folder};
        std::vector<process> clients;
        for (int i = 0; i < game.players; ++i) {
            const std::string record = folder + "/record-" + std::to_string(i);
            clients.push_back({[=] { return play_scripted_game(game, record); },
                               folder + "/client-" + std::to_string(i) + ".log"});
        }
        const std::vector<int> statuses = run_in_network_namespace(
            {{[] { return run_test_server(server_options()); }, folder + "/server.log"}}, clients,
            60000);
        for (int i = 0; i < game.players; ++i) {
            const game_record r = read_game_record(folder + "/record-" + std::to_string(i));
            delay = delay_from_log(read_file(clients[i].log));
            if (statuses[i] != 0 || r.checksums != expected_checksums(game.players, delay, game.cycles)) {
                state.SkipWithError("a client did not play every cycle from the same bytes");
                return;
            }
            waits.insert(waits.end(), r.waits.begin(), r.waits.end());
            datagrams_per_second += r.played_ms ? r.packets * 1000.0 / r.played_ms / game.players : 0;
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["delay"] = delay;
    state.counters["median_wait_ms"] = waits.empty() ? 0 : waits[waits.size() / 2];
    state.counters["longest_wait_ms"] = waits.empty() ? 0 : waits.back();
    state.counters["cycles_waiting"] =
        double(std::count_if(waits.begin(), waits.end(), [](int w) { return w > 0; }));
    state.counters["datagrams_per_s"] = datagrams_per_second / double(state.iterations());
}

BENCHMARK(exchange_on_loopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    install_runtime_hooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
