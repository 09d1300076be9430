// The play loop: one level played cycle by cycle on a fixed schedule, with the window and debug
// keys, the pause dialog, the return to the checkpoint, portals and the transitions that change
// levels, and the closing of a finished game; and the process-wide timing helpers the schedule
// reads. Main thread only.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "runtime/pause_game_dialog.hpp"

class entity;

// Where the play loop and its transitions read the time, wait and show a frame: SDL's ticks and
// delay, the wall clock and the buffer swap. Tests put a clock of their own here.
class play_clock {
public:
    virtual ~play_clock() {}
    // Milliseconds; they wrap around at 32 bits.
    virtual Uint32 ticks() = 0;
    virtual void delay(int milliseconds) = 0;
    // Wall-clock seconds, for the once-a-second statistics.
    virtual long long seconds() = 0;
    virtual void swap_buffers() = 0;
};
play_clock& get_play_clock();
// Null puts SDL's back. The clock must live as long as it is set.
void set_play_clock(play_clock* clock);

// Held while the game waits for remote input. Scopes nest; only the outermost one counts.
class pause_scope {
public:
    pause_scope();
    ~pause_scope();
    pause_scope(const pause_scope&) = delete;
    pause_scope& operator=(const pause_scope&) = delete;

private:
    Uint32 start_ticks_;
    bool outermost_;
};

// Milliseconds spent inside outermost pause scopes since start-up; the frame schedule adds them
// to its deadlines.
int paused_time_total();

// The skip counter: while it is above 0 a dialog sequence is being fast-forwarded, every speech
// dialog finishing at its first update, and the loop neither draws to the screen nor waits.
// Starting adds one; stopping sets it back to 0.
void start_skipping_game();
void stop_skipping_game();
bool is_skipping_game();

// A level change to a level with another number of players: the program entry loads that level
// afresh, with a network manager for the new count.
struct multiplayer_exception {};

class level_runner {
public:
    // Level changes inside the runner write into the program entry's level and names.
    level_runner(level_ptr& lvl, std::string& level_cfg, std::string& original_level_cfg);

    // Makes the level current and plays cycles until the level is done or the player quits;
    // returns quit. A multiplayer_exception passes through.
    bool play_level();
    // One game cycle. False when the player died without a checkpoint or quit.
    bool play_cycle();
    // Exit Game: a quit record and quit; Return to Titlescreen: the restart level becomes
    // "titlescreen.cfg". Either ends the level.
    void handle_pause_game_result(PAUSE_GAME_RESULT result);
    // Ctrl+D: a formula typed at (10, 200) runs against the player on Return and its result as
    // the player's command; Escape closes it. Its time does not count in the schedule.
    void show_debug_console();
    // The closing of a finished game: the fade, "to be continued..." written out from the left,
    // then a wait for any key, joystick button or the window closing; the level is then done.
    void play_closing_sequence();

    // Draws one frame of a transition at a fraction from 0 to 1.
    typedef std::function<void(const level&, screen_position&, float)> transition_effect;
    // 21 frames paced one frame time apart from the start, the fraction rising from 0 to 1 or
    // falling from 1 to 0.
    static void run_transition(const level& lvl, screen_position& pos, bool rising,
                               const transition_effect& effect);
    // The scene squeezed horizontally by the fraction.
    static void flip_transition(const level& lvl, screen_position& pos, float fraction);
    // Black at alpha fraction x 128 over what the buffer holds.
    static void fade_transition(const level& lvl, screen_position& pos, float fraction);
    // Black all round a square hole about the player shrinking from 500 pixels, its corners
    // rounded by a ring; all black from 0.99.
    static void iris_transition(const level& lvl, screen_position& pos, float fraction);

    // The window size a resize request gives, keeping the aspect of the current one (w0 x h0);
    // both sides at least 1, never a division by 0.
    static void fit_window_size(int w0, int h0, int w, int h, int* width, int* height);

    int cycle() const { return cycle_; }
    bool paused() const { return paused_; }
    bool done() const { return done_; }
    bool quit() const { return quit_; }
    // Milliseconds added to every deadline for time that must not count.
    int schedule_offset() const { return schedule_offset_; }
    // Last second's frame statistics, as the frame-rate overlay shows them.
    const performance_data& last_second() const { return last_second_; }

private:
    // Each returns true when the cycle ends there, with the result in *result.
    bool return_to_checkpoint(bool* result);
    bool take_portal(bool* result);
    void handle_events();
    void handle_key(const SDL_keysym& key, bool* pause_wanted);
    void process_level();
    void draw_or_skip(Uint32 deadline);
    void count_second();
    void wait_for(Uint32 deadline);

    void resize_window(int w, int h);
    void open_editor();
    void save_game();
    void next_known_level();
    void record_movement();
    void record_quit();
    // draw_scene, with the camera of a level that has no player to follow placed at its top-left
    // corner: it would never be placed, and such a level never drawn.
    static void draw_level(const level& lvl, screen_position& pos, bool do_draw = true);
    // Draws the scene and swaps the buffers twice, ahead of a level change.
    void show_current_frame_twice();
    void run_console_command(const std::string& text);
    // The player's object when the level has a human player, else null.
    entity* human_player() const;

    level_ptr& level_;
    std::string& level_cfg_;
    std::string& original_level_cfg_;
    bool quit_ = false;

    long long current_second_;
    // Running counts of this second; last_second_ holds the last second's.
    performance_data this_second_;
    performance_data last_second_;

    int skipped_frames_ = 0;
    int cycle_ = 0;
    int death_cycle_ = -1;
    bool paused_ = false;
    bool done_ = false;
    Uint32 start_ticks_;
    int schedule_offset_;
    point last_move_point_;
    std::string last_move_level_;
};
