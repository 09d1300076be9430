// The speech dialog functions: modal sequences of pages that wait for the player's answers, timed
// dialogs the level shows while play goes on, and the stretches of story the player may skip.
#include "object_functions/speech_dialog_functions.hpp"

#include <SDL.h>

#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "formula/formula_profiler.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/command_callable.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"

namespace {

// Main thread only. Sequences started and neither ended nor answered yet.
int speech_dialogs_running = 0;
// Between begin_skip_dialog_sequence and end_skip_dialog_sequence.
bool in_skip_dialog_sequence = false;

const entity* entity_in(const variant& v) {
    return v.is_callable() ? dynamic_cast<const entity*>(v.as_callable()) : nullptr;
}

std::vector<variant> evaluate_all(const game_logic::function_expression::args_list& args,
                                  const game_logic::formula_callable& variables) {
    // The values are fixed when the formula is evaluated, so a command that runs later works with
    // these and does not evaluate its arguments again.
    std::vector<variant> values;
    values.reserve(args.size());
    for (const game_logic::expression_ptr& a : args)
        values.push_back(a->evaluate(variables));
    return values;
}

// One modal sequence: its window on the level's stack and its share of the running count, both
// given back however the sequence ends.
class dialog_sequence {
public:
    // The window must already be on the level's stack: the caller adds it first and builds no
    // sequence when that fails.
    dialog_sequence(level& lvl, custom_object& ob, bool paused, speech_dialog_window_ptr window)
        : lvl_(lvl), ob_(ob), paused_(paused), window_(std::move(window)) {
        ++speech_dialogs_running;
    }
    // Runs on a normal end and also when a page or command throws, so a broken sequence leaves
    // neither its window on the stack nor the count raised.
    ~dialog_sequence() {
        lvl_.remove_speech_dialog(window_);
        release();
    }
    dialog_sequence(const dialog_sequence&) = delete;
    dialog_sequence& operator=(const dialog_sequence&) = delete;

    void run(const std::vector<variant>& elements);

private:
    void run_page(const variant& page);
    // Takes the frame's events; true when the page is done.
    bool take_events(int default_skip);
    // May be called twice: a chosen answer gives the share back early, and the destructor's call
    // then finds released_ set and leaves the count alone.
    void release() {
        if (!released_) --speech_dialogs_running;
        released_ = true;
    }

