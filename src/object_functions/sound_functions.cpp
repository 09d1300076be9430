// The built-ins that play music and sound effects: music and music_onetime, sound and sound_loop
// (one of several comma-separated names, picked anew at each run), sound_volume and stop_sound.
// The sound itself, and the refusal of names that lead out of "sounds/" and "music/", are the
// game runtime's, reached through the object functions' hooks.
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/string_utils.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/function_arguments.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/command_callable.hpp"
#include "objects/entity.hpp"

namespace {

// Neither the level nor the object running the command is used: the name and the loop flag are
// enough to start music.
class music_command : public entity_command_callable {
public:
    music_command(const std::string& name, bool loop) : name_(name), loop_(loop) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        // The hooks are fetched when the command runs, not when it is made, so it uses what is
        // installed at that moment.
        const object_functions_hooks& hooks = get_object_functions_hooks();
        // Looped music and one-time music go through different hooks. The chosen one may be null,
        // in which case the command does nothing.
        void (*play)(const std::string&) = loop_ ? hooks.play_music : hooks.play_music_interrupt;
        if (play) play(name_);
    }

private:
    std::string name_;
    bool loop_;
};

template <bool Loop>
class music_function : public object_function {
public:
    explicit music_function(const args_list& args)
        : object_function(Loop ? "music" : "music_onetime", args, 1, 1) {}

private:
    // The name is worked out with the formula and copied into the command; the music starts when
    // the command is executed.
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new music_command(string_arg(variables, 0), Loop));
    }
};

// Keeps the whole list of names and not one choice, so that running the same command again can
// pick a different sound.
class sound_command : public entity_command_callable {
public:
    sound_command(const std::vector<std::string>& names, bool loop) : names_(names), loop_(loop) {}
    void execute(level& /*lvl*/, entity& ob) const override {
        // Must come before the pick, since a remainder by a size of 0 is undefined.
        if (names_.empty()) return;
        // The remainder keeps the index inside the list: with 3 names, a random 7 gives 7 % 3 = 1,
        // the second name. A list of one always gives index 0.
        const std::string& name = names_[std::rand() % names_.size()];
        const object_functions_hooks& hooks = get_object_functions_hooks();
        // The two hooks are tested separately, so a missing looped hook doesn't fall back to
        // playing the sound once.
        if (loop_) {
            if (hooks.play_looped) hooks.play_looped(name, &ob);
        } else if (hooks.play) {
            // The object running the command is passed along with the name, as stop_sound_command
            // does when it stops a sound.
            hooks.play(name, &ob);
        }
    }

private:
    std::vector<std::string> names_;
    bool loop_;
};

template <bool Loop>
class sound_function : public object_function {
public:
    explicit sound_function(const args_list& args)
        : object_function(Loop ? "sound_loop" : "sound", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The split happens once, when the formula is evaluated: "a,b,c" becomes three names for
        // the command to choose from.
        return variant(new sound_command(util::split(string_arg(variables, 0)), Loop));
    }
};

class sound_volume_command : public entity_command_callable {
public:
    explicit sound_volume_command(int volume) : volume_(volume) {}
    // The volume is set on the object that runs the command, not on a setting shared by the whole
    // game.
    void execute(level& /*lvl*/, entity& ob) const override { ob.set_sound_volume(volume_); }

private:
    int volume_;
};

class sound_volume_function : public object_function {
public:
    explicit sound_volume_function(const args_list& args)
        : object_function("sound_volume", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new sound_volume_command(integer_arg(variables, 0)));
    }
};

class stop_sound_command : public entity_command_callable {
public:
    explicit stop_sound_command(const std::string& name) : name_(name) {}
    void execute(level& /*lvl*/, entity& ob) const override {
        const object_functions_hooks& hooks = get_object_functions_hooks();
        // Name and object together tell the hook which sound is meant. Without a hook the command
        // does nothing.
        if (hooks.stop_sound) hooks.stop_sound(name_, &ob);
    }

private:
    std::string name_;
};

class stop_sound_function : public object_function {
public:
    explicit stop_sound_function(const args_list& args)
        : object_function("stop_sound", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The argument is used whole, not split at commas as for sound, so it should name a single
        // sound.
        return variant(new stop_sound_command(string_arg(variables, 0)));
    }
};

// The template flag selects the name passed to object_function, so the flag and the name
// registered here must agree: true goes with music, false with music_onetime.
const int music_registered = register_object_function<music_function<true>>(
    "music", "music(string id): plays the music file given by 'id' in a loop");
const int music_onetime_registered = register_object_function<music_function<false>>(
    "music_onetime", "music_onetime(string id): plays the music file given by 'id' once");
// Here false is the plain sound and true the looped one, again matching the name chosen in the
// constructor.
const int sound_registered = register_object_function<sound_function<false>>(
    "sound", "sound(string id): plays the sound file given by 'id'");
const int sound_loop_registered = register_object_function<sound_function<true>>(
    "sound_loop", "sound_loop(string id): plays the sound file given by 'id' in a loop");
const int sound_volume_registered = register_object_function<sound_volume_function>(
    "sound_volume", "sound_volume(int volume): sets the volume of sound effects");
const int stop_sound_registered = register_object_function<stop_sound_function>(
    "stop_sound",
    "stop_sound(string id): stops the sound that the current object is playing with the given id");

}  // namespace
