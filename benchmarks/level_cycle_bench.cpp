// Speed of the level cycle: a level of 2,000 characters spread over 64,000 pixels, of which the
// few on the screen (some of them in groups) are processed, in cycles a second. Every other
// character should cost only its activity test.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "graphics/frame.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"

namespace {

// A box of 32 x 32 pixels that walks a pixel a cycle while it is processed.
class walker : public level_entity {
public:
    walker(int x, int y, bool is_player) : level_entity(x, y, true) {
        if (is_player) info_.reset(new record);
    }
    variant get_value(const std::string&) const override { return variant(); }
    point midpoint() const override { return point(x() + 16, y() + 16); }
    rect body_rect() const override { return rect(x(), y(), 32, 32); }
    bool point_collides_pixel(int, int) const override { return true; }
    // Never drawn.
    const frame& current_frame() const override { std::abort(); }
    const level_player_info* is_human() const override { return info_.get(); }
    level_player_info* get_player_info() override { return info_.get(); }
    bool is_active(const rect& screen) const override {
        return rects_intersect(screen, body_rect());
    }
    void process(level&) override { set_centi_x(centi_x() + (face_right() ? 100 : -100)); }

private:
    class record : public level_player_info {
    public:
        void set_player_slot(int) override {}
        int player_slot() const override { return 0; }
        void object_destroyed(const std::string&, int) override {}
        const std::vector<int>& get_objects_destroyed(const std::string&) override {
            static const std::vector<int> none;
            return none;
        }
    };
    std::unique_ptr<record> info_;
};

void level_cycle(benchmark::State& state) {
    level_ptr lvl(new level("walkers"));
    lvl->add_player(level_entity_ptr(new walker(100, 100, true)));
    int group = -1;
    for (int i = 0; i < 2000; ++i) {
        level_entity_ptr c(new walker(i * 32, 200 + (i % 7) * 40, false));
        c->set_face_right(i % 2 == 0);
        lvl->add_character(c);
        // Neighbours in pairs form groups, so that groups reach across the screen's edge.
        if (i % 10 == 0) group = lvl->add_group();
        if (i % 10 < 2) lvl->set_character_group(c, group);
    }
    last_draw_position() = screen_position();
    for (auto _ : state) {
        lvl->process();
        // Back and forth, so the same characters stay on the screen.
        for (const level_entity_ptr& c : lvl->get_active_chars())
            c->set_face_right(!c->face_right());
    }
    // The player and the walkers on the 800 x 600 screen at the origin, with their group mates.
    const size_t active = lvl->get_active_chars().size();
    if (active < 20 || active > 100) state.SkipWithError("wrong characters active");
    state.counters["active"] = double(active);
    state.counters["cycles/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(level_cycle);

}  // namespace

BENCHMARK_MAIN();
