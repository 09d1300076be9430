// The built-ins that change the level around an object or add visual effects: water and waves,
// currents, level modules, the shift of the whole level, lights, particles, blur, distortion,
// object text, screen flashes, camera shake, the level title and a blocking camera scroll.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/blur.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/light.hpp"
#include "graphics/raster_distortion.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "level/water.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/function_arguments.hpp"
#include "objects/command_callable.hpp"
#include "objects/current_generator.hpp"
#include "objects/custom_object.hpp"

namespace {

// The object that executes the command becomes the area's object value, the one is_underwater can
// hand back for a point in that area.
class add_water_command : public entity_command_callable {
public:
    // The array parameter is really a pointer to the caller's local array, so the four bytes are
    // copied; the command outlives that array.
    add_water_command(const rect& area, const unsigned char color[4]) : area_(area) {
        for (int i = 0; i < 4; ++i)
            color_[i] = color[i];
    }
    void execute(level& lvl, entity& ob) const override {
        // The level's water is created here if it has none yet, so the first add_water in a dry
        // level works like the later ones.
        lvl.get_or_create_water().add_area(area_, color_, variant(&ob));
    }

private:
    rect area_;
    unsigned char color_[4];
};

class add_water_function : public object_function {
public:
    explicit add_water_function(const args_list& args) : object_function("add_water", args, 4, 5) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The four numbers are two corners, x1, y1, x2, y2. This differs from rect_current, whose
        // third and fourth arguments are a width and a height.
        const rect area = rect::from_coordinates(integer_arg(variables, 0), integer_arg(variables, 1),
                                                 integer_arg(variables, 2), integer_arg(variables, 3));
        // These defaults hold for each component separately: the list [0, 0, 200] gives 0, 0, 200
        // and keeps the alpha of 50, and an empty list changes nothing.
        unsigned char color[4] = {70, 0, 0, 50};
        if (has_arg(4)) {
            const variant list = arg(variables, 4);
            FATAL_CHECK(list.is_list(), "MUST PROVIDE COLOR LIST AS FOURTH ARGUMENT TO add_water(), found: "
                                            << list.to_debug_string());
            // Elements after the fourth are ignored. The cast keeps the low eight bits, so 300
            // becomes 44 rather than 255.
            for (std::size_t i = 0; i < list.num_elements() && i < 4; ++i)
                color[i] = static_cast<unsigned char>(integer_argument(list[i]));
        }
        return variant(new add_water_command(area, color));
    }
};

class remove_water_command : public entity_command_callable {
public:
    explicit remove_water_command(const rect& area) : area_(area) {}
    void execute(level& lvl, entity& /*ob*/) const override {
        // An area goes only if its rectangle is the same as this one; overlapping it is not
        // enough. Two areas added with the same corners both go.
        lvl.get_or_create_water().delete_area(area_);
    }

private:
    rect area_;
};

class remove_water_function : public object_function {
public:
    explicit remove_water_function(const args_list& args)
        : object_function("remove_water", args, 4, 4) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The corners are converted in the same way as in add_water, so repeating the four numbers
        // given there yields the rectangle to match. The colour plays no part.
        return variant(new remove_water_command(
            rect::from_coordinates(integer_arg(variables, 0), integer_arg(variables, 1),
                                   integer_arg(variables, 2), integer_arg(variables, 3))));
    }
};

class add_wave_command : public entity_command_callable {
public:
    // Taking a reference to an array of exactly seven makes a wrong length a compile error, which
    // a plain pointer would let through.
    explicit add_wave_command(const int (&v)[7]) {
        for (int i = 0; i < 7; ++i)
            v_[i] = v[i];
    }
    void execute(level& lvl, entity& /*ob*/) const override {
        // Unlike the two water commands above, this one creates no water: a wave needs an existing
        // area to run in, so a level without water is left as it is.
        if (!lvl.get_water()) return;
        diagnostics::out() << "EXECUTE ADD WAVE...\n";
        // Velocity, height and length with their changes are thousandths.
        lvl.get_water()->add_wave(point(v_[0], v_[1]), v_[2] / 1000.0, v_[3] / 1000.0,
                                  v_[4] / 1000.0, v_[5] / 1000.0, v_[6] / 1000.0);
    }

private:
    // In argument order: x, y, x velocity, height, length, change of height, change of length.
    int v_[7];
};