    level& lvl_;
    custom_object& ob_;
    bool paused_;
    speech_dialog_window_ptr window_;
    bool released_ = false;
};

// A window on the stack or, past the level's limit, none (the level reports it).
void execute_speech_dialog_sequence(level& lvl, custom_object& ob, bool paused,
                                    const std::vector<variant>& elements) {
    // make_speech_dialog is called without a test here. speech_dialog_command::execute returns
    // early when the hook is absent, and nested sequences start from inside that command.
    const object_functions_hooks& hooks = get_object_functions_hooks();
    if (hooks.reset_menu_button) hooks.reset_menu_button();
    speech_dialog_window_ptr window = hooks.make_speech_dialog();
    if (!lvl.add_speech_dialog(window)) return;
    dialog_sequence(lvl, ob, paused, window).run(elements);
}

// Elements are handled in order and share one window. For speaker, ["Hello"], command, ["Bye"] the
// speaker is set, "Hello" waits for the player, the command executes, and then "Bye" is shown. An
// element that is neither a callable nor a list is passed over.
void dialog_sequence::run(const std::vector<variant>& elements) {
    for (const variant& e : elements) {
        if (const entity* speaker = entity_in(e)) {
            window_->set_speaker_and_flip_side(const_entity_ptr(speaker));
        } else if (e.is_callable()) {
            const game_logic::formula_callable* c = e.as_callable();
            if (const auto* cmd = dynamic_cast<const custom_object_command_callable*>(c)) {
                cmd->execute(lvl_, ob_);
            } else if (const auto* cmd = dynamic_cast<const entity_command_callable*>(c)) {
                cmd->execute(lvl_, ob_);
            }
        } else if (e.is_list() && e.num_elements() > 0 && e[0].is_callable()) {
            // A list that starts with a callable is a sequence of its own, with a second window
            // and its own share of the count, which goes from 1 to 2 when the outer sequence is
            // the first and has had no answer yet.
            std::vector<variant> nested;
            for (size_t i = 0; i != e.num_elements(); ++i)
                nested.push_back(e[i]);
            execute_speech_dialog_sequence(lvl_, ob_, paused_, nested);
        } else if (e.is_list()) {
            run_page(e);
        }
    }
}

// Sorts the page into text and answers, turns over frames until it is done, then executes the
// chosen answer. For "Go?", "Yes", [a], "default_skip", "No", [b] the text is "Go?", the answers
// are "Yes" and "No", and default_skip is 1.
void dialog_sequence::run_page(const variant& page) {
    std::vector<std::string> text, options;
    std::vector<variant> option_commands;
    int default_skip = -1;
    bool skip_marked = false;
    for (size_t i = 0; i != page.num_elements(); ++i) {
        const variant& e = page[i];
        if (e.is_string() && e.as_string() == "default_skip") {
            skip_marked = true;
        } else if (e.is_list() && !text.empty()) {
            // A string counts as text until a list follows it; then it moves to the answers. Both
            // vectors grow together here, so an answer's index also finds its commands.
            options.push_back(text.back());
            text.pop_back();
            option_commands.push_back(e);
            if (skip_marked) default_skip = int(options.size()) - 1;
            skip_marked = false;
        } else {
            text.push_back(e.as_string());
        }
    }
    // A window the level retired when it finished the last page shows this one again.
    if (!paused_ && !lvl_.holds_speech_dialog(window_)) lvl_.add_speech_dialog(window_);
    window_->set_text(text);
    window_->set_options(options);
    for (;;) {
        if (!paused_) {
            lvl_.process();
            lvl_.fire_draw_event();
        }
        bool done = take_events(default_skip);
        if (!paused_) {
            // The level retires its top window once that reports itself finished.
            if (!lvl_.holds_speech_dialog(window_)) done = true;
        } else if (!done) {
            // With the level standing still, the window has to be advanced from here.
            done = window_->process();
        }
        // Drawn also on the turn that ends the page, since the loop is left after the frame. The
        // delay holds it to at most 50 turns a second.
        draw_scene(lvl_, last_draw_position(), lvl_.player().get(), true);
        SDL_GL_SwapBuffers();
        SDL_Delay(20);
        if (done) break;
    }
    // A page skipped over takes its marked answer, whichever page the skip began on.
    const object_functions_hooks& hooks = get_object_functions_hooks();
    if (default_skip >= 0 && hooks.is_skipping_game && hooks.is_skipping_game()) {
        window_->set_option_selected(default_skip);
    }
    const int chosen = window_->option_selected();
    if (!options.empty() && chosen >= 0 && chosen < int(option_commands.size())) {
        // Given back before the commands run: is_speech_dialog_running() then no longer counts
        // this sequence, and a speech_dialog among the answer's commands that finds a count of 0
        // sends the begin event again.
        release();
        ob_.execute_command(option_commands[size_t(chosen)]);
    }
    // Elements after this page, such as a nested sequence, may draw more frames, and the old
    // answers must not stay on the window for them.
    window_->set_options(std::vector<std::string>());
}

// Empties the event queue for this frame. Once the window has said it is done, later keys and
// mouse events in the queue are still removed but no longer reach it, so one burst of input does
// not act on a finished page.
bool dialog_sequence::take_events(int default_skip) {
    const object_functions_hooks& hooks = get_object_functions_hooks();
    bool done = false, quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_USEREVENT:
                // The type is tested first because a user event carries no key data to read.
                if (event.type == SDL_USEREVENT || event.key.keysym.sym == SDLK_ESCAPE) {
                    if (hooks.start_skipping_game) hooks.start_skipping_game();
                    if (default_skip >= 0) window_->set_option_selected(default_skip);
                    break;
                }
                if (!done) done = window_->key_press(event);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (!done) done = window_->key_press(event);
                break;
            case SDL_QUIT:
                if (hooks.quit_game) hooks.quit_game();
                quit = true;
                break;
            default:
                break;
        }
    }
    // Polling took the event off the queue, so one is put back for code that polls afterwards.
    // This waits until the loop is over, as an event pushed inside it would be polled again at
    // once and the loop would not end.
    if (quit) {
        SDL_Event q = SDL_Event();
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    }
    return done;
}

