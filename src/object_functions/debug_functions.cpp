// The debug functions: lines printed over the game and to the diagnostics stream while debug mode
// is on, a value passed through with a message, and a console over the frozen game whose lines
// run on the object.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_grammar.hpp"
#include "formula/formula_tokenizer.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "gui/text_entry_widget.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/command_callable.hpp"
#include "objects/entity.hpp"

namespace {

void print_debug_line(const std::string& text) {
    const object_functions_hooks& hooks = get_object_functions_hooks();
    if (hooks.add_debug_message) hooks.add_debug_message(text);
    diagnostics::out() << "CONSOLE: " << text << "\n";
}

void add_overlay_line(const std::string& text) {
    const object_functions_hooks& hooks = get_object_functions_hooks();
    if (hooks.add_debug_message) hooks.add_debug_message(text);
}

class debug_command : public entity_command_callable {
public:
    explicit debug_command(std::string text) : text_(std::move(text)) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override { print_debug_line(text_); }

private:
    std::string text_;
};

class debug_function : public game_logic::function_expression {
public:
    explicit debug_function(const args_list& args) : function_expression("debug", args, 1, -1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        if (!preferences::debug()) return variant();
        std::string text;
        for (size_t i = 0; i != args().size(); ++i) {
            if (i > 0) text += " ";
            text += args()[i]->evaluate(variables).to_debug_string();
        }
        return variant(new debug_command(text));
    }
};

class debug_fn_function : public game_logic::function_expression {
public:
    explicit debug_fn_function(const args_list& args)
        : function_expression("debug_fn", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const variant value = args()[1]->evaluate(variables);
        if (preferences::debug()) print_debug_line(args()[0]->evaluate(variables).to_debug_string());
        return value;
    }
};

// A console of its own over the frozen game: each line typed runs on the object, its result
// shown on the overlay; Up and Down walk the lines of this opening.
class debug_console_command : public entity_command_callable {
public:
    void execute(level& lvl, entity& ob) const override;

private:
    void run_line(entity& ob) const;
    void key_pressed(SDLKey key, entity& ob) const;

    // Made at the first opening: the command may be made while a formula is compiled, on any
    // thread, where no widget may be.
    mutable std::unique_ptr<gui::text_entry_widget> entry_;
    mutable std::vector<std::string> history_;
    // 0 to the number of lines, which stands past the end (an empty entry).
    mutable int history_pos_ = 0;
};

void debug_console_command::execute(level& lvl, entity& ob) const {
    if (!entry_) {
        entry_.reset(new gui::text_entry_widget);
        entry_->set_loc(10, 300);
        entry_->set_dim(300, 20);
    }
    history_.clear();
    history_pos_ = 0;
    bool quit = false;
    for (bool close = false; !close;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // The player's quit closes the console and goes back to the play loop.
            if (event.type == SDL_QUIT) {
                quit = close = true;
                continue;
            }
            if (event.type == SDL_KEYDOWN) {
                close = event.key.keysym.sym == SDLK_ESCAPE || quit;
                key_pressed(event.key.keysym.sym, ob);
            }
            entry_->process_event(event, false);
        }
        draw_scene(lvl, last_draw_position(), lvl.player().get(), true);
        entry_->draw();
        SDL_GL_SwapBuffers();
        SDL_Delay(20);
    }
    if (quit) {
        SDL_Event q = SDL_Event();
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    }
}

void debug_console_command::key_pressed(SDLKey key, entity& ob) const {
    const int lines = int(history_.size());
    if (key == SDLK_RETURN) {
        history_.push_back(entry_->text());
        history_pos_ = int(history_.size());
        entry_->set_text("");
        run_line(ob);
    } else if (key == SDLK_UP) {
        if (history_pos_ > 0) entry_->set_text(history_[size_t(--history_pos_)]);
    } else if (key == SDLK_DOWN) {
        if (lines > 0 && history_pos_ < lines - 1) {
            entry_->set_text(history_[size_t(++history_pos_)]);
        } else {
            history_pos_ = lines;
            entry_->set_text("");
        }
    }
}

void debug_console_command::run_line(entity& ob) const {
    try {
        const game_logic::const_formula_ptr f = compile_console_formula(history_.back());
        const variant result = f->execute(ob);
        ob.execute_command(result);
        add_overlay_line(result.to_debug_string());
    } catch (const game_logic::formula_error&) {
        add_overlay_line("error parsing formula");
    } catch (const formula_tokenizer::token_error&) {
        add_overlay_line("error parsing formula");
    } catch (const std::exception&) {
        add_overlay_line("unknown error parsing formula");
    }
}

class debug_console_function : public game_logic::function_expression {
public:
    explicit debug_console_function(const args_list& args)
        : function_expression("debug_console", args, 0, 0) {}

private:
    variant execute(const game_logic::formula_callable& /*variables*/) const override {
        return variant(new debug_console_command);
    }
};

const int registered = [] {
    register_object_function<debug_function>("debug", "debug(...): outputs arguments to the console");
    register_object_function<debug_fn_function>(
        "debug_fn", "debug(msg, expr): evaluates and returns expr. Will print 'msg' to stderr");
    return register_object_function<debug_console_function>(
        "debug_console", "debug_console(): provides an interactive debugging console");
}();

}  // namespace