class add_wave_function : public object_function {
public:
    explicit add_wave_function(const args_list& args) : object_function("add_wave", args, 7, 7) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        int v[7];
        // The loop evaluates the arguments from left to right, an order C++ would not promise if
        // they were all written inside one constructor call.
        for (int i = 0; i < 7; ++i)
            v[i] = integer_arg(variables, i);
        return variant(new add_wave_command(v));
    }
};

// The result is the generator object itself and not a command, so executing nothing is needed; it
// is up to the formula to store the value on an object.
class rect_current_function : public object_function {
public:
    explicit rect_current_function(const args_list& args)
        : object_function("rect_current", args, 7, 7) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        int v[7];
        for (int i = 0; i < 7; ++i)
            v[i] = integer_arg(variables, i);
        // The first four values are left, top, width and height; then come the x velocity, the y
        // velocity and the strength.
        return variant(new rect_current_generator(rect(v[0], v[1], v[2], v[3]), v[4], v[5], v[6]));
    }
};

class radial_current_function : public object_function {
public:
    explicit radial_current_function(const args_list& args)
        : object_function("radial_current", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // Separate statements fix the order in which the two arguments are evaluated, which
        // matters if evaluating one has an effect on the other.
        const int intensity = integer_arg(variables, 0);
        const int radius = integer_arg(variables, 1);
        return variant(new radial_current_generator(intensity, radius));
    }
};

// A name that leads out of the level folders is refused as the level loader refuses it, and
// one the level does not hold is reported: neither ends the game.
bool acceptable_module(level& lvl, const char* function, const std::string& name) {
    // The name is checked with its extension, "cave" as "cave.cfg", but looked up among the
    // sub-levels without it. The check comes first, so a refused name gets the loader's reason and
    // not the message about a missing module.
    const std::string problem = level_name_problem(name + ".cfg");
    std::string refusal;
    if (!problem.empty()) {
        refusal = "NAMES THE LEVEL '" + name + ".cfg', WHICH IS REFUSED: " + problem;
    } else if (!lvl.sub_levels().count(name)) {
        refusal = "NAMES A MODULE THE LEVEL " + lvl.id() + " DOES NOT HAVE";
    } else {
        return true;
    }
    // Both refusals end here, with the formula function's name in front, so that the line in the
    // diagnostics shows which call to look for.
    diagnostics::out() << "ERROR: " << function << "('" << name << "') " << refusal
                       << "; NOTHING IS DONE\n";
    return false;
}

class add_level_module_command : public entity_command_callable {
public:
    add_level_module_command(const std::string& id, int x, int y) : id_(id), x_(x), y_(y) {}
    void execute(level& lvl, entity& /*ob*/) const override {
        // The name is checked on execution and not when the formula is evaluated, because only
        // here is there a level whose modules can be looked up.
        if (acceptable_module(lvl, "add_level_module", id_)) lvl.add_sub_level(id_, x_, y_, true);
    }

private:
    std::string id_;
    int x_, y_;
};

class add_level_module_function : public object_function {
public:
    explicit add_level_module_function(const args_list& args)
        : object_function("add_level_module", args, 3, 3) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string id = arg(variables, 0).string_cast();
        const int x = integer_arg(variables, 1);
        const int y = integer_arg(variables, 2);
        return variant(new add_level_module_command(id, x, y));
    }
};

class remove_level_module_command : public entity_command_callable {
public:
    explicit remove_level_module_command(const std::string& id) : id_(id) {}
    void execute(level& lvl, entity& /*ob*/) const override {
        // The same test as for adding: a name the level does not hold is reported, and
        // remove_sub_level is not called with it.
        if (acceptable_module(lvl, "remove_level_module", id_)) lvl.remove_sub_level(id_);
    }

private:
    std::string id_;
};

class remove_level_module_function : public object_function {
public:
    explicit remove_level_module_function(const args_list& args)
        : object_function("remove_level_module", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        return variant(new remove_level_module_command(arg(variables, 0).string_cast()));
    }
};

class shift_level_position_command : public entity_command_callable {
public:
    shift_level_position_command(int x, int y) : x_(x), y_(y) {}
    // The offset goes to the level as a whole; the object that runs the command is not used, so it
    // makes no difference which one does.
    void execute(level& lvl, entity& /*ob*/) const override { lvl.shift_level_position(x_, y_); }

private:
    int x_, y_;
};

class cosmic_shift_function : public object_function {
public:
    explicit cosmic_shift_function(const args_list& args)
        : object_function("cosmic_shift", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const int x = integer_arg(variables, 0);
        const int y = integer_arg(variables, 1);
        return variant(new shift_level_position_command(x, y));
    }
};

