// The play loop's timing helpers: time spent waiting for the other players' input is taken out
// of the frame schedule.
#pragma once

// Held while the game waits for remote input. Scopes nest; only the outermost one counts.
class pause_scope {
public:
    pause_scope();
    ~pause_scope();
    pause_scope(const pause_scope&) = delete;
    pause_scope& operator=(const pause_scope&) = delete;

private:
    int start_ticks_;
    bool outermost_;
};

// Milliseconds spent inside outermost pause scopes since start-up; the frame schedule adds them
// to its deadlines.
int paused_time_total();

// The skip counter: while it is above 0 a dialog sequence is being fast-forwarded, every speech
// dialog finishing at its first update. Starting adds one; stopping sets it back to 0.
void start_skipping_game();
void stop_skipping_game();
bool is_skipping_game();
