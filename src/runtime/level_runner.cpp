/*
 * Plays a level at a fixed pace, one cycle per frame time. Each cycle works out its deadline,
 * takes input, steps the level, draws or skips the frame and then waits for that deadline. The
 * deadline follows from the cycle number, paused_time_total() and schedule_offset_; code that
 * holds up play without a pause_scope has to move the offset itself, as the editor and the console
 * do, or the game would count as late. Handlers end play by setting done_ and quit_, which
 * play_level() tests between cycles. Time is read through get_play_clock(), so a replaced clock
 * drives the whole loop.
 */
#include "runtime/level_runner.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_grammar.hpp"
#include "formula/formula_profiler.hpp"
#include "formula/formula_tokenizer.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "gui/message_box.hpp"
#include "gui/text_entry_widget.hpp"
#include "level/load_level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/entity.hpp"
#include "runtime/controls.hpp"
#include "runtime/joystick.hpp"
#include "runtime/menu_button.hpp"
#include "runtime/runtime_hooks.hpp"
#include "runtime/sound.hpp"
#include "runtime/stats.hpp"

namespace {

// Used while no other clock is set. Ticks count milliseconds for the schedule, while seconds
// follow the wall clock and only divide the statistics.
class sdl_clock : public play_clock {
public:
    Uint32 ticks() override { return SDL_GetTicks(); }
    void delay(int milliseconds) override { SDL_Delay(Uint32(milliseconds)); }
    long long seconds() override { return static_cast<long long>(std::time(nullptr)); }
    void swap_buffers() override { SDL_GL_SwapBuffers(); }
};

// Not owned: a clock set here must outlive its use. Null selects the SDL clock.
play_clock* current_clock = nullptr;

// Main thread only.
int paused_total = 0;
// True while an outermost pause_scope lives. Scopes opened inside it add nothing, so nested pauses
// are not counted twice.
bool scope_open = false;
// Each start adds one, but a single stop clears them all, so starts and stops need not pair up.
int skip_counter = 0;

// Made on the first cycle and kept for the run.
std::unique_ptr<menu_button>& runner_menu_button() {
    // The holder is allocated and not deleted, so no destructor of the button runs during program
    // exit.
    static std::unique_ptr<menu_button>* b = new std::unique_ptr<menu_button>;
    return *b;
}

// Deadlines and tick counts wrap around at 32 bits: their difference decides.
int ms_until(Uint32 deadline, Uint32 now) {
    // With a deadline of 5 just past the wrap and now at 4294967291, the unsigned difference is
    // 10, as it should be. Comparing the two values directly would call the deadline long past.
    return int(deadline - now);
}

// The level's end-game flag, which the level does not keep yet: no game ends.
bool game_has_ended(const level&) {
    return false;
}

}  // namespace

play_clock& get_play_clock() {
    static sdl_clock sdl;
    return current_clock ? *current_clock : sdl;
}

void set_play_clock(play_clock* clock) {
    current_clock = clock;
}

pause_scope::pause_scope() : start_ticks_(get_play_clock().ticks()), outermost_(!scope_open) {
    scope_open = true;
}

pause_scope::~pause_scope() {
    // An outer scope from 1000 to 5000 around an inner one from 2000 to 3000 adds 4000 in total.
    if (!outermost_) return;
    scope_open = false;
    // Unsigned, so that the tick counter wrapping around still gives the time held.
    paused_total += int(get_play_clock().ticks() - start_ticks_);
}

int paused_time_total() {
    return paused_total;
}

void start_skipping_game() {
    ++skip_counter;
}

void stop_skipping_game() {
    skip_counter = 0;
}

bool is_skipping_game() {
    return skip_counter > 0;
}

// The level and both strings are held by reference, so the caller's variables must outlive the
// runner and change with it. The offset starts at minus the time already paused, which cancels
// pauses from before this runner in the deadline.
level_runner::level_runner(level_ptr& lvl, std::string& level_cfg, std::string& original_level_cfg)
    : level_(lvl),
      level_cfg_(level_cfg),
      original_level_cfg_(original_level_cfg),
      current_second_(get_play_clock().seconds()),
      start_ticks_(get_play_clock().ticks()),
      schedule_offset_(-paused_time_total()) {}