class circle_light_function : public object_function {
public:
    explicit circle_light_function(const args_list& args)
        : object_function("circle_light", args, 2, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The local pointer holds the object while the light is built from a reference to it.
        const custom_object_ptr ob = custom_object_argument(arg(variables, 0));
        // The light itself is the value, not a command that would add one; the formula decides
        // where it goes.
        return variant(new circle_light(*ob, integer_arg(variables, 1)));
    }
};

// This base hands execute a custom_object where the entity commands above get a plain entity.
class add_particles_command : public custom_object_command_callable {
public:
    add_particles_command(const std::string& key, const std::string& type)
        : key_(key), type_(type) {}
    void execute(level& /*lvl*/, custom_object& ob) const override {
        ob.add_particle_system(key_, type_);
    }

private:
    std::string key_, type_;
};

class add_particles_function : public object_function {
public:
    explicit add_particles_function(const args_list& args)
        : object_function("add_particles", args, 1, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string key = string_arg(variables, 0);
        // With one argument the key doubles as the type: add_particles('smoke') uses "smoke" for
        // both. A second argument lets one type be added under several keys.
        return variant(new add_particles_command(key, string_arg(variables, 1, key)));
    }
};

class blur_command : public custom_object_command_callable {
public:
    blur_command(int alpha, int fade, int granularity)
        : alpha_(alpha), fade_(fade), granularity_(granularity) {}
    void execute(level& /*lvl*/, custom_object& ob) const override {
        // Zero alpha means no blur at all. As alpha also defaults to 0, a bare blur() takes the
        // object's blur away, whatever the fade and granularity.
        if (alpha_ == 0) {
            ob.set_blur(nullptr);
            return;
        }
        // Alpha and fade are thousandths.
        const blur_info info(alpha_ / 1000.0, fade_ / 1000.0, granularity_);
        // The pointer refers to a local and is good only for the length of this call.
        ob.set_blur(&info);
    }

private:
    int alpha_, fade_, granularity_;
};

class blur_function : public object_function {
public:
    explicit blur_function(const args_list& args) : object_function("blur", args, 0, 3) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // Worked through, blur(500) gives an alpha of 0.5, a fade of 10 / 1000 = 0.01 and a
        // granularity of 1.
        const int alpha = integer_arg(variables, 0, 0);
        const int fade = integer_arg(variables, 1, 10);
        const int granularity = integer_arg(variables, 2, 1);
        return variant(new blur_command(alpha, fade, granularity));
    }
};

class distortion_function : public object_function {
public:
    explicit distortion_function(const args_list& args)
        : object_function("distortion", args, 3, 3) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const int x = integer_arg(variables, 0);
        const int y = integer_arg(variables, 1);
        const int radius = integer_arg(variables, 2);
        // Like the current functions, this returns the object itself, centred on the given point,
        // and leaves its use to the formula.
        return variant(new graphics::radial_distortion(x, y, radius, 5));
    }
};

class text_command : public custom_object_command_callable {
public:
    text_command(const std::string& text, const std::string& font, int size, bool centered)
        : text_(text), font_(font), size_(size), centered_(centered) {}
    void execute(level& /*lvl*/, custom_object& ob) const override {
        // The size is doubled on its way to the object, so the default of 1 arrives as 2 and a
        // size of 3 as 6.
        ob.set_text(text_, font_, size_ * 2, centered_);
    }

private:
    std::string text_, font_;
    int size_;
    bool centered_;
};

class text_function : public object_function {
public:
    explicit text_function(const args_list& args) : object_function("text", args, 1, 4) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string text = string_arg(variables, 0);
        const std::string font = string_arg(variables, 1, "default");
        const int size = integer_arg(variables, 2, 1);
        // The test for the argument comes first, since there is nothing to evaluate in a shorter
        // call; without it the text is not centred.
        const bool centered = has_arg(3) && arg(variables, 3).as_bool();
        return variant(new text_command(text, font, size, centered));
    }
};

class screen_flash_command : public entity_command_callable {
public:
    screen_flash_command(const graphics::color_transform& color,
                         const graphics::color_transform& delta, int duration)
        : color_(color), delta_(delta), duration_(duration) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        screen_color_flash(color_, delta_, duration_);
    }

private:
    graphics::color_transform color_, delta_;
    int duration_;
};