class speech_dialog_command : public custom_object_command_callable {
public:
    speech_dialog_command(std::vector<variant> args, bool paused)
        : args_(std::move(args)), paused_(paused) {}

    void execute(level& lvl, custom_object& ob) const override;

private:
    std::vector<variant> args_;
    bool paused_;
};

// What a sequence changes for its time, put back however it ends.
class dialog_scope {
public:
    // was_in_dialog_ has to be read before the flag is set below, or the destructor would restore
    // true even for the outermost dialog.
    explicit dialog_scope(level& lvl)
        : lvl_(lvl),
          events_(formula_profiler::event_call_stack.set_aside()),
          was_in_dialog_(lvl.in_dialog()) {
        lvl.set_in_dialog(true);
        const object_functions_hooks& hooks = get_object_functions_hooks();
        if (hooks.lock_local_controls) controls_ = hooks.lock_local_controls(0);
    }
    ~dialog_scope() {
        controls_.reset();
        // Puts back the earlier value, not false: a dialog started by an answer of another one
        // ends while the outer dialog still goes on.
        lvl_.set_in_dialog(was_in_dialog_);
        // A skip begun in the outermost dialog ends with it, unless a skippable stretch goes on.
        const object_functions_hooks& hooks = get_object_functions_hooks();
        if (!was_in_dialog_ && !in_skip_dialog_sequence && hooks.stop_skipping_game) {
            hooks.stop_skipping_game();
        }
        formula_profiler::event_call_stack.restore(events_);
    }
    dialog_scope(const dialog_scope&) = delete;
    dialog_scope& operator=(const dialog_scope&) = delete;

private:
    level& lvl_;
    std::vector<formula_profiler::custom_object_event_frame> events_;
    bool was_in_dialog_;
    std::shared_ptr<void> controls_;
};

void speech_dialog_command::execute(level& lvl, custom_object& ob) const {
    // Leaves before anything is changed: when windows cannot be made, no begin event is sent and
    // no controls are locked.
    if (!get_object_functions_hooks().make_speech_dialog) return;
    if (speech_dialogs_running == 0) {
        // A copy, as handlers may add or remove objects while the loop walks the list. A sequence
        // started while another is counted as running sends no begin event.
        const std::vector<level_entity_ptr> chars = lvl.get_chars();
        for (const level_entity_ptr& c : chars)
            c->handle_event(OBJECT_EVENT_BEGIN_DIALOG);
    }
    const dialog_scope scope(lvl);
    execute_speech_dialog_sequence(lvl, ob, paused_, args_);
}

template <bool Paused>
class modal_dialog_function : public game_logic::function_expression {
public:
    explicit modal_dialog_function(const args_list& args)
        : function_expression(Paused ? "paused_speech_dialog" : "speech_dialog", args, 1, -1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new speech_dialog_command(evaluate_all(args(), variables), Paused));
    }
};

typedef modal_dialog_function<false> speech_dialog_function;
typedef modal_dialog_function<true> paused_speech_dialog_function;

// Hands its window to the level and returns at once. It touches neither the running count nor the
// in-dialog flag, so is_speech_dialog_running() does not see it.
class transient_speech_dialog_command : public custom_object_command_callable {
public:
    transient_speech_dialog_command(const_entity_ptr speaker, std::vector<std::string> text,
                                    int duration)
        : speaker_(std::move(speaker)), text_(std::move(text)), duration_(duration) {}

    void execute(level& lvl, custom_object& ob) const override {
        const object_functions_hooks& hooks = get_object_functions_hooks();
        if (!hooks.make_speech_dialog) return;
        const speech_dialog_window_ptr d = hooks.make_speech_dialog();
        // The fallback is the object the command runs on, which is not known before execution;
        // that is why a null speaker is carried this far.
        d->set_speaker(speaker_ ? speaker_ : const_entity_ptr(&ob), false);
        d->set_text(text_);
        d->set_expiration(duration_);
        lvl.add_speech_dialog(d);
    }

private:
    const_entity_ptr speaker_;
    std::vector<std::string> text_;
    int duration_;
};