// True means the player quit the program. Leaving for the title screen sets done_ alone, so it
// returns false with the next level's name in original_level_cfg_.
bool level_runner::play_level() {
    sound::stop_looped_sounds(nullptr);
    level_->set_as_current_level();
    while (!done_ && !quit_ && play_cycle()) {
    }
    return quit_;
}

bool level_runner::play_cycle() {
    if (!runner_menu_button()) runner_menu_button().reset(new menu_button);
    play_clock& clock = get_play_clock();

    // The replay comes before this cycle's snapshot, so the snapshot holds the corrected state.
    // Marking the controls valid keeps the next cycle from replaying the same stretch.
    const int invalid = controls::first_invalid_cycle();
    if (invalid >= 0) {
        level_->resync_from_cycle(invalid);
        controls::mark_valid();
    }
    if (controls::num_players() > 1) level_->snapshot_for_resync();

    const int frame_time = preferences::frame_time_millis();
    // With a start at 1000, no offset or pauses, cycle 4 and a frame time of 20, the deadline is
    // 1000 + 5 * 20 = 1100.
    Uint32 deadline = start_ticks_ + Uint32(schedule_offset_) + Uint32(paused_time_total()) +
                      Uint32(cycle_ + 1) * Uint32(frame_time);
    // Alone, a game that fell behind starts its schedule again from now; a networked one keeps
    // its schedule and catches up by skipping frames.
    const Uint32 now = clock.ticks();
    if (controls::num_players() <= 1 && ms_until(deadline, now) < 0) {
        // If that deadline of 1100 is found at 1130, the new one is 1150 and the offset grows by
        // 50. The next cycle is then due at 1170, and the lost time is not made up.
        const Uint32 rebased = now + Uint32(frame_time);
        schedule_offset_ += int(rebased - deadline);
        deadline = rebased;
    }

    record_movement();
    bool result = true;
    // Either of these can end the cycle here, before input, the level step and the cycle count.
    if (return_to_checkpoint(&result)) return result;
    if (take_portal(&result)) return result;

    joystick::update();
    // While a message box is up, events stay in the queue and are not taken as game keys.
    if (!message_box::current()) handle_events();
    process_level();
    sound::process();

    if (game_has_ended(*level_)) {
        play_closing_sequence();
        return true;
    }

    draw_or_skip(deadline);
    count_second();
    wait_for(deadline);
    if (!paused_) ++cycle_;
    return !quit_;
}

// Null when the level has no player, when the player is not human or when it is not an entity, so
// callers test the result.
entity* level_runner::human_player() const {
    const level_entity_ptr& p = level_->player();
    if (!p || !p->is_human()) return nullptr;
    return dynamic_cast<entity*>(p.get());
}

// Samples the position in about one cycle of 500. The first sample on a level only stores the
// point; later ones record a move from the previous sample. Comparing level ids keeps a move from
// joining points of two levels.
void level_runner::record_movement() {
    if (std::rand() % 500 != 0) return;
    const entity* player = human_player();
    if (!player) return;
    const point p = player->midpoint();
    if (last_move_level_ == level_->id()) {
        stats::record_event(level_->id(),
                            std::make_shared<stats::player_move_record>(last_move_point_, p));
    }
    last_move_point_ = p;
    last_move_level_ = level_->id();
}

void level_runner::record_quit() {
    if (const entity* player = human_player()) {
        stats::record_event(level_->id(), std::make_shared<stats::quit_record>(player->midpoint()));
    }
}

// Any other result changes nothing and play goes on.
void level_runner::handle_pause_game_result(PAUSE_GAME_RESULT result) {
    if (result == PAUSE_GAME_QUIT) {
        record_quit();
        done_ = true;
        quit_ = true;
    } else if (result == PAUSE_GAME_GO_TO_TITLESCREEN) {
        done_ = true;
        original_level_cfg_ = "titlescreen.cfg";
    }
}

void level_runner::handle_events() {
    // The dialog waits until the queue is drained, so events queued behind Escape are handled
    // here, and several Escapes in one frame open one dialog.
    bool pause_wanted = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_VIDEORESIZE:
                resize_window(event.resize.w, event.resize.h);
                break;
            case SDL_QUIT:
                record_quit();
                done_ = true;
                quit_ = true;
                break;
            case SDL_KEYDOWN:
                handle_key(event.key.keysym, &pause_wanted);
                break;
            default:
                break;
        }
    }
    if (pause_wanted) {
        // The arrow reaches the button's own reset(). A dot would call the smart pointer's and
        // destroy the button.
        runner_menu_button()->reset();
        handle_pause_game_result(show_pause_game_dialog());
    }
}