class screen_flash_function : public object_function {
public:
    explicit screen_flash_function(const args_list& args)
        : object_function("screen_flash", args, 2, 3) {}

private:
    // Exactly four elements are required, unlike the colour of add_water, where a shorter list is
    // filled up from defaults.
    static bool four(const variant& v) { return v.is_list() && v.num_elements() == 4; }
    // Components are 16-bit, signed.
    static graphics::color_transform transform(const variant& v) {
        // Reads four elements without looking at the size, so four() must have accepted the list
        // first.
        int c[4];
        // Negative components are kept, so a delta can take colour away cycle by cycle. Values
        // beyond 16 bits wrap: 40000 becomes -25536.
        for (int i = 0; i < 4; ++i)
            c[i] = static_cast<std::int16_t>(integer_argument(v[i]));
        return graphics::color_transform(c[0], c[1], c[2], c[3]);
    }

    variant execute(const game_logic::formula_callable& variables) const override {
        const variant color = arg(variables, 0);
        // The optional argument is the middle one. With two arguments they are colour and
        // duration; with three, argument 1 is the delta and the last is still the duration.
        const variant delta = args().size() == 3 ? arg(variables, 1) : variant();
        const variant duration = arg(variables, args().size() - 1);
        // Must stay ahead of the transforms below, which index the lists unchecked. A delta that
        // evaluates to null passes and counts as not given.
        FATAL_CHECK(four(color) && (delta.is_null() || four(delta)) && duration.is_int(),
                    "BAD ARGUMENT TO screen_flash() FUNCTION: ARGUMENT FORMAT IS "
                    "screen_flash([r,g,b,a], (optional)[dr,dg,db,da], duration)");
        // Without a delta the change is zero in all four components, so the colour stays the same
        // for the whole duration.
        return variant(new screen_flash_command(
            transform(color),
            delta.is_null() ? graphics::color_transform(0, 0, 0, 0) : transform(delta),
            duration.as_int()));
    }
};

class shake_screen_command : public entity_command_callable {
public:
    // The order is that of the formula's arguments: both offsets first, then both velocities.
    explicit shake_screen_command(const int (&v)[4]) : x_(v[0]), y_(v[1]), dx_(v[2]), dy_(v[3]) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        // A reference, not a copy: the shake is written into the shared last drawn position. The
        // values replace those of a shake still running and are not added to them.
        screen_position& camera = last_draw_position();
        camera.shake_x_offset = x_;
        camera.shake_y_offset = y_;
        camera.shake_x_vel = dx_;
        camera.shake_y_vel = dy_;
    }

private:
    int x_, y_, dx_, dy_;
};

class shake_screen_function : public object_function {
public:
    explicit shake_screen_function(const args_list& args)
        : object_function("shake_screen", args, 4, 4) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        int v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = integer_arg(variables, i);
        return variant(new shake_screen_command(v));
    }
};

class title_command : public entity_command_callable {
public:
    title_command(const std::string& text, int duration) : text_(text), duration_(duration) {}
    void execute(level& /*lvl*/, entity& /*ob*/) const override {
        // The title belongs to the scene, not to an object or level, so both parameters of execute
        // go unused.
        set_scene_title(text_, duration_);
    }

private:
    std::string text_;
    int duration_;
};

class title_function : public object_function {
public:
    explicit title_function(const args_list& args) : object_function("title", args, 1, 2) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        const std::string text = string_arg(variables, 0);
        // The text is evaluated in its own statement, before the duration, which is 50 cycles when
        // left out.
        return variant(new title_command(text, integer_arg(variables, 1, 50)));
    }
};

// Blocks for about a second: the game neither processes objects nor reads events meanwhile.
class scroll_to_command : public custom_object_command_callable {
public:
    // The counted pointer keeps the target alive between the evaluation of the formula and the end
    // of the scroll.
    explicit scroll_to_command(const entity_ptr& target) : target_(target) {}
    void execute(level& lvl, custom_object& /*ob*/) const override {
        // A copy, in contrast to shake_screen: the frames below are drawn with a camera of their
        // own that starts from the last drawn position.
        screen_position camera = last_draw_position();
        // The delays alone add up to 50 * 20 = 1000 milliseconds; the time spent drawing comes on
        // top.
        for (int frame = 0; frame != frames; ++frame) {
            draw_scene(lvl, camera, target_.get());
            SDL_GL_SwapBuffers();
            SDL_Delay(20);
        }
    }
    static const int frames = 50;

private:
    entity_ptr target_;
};