class transient_speech_dialog_function : public game_logic::function_expression {
public:
    explicit transient_speech_dialog_function(const args_list& args)
        : function_expression("transient_speech_dialog", args, 1, -1) {}

private:
    // Speaker and duration hold for the text lists after them until changed. For 50, ["a"], 80,
    // ["b"] the first dialog gets 50 cycles and the second 80; a list before any integer gets 100.
    variant execute(const game_logic::formula_callable& variables) const override {
        const_entity_ptr speaker;
        int duration = 100;
        std::vector<variant> commands;
        for (const game_logic::expression_ptr& a : args()) {
            const variant v = a->evaluate(variables);
            if (const entity* e = entity_in(v)) {
                speaker.reset(e);
            } else if (v.is_int()) {
                duration = v.as_int();
            } else if (v.is_list()) {
                std::vector<std::string> text;
                for (size_t i = 0; i != v.num_elements(); ++i)
                    text.push_back(v[i].as_string());
                commands.push_back(
                    variant(new transient_speech_dialog_command(speaker, text, duration)));
            } else {
                FATAL_CHECK(false,
                            "UNRECOGNIZED ARGUMENT to transient_speech_dialog: " << v.to_debug_string());
            }
        }
        // Each runs by pushing its dialog on the level's stack: the first text list goes last.
        std::vector<variant> reversed(commands.rbegin(), commands.rend());
        return variant(&reversed);
    }
};

class skip_sequence_command : public custom_object_command_callable {
public:
    explicit skip_sequence_command(bool begin) : begin_(begin) {}

    void execute(level& /*lvl*/, custom_object& /*ob*/) const override {
        // While this is set, dialog_scope leaves a skip running when its dialog ends, so the skip
        // carries on from one dialog to the next inside the stretch.
        in_skip_dialog_sequence = begin_;
        const object_functions_hooks& hooks = get_object_functions_hooks();
        if (!begin_ && hooks.stop_skipping_game) hooks.stop_skipping_game();
    }

private:
    bool begin_;
};

class begin_skip_dialog_sequence_function : public game_logic::function_expression {
public:
    explicit begin_skip_dialog_sequence_function(const args_list& args)
        : function_expression("begin_skip_dialog_sequence", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new skip_sequence_command(true));
    }
};

class end_skip_dialog_sequence_function : public game_logic::function_expression {
public:
    explicit end_skip_dialog_sequence_function(const args_list& args)
        : function_expression("end_skip_dialog_sequence", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        diagnostics::out() << "ENDDIALOG\n";
        return variant(new skip_sequence_command(false));
    }
};

// The constant exists for its initializer: running the lambda during static initialization enters
// the functions in the table. Its value is that of the last registration.
const int registered = [] {
    register_object_function<transient_speech_dialog_function>(
        "transient_speech_dialog",
        "transient_speech_dialog(...): schedules a sequence of speech dialogs to be shown. "
        "Arguments may include a list of strings, which contain text. An integer which sets the "
        "duration of the dialog. An object which sets the speaker.");
    register_object_function<begin_skip_dialog_sequence_function>(
        "begin_skip_dialog_sequence",
        "begin_skip_dialog_sequence(): command that will cause everything up until the next time "
        "end_skip_dialog_sequence() is called to be considered a single storyline sequence. If "
        "the player selects to skip the sequence between now and then everything up until the "
        "call to end_skip_dialog_sequence() will be skipped.");
    register_object_function<end_skip_dialog_sequence_function>(
        "end_skip_dialog_sequence",
        "end_skip_dialog_sequence(): ends the sequence begun with begin_skip_dialog_sequence().");
    register_object_function<speech_dialog_function>(
        "speech_dialog",
        "speech_dialog(...): schedules a sequence of speech dialogs to be shown modally. "
        "Arguments may include a list of strings, which contain text. An integer which sets the "
        "duration of the dialog. An object which sets the speaker. A string by itself indicates "
        "an option that should be shown for the player to select from. A string should be "
        "followed by a list of commands that will be executed should the player choose that "
        "option.");
    return register_object_function<paused_speech_dialog_function>(
        "paused_speech_dialog",
        "paused_speech_dialog(...): like speech_dialog(), except the game is paused while the "
        "dialog is displayed.");
}();

}  // namespace

bool is_speech_dialog_running() {
    return speech_dialogs_running > 0;
}