// Escape counts whatever modifiers are held, and with both Ctrl and Alt down the Ctrl bindings
// win.
void level_runner::handle_key(const SDL_keysym& key, bool* pause_wanted) {
    if (key.sym == SDLK_ESCAPE) {
        *pause_wanted = true;
        return;
    }
    // The modifiers held when the key went down: SDL's current state has already taken in the
    // key-ups of a chord that arrived within one frame.
    const SDLMod mods = key.mod;
    if (mods & KMOD_CTRL) {
        switch (key.sym) {
            case SDLK_d:
                show_debug_console();
                break;
            case SDLK_e:
                open_editor();
                break;
            case SDLK_s:
                save_game();
                break;
            case SDLK_w:
                next_known_level();
                break;
            case SDLK_l:
                preferences::set_use_pretty_scaling(!preferences::use_pretty_scaling());
                // Both caches are emptied so that images are loaded anew under the changed scaling
                // setting.
                graphics::surface_cache::invalidate();
                graphics::texture::clear_cache();
                break;
            case SDLK_m:
                sound::mute(!sound::muted());
                break;
            case SDLK_p:
                paused_ = !paused_;
                break;
            case SDLK_f:
                preferences::set_fullscreen(!preferences::fullscreen());
                // The mode is set again at the present size, which puts the changed fullscreen
                // preference into effect.
                graphics::set_video_mode(graphics::screen_width(), graphics::screen_height());
                break;
            default:
                break;
        }
    } else if (mods & KMOD_ALT) {
        if (key.sym == SDLK_s) {
            graphics::take_screenshot(std::string(preferences::user_data_path()) + "screenshot.png",
                                      5);
        } else if (key.sym == SDLK_p) {
            preferences::set_use_pretty_scaling(!preferences::use_pretty_scaling());
        }
    }
}

void level_runner::fit_window_size(int w0, int h0, int w, int h, int* width, int* height) {
    // Sides of 0 (a stored width of 0, a request of 1 x 1) count as 1, so nothing divides by 0.
    w0 = std::max(w0, 1);
    h0 = std::max(h0, 1);
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Aspect is width over height in whole thousandths: 800 x 480 gives 1666. The fit is the width
    // that belongs to the requested height.
    const long long aspect = std::max(1LL, w0 * 1000LL / h0);
    const long long fit = aspect * h / 1000;
    const auto height_for = [aspect](long long x) { return std::max(1LL, x * 1000 / aspect); };
    long long x = w, y = h;
    // A growing window is fitted around the request, a shrinking one inside it. From 800 x 480, a
    // request of 1000 x 480 has fit 799 and becomes 1000 x 600, while 700 x 480 becomes 700 x 420.
    const bool grows = (long long)w0 * h0 < (long long)w * h;
    if ((grows && w < fit) || (!grows && w > fit)) {
        x = fit;
        y = h;
    } else if (w != fit) {
        x = w;
        y = height_for(w);
    }
    x = std::max(x, 1LL);
    // The largest side SDL and the GL vertex shorts take ends the search for an exact aspect.
    const long long largest = 32767;
    // Rounding can miss the aspect by a thousandth, so the width grows until it matches. A request
    // of 1000 x 700 starts at 1166 x 700, which gives 1665, and ends at 1168 x 701, which gives
    // 1666.
    while (x * 1000 / y != aspect && x < largest) {
        ++x;
        y = height_for(x);
    }
    *width = int(std::min(x, largest));
    *height = int(std::min(y, largest));
}

// The fitted size is stored as the actual one, so the next resize takes its aspect from this
// result.
void level_runner::resize_window(int w, int h) {
    int width = 0, height = 0;
    fit_window_size(preferences::actual_screen_width(), preferences::actual_screen_height(), w, h,
                    &width, &height);
    preferences::set_actual_screen_width(width);
    preferences::set_actual_screen_height(height);
    graphics::set_video_mode(width, height);
}