class scroll_to_function : public object_function {
public:
    explicit scroll_to_function(const args_list& args) : object_function("scroll_to", args, 1, 1) {}

private:
    variant execute(const game_logic::formula_callable& variables) const override {
        // The target is fixed when the formula is evaluated; the blocking loop starts only when
        // the command is executed.
        return variant(new scroll_to_command(entity_ptr(arg(variables, 0).try_convert<entity>())));
    }
};

// These constants exist for their initialisers, which run at start-up and put the help text and
// the creator into the registries. The number each one keeps is not used here.
const int screen_flash_registered = register_object_function<screen_flash_function>(
    "screen_flash",
    "screen_flash(list int[4] color, (optional) list int[4] delta, int duration): flashes the "
    "screen the given color, and keeps the flash going for duration cycles. If delta is given, the "
    "color of the flash will be changed every cycle until the duration expires.");
const int title_registered = register_object_function<title_function>(
    "title", "title(string text, int duration=50): shows level title text on the screen for "
             "duration cycles");
const int shake_screen_registered = register_object_function<shake_screen_function>(
    "shake_screen", "shake_screen(int x_offset, int y_offset, int x_velocity, int y_velocity): "
                    "makes the screen camera shake");
const int radial_current_registered = register_object_function<radial_current_function>(
    "radial_current", "radial_current(int intensity, int radius) -> current object: creates a "
                      "current generator with the given intensity and radius");
const int distortion_registered = register_object_function<distortion_function>(
    "distortion", "distortion(int, int, int): (currently unsupported");
const int scroll_to_registered = register_object_function<scroll_to_function>(
    "scroll_to", "scroll_to(object target): scrolls the screen to the target object");
// The colour in this text repeats the default in add_water_function::execute; a change to one has
// to be made in the other too.
const int add_water_registered = register_object_function<add_water_function>(
    "add_water", "add_water(int x1, int y1, int x2, int y2, (optional)[r,g,b,a]=[70,0,0,50]): adds "
                 "water of the given color in the given rectangle.");
const int remove_water_registered = register_object_function<remove_water_function>(
    "remove_water", "remove_water(int x1, int y1, int x2, int y2): removes water that has the "
                    "given rectangular area.");
const int add_wave_registered = register_object_function<add_wave_function>(
    "add_wave",
    "add_wave(int x, int y, int xvelocity, int height, int length, int delta_height, int "
    "delta_length): will add a wave with the given characteristics at the surface of the water "
    "above the (x,y) point. (x,y) must be within a body of water. Waves are a visual effect only "
    "and may not display at all on slower devices.");
// The text up to the first colon is listed as the call pattern, so the pattern itself, return
// value included, must not contain one.
const int rect_current_registered = register_object_function<rect_current_function>(
    "rect_current",
    "rect_current(int x, int y, int w, int h, int xvelocity, int yvelocity, int strength) -> "
    "current generator object: creates a current generator object that has a current with the "
    "given parameters. Set the return value of this function to an object's rect_current to "
    "attach it to an object and thus place it in the level.");
const int circle_light_registered = register_object_function<circle_light_function>(
    "circle_light",
    "circle_light(object, radius): creates a circle of light with the given radius");
const int add_particles_registered = register_object_function<add_particles_function>(
    "add_particles",
    "add_particles(string id): adds the particle system with the given id to the object");
// The defaults shown here are written again in blur_function::execute, and the two have to agree.
const int blur_registered = register_object_function<blur_function>(
    "blur", "blur(int alpha=0, int fade=10, int granularity=1): creates a motion blur for the "
            "current object.");
const int text_registered = register_object_function<text_function>(
    "text", "text(string text, (optional)string font='default', (optional)int size=1, "
            "(optional)bool centered=false): adds text for the current object");
// Formulas find the function by the name given here; the constructor passes the same name to its
// base separately, so a renaming has to touch both.
const int add_level_module_registered = register_object_function<add_level_module_function>(
    "add_level_module", "add_level_module(string lvl, int xoffset, int yoffset): adds the level "
                        "module with the given level id at the given offset");
const int remove_level_module_registered =
    register_object_function<remove_level_module_function>(
        "remove_level_module",
        "remove_level_module(string lvl): removes the given level module");
// The formula name differs from that of the command behind it: cosmic_shift makes a
// shift_level_position_command.
const int cosmic_shift_registered = register_object_function<cosmic_shift_function>(
    "cosmic_shift", "cosmic_shift(int xoffset, int yoffet): adjust position of all objects and "
                    "tiles in the level by the given offset");

}  // namespace