void level_runner::open_editor() {
    const runtime_hooks& hooks = get_runtime_hooks();
    if (!hooks.edit_level) return;
    play_clock& clock = get_play_clock();
    // Subtracting the ticks here and adding them at the end moves the schedule by the time spent
    // in the editor: from 5000 to 65000 adds 60000. An early return between the two would leave
    // the offset far off.
    schedule_offset_ -= int(clock.ticks());
    const screen_position& camera = last_draw_position();
    // The camera is kept in hundredths of a pixel, while the hook is given whole pixels.
    const std::string edited = hooks.edit_level(level_->id(), camera.x / 100, camera.y / 100);
    level_ = load_level(edited);
    level_->set_as_current_level();
    if (entity* player = human_player()) {
        level_->process();
        player->save_game();
    }
    schedule_offset_ += int(clock.ticks());
}

void level_runner::save_game() {
    diagnostics::out() << "SAVING...\n";
    // The music attribute goes on a deep copy, so the node returned by write() stays unchanged.
    const ksn::node_ptr node = ksn::deep_copy(level_->write());
    if (!sound::current_music().empty()) node->set_attr("music", sound::current_music());
    if (!sys::write_file(preferences::save_file_path(), ksn::output(node))) {
        diagnostics::out() << "ERROR: COULD NOT WRITE " << preferences::save_file_path() << "\n";
    }
}

void level_runner::next_known_level() {
    const std::vector<std::string> levels = get_known_levels();
    FATAL_CHECK(!levels.empty(), "!levels.empty()");
    // The last level wraps to the first. An id that is not in the list gives i equal to the size,
    // so with three levels (3 + 1) % 3 selects the second.
    const size_t i = size_t(std::find(levels.begin(), levels.end(), level_->id()) - levels.begin());
    const level_ptr next(load_level(levels[(i + 1) % levels.size()]));
    next->set_as_current_level();
    if (!next->music().empty()) sound::play_music(next->music());
    set_scene_title(next->title(), 150);
    level_ = next;
}

void level_runner::show_debug_console() {
    play_clock& clock = get_play_clock();
    schedule_offset_ -= int(clock.ticks());
    gui::text_entry_widget entry;
    entry.set_loc(10, 200);
    // The game stands still while this loop runs, and the offset is shifted around it as in
    // open_editor(). Return runs the text and leaves the console open for more.
    for (bool open = true; open;) {
        SDL_Event event;
        bool had_event = false;
        while (open && SDL_PollEvent(&event)) {
            had_event = true;
            if (event.type == SDL_QUIT) {
                // Left for the play loop, which quits.
                SDL_PushEvent(&event);
                // Closing also ends the inner loop, which would otherwise poll the event just
                // pushed again and again.
                open = false;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
                open = false;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN) {
                run_console_command(entry.text());
                entry.set_text("");
            } else {
                entry.process_event(event, false);
            }
        }
        if (had_event && open) continue;
        // The pass that closes the console still draws once, without the entry, so the text box is
        // gone from the screen.
        draw_level(*level_, last_draw_position());
        if (open) entry.draw();
        clock.swap_buffers();
        if (open) clock.delay(20);
    }
    schedule_offset_ += int(clock.ticks());
}

void level_runner::run_console_command(const std::string& text) {
    entity* player = human_player();
    if (!player) return;
    // A formula that does not parse is reported and changes nothing. It is read as a stored value
    // first, where unbalanced brackets are a formula error instead of the end of the program.
    try {
        {
            // In force up to the inner closing brace, so it covers the trial parse alone. The
            // formula that runs is parsed again outside it, and errors raised while executing
            // reach the same handlers.
            const game_logic::stored_value_reading as_stored_value;
            const game_logic::formula check(ksn::value(text),
                                            get_custom_object_functions_symbol_table());
        }
        const game_logic::formula f(ksn::value(text), get_custom_object_functions_symbol_table());
        player->execute_command(f.execute(*player));
    } catch (const game_logic::formula_error& e) {
        diagnostics::out() << "ERROR IN CONSOLE FORMULA: " << e.message << "\n";
    } catch (const formula_tokenizer::token_error& e) {
        diagnostics::out() << "ERROR IN CONSOLE FORMULA: " << e.message << "\n";
    }
}

void level_runner::process_level() {
    const int frame_time = preferences::frame_time_millis();
    if (message_box* box = message_box::current()) {
        box->process();
        schedule_offset_ += frame_time;
        return;
    }
    // A paused cycle does not advance cycle_, so the offset moves the next deadline on by one
    // frame instead. Without this the deadline would stand still and the loop would stop waiting.
    if (paused_) {
        schedule_offset_ += frame_time;
        return;
    }
    play_clock& clock = get_play_clock();
    const Uint32 start = clock.ticks();
    try {
        // The exception leaves the level's step unfinished. Its result is treated like that of the
        // pause dialog, and the time used is counted either way.
        level_->process();
    } catch (const interrupt_game_exception& e) {
        handle_pause_game_result(e.result);
    }
    this_second_.process += int(clock.ticks() - start);
}

void level_runner::draw_or_skip(Uint32 deadline) {
    play_clock& clock = get_play_clock();
    const Uint32 start = clock.ticks();
    ++this_second_.cycles_per_second;
    // Three late cycles in a row may go undrawn; the fourth is drawn even if late, so the picture
    // does not freeze on a slow machine.
    if (ms_until(deadline, start) <= 0 && skipped_frames_ <= 2) {
        ++skipped_frames_;
        // The camera is game state (what lies off the screen waits): it follows undrawn.
        draw_level(*level_, last_draw_position(), false);
        return;
    }
    const bool skipping = is_skipping_game();
    level_->fire_draw_event();
    draw_level(*level_, last_draw_position(), !skipping);
    // The message box of the cycle, over the scene.
    if (message_box* box = message_box::current()) box->draw();
    if (!skipping && preferences::show_fps()) {
        // The figures shown are those of the last finished second, since the current one is still
        // adding up. The copy lets the cycle number be set without touching them.
        performance_data perf = last_second_;
        perf.cycle = cycle_;
        draw_fps(*level_, perf);
    }
    // Drawing time is taken before the swap, which can block and is measured separately.
    this_second_.draw += int(clock.ticks() - start);
    if (!skipping) {
        const Uint32 flip_start = clock.ticks();
        clock.swap_buffers();
        this_second_.flip += int(clock.ticks() - flip_start);
    }
    ++this_second_.fps;
    skipped_frames_ = 0;
}

// Acts once each time the wall clock shows a new second: the running totals become the ones on
// display, and counting starts afresh.
void level_runner::count_second() {
    const long long now = get_play_clock().seconds();
    if (now == current_second_) return;
    current_second_ = now;
    last_second_ = this_second_;
    this_second_ = performance_data();
    // The objects count no events fired yet.
    last_second_.nevents = 0;
    last_second_.text = formula_profiler::get_profile_summary();
}

void level_runner::wait_for(Uint32 deadline) {
    play_clock& clock = get_play_clock();
    const int wait = ms_until(deadline, clock.ticks());
    if (wait > 1) {
        this_second_.idle += wait;
        if (!is_skipping_game()) clock.delay(wait);
    } else {
        this_second_.idle += 1;
    }
    // Skipped time is taken off the schedule. With a deadline of 1100 reached at 1088, the offset
    // drops by 12 and the next cycle is due at 1108 for a frame time of 20. Otherwise the lead
    // would build up and be waited out once skipping stops.
    if (is_skipping_game()) {
        const int remaining = ms_until(deadline, clock.ticks());
        if (remaining > 0) schedule_offset_ -= remaining;
    }
}

void level_runner::draw_level(const level& lvl, screen_position& pos, bool do_draw) {
    const level_entity_ptr& player = lvl.player();
    // Without a human player to follow, the camera starts at the level's top left corner, once. In
    // other cases the position goes to draw_scene() as it is.
    if (!pos.init && !(player && player->is_human())) {
        pos.x = lvl.boundaries().x() * 100;
        pos.y = lvl.boundaries().y() * 100;
        pos.init = true;
    }
    draw_scene(lvl, pos, nullptr, do_draw);
}

void level_runner::show_current_frame_twice() {
    // With a double-buffered window, drawing and swapping twice leaves the same frame in both
    // buffers.
    for (int i = 0; i < 2; ++i) {
        draw_level(*level_, last_draw_position());
        get_play_clock().swap_buffers();
    }
}
