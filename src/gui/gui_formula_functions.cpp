/*
 * Turns five function names in formulas into expressions that, when run, evaluate their arguments
 * and return a command object in a variant. create_function picks the expression by name; its
 * execute does the lookups and any quad building, and the command's own execute then only draws
 * from what it stored, so it can be repeated. The two animation functions share place_frame and
 * the HUD pointer, while draw_number keeps a small table for the whole program. Each expression's
 * execute starts, directly or through place_frame, with the check against static evaluation.
 */
#include "gui/gui_formula_functions.hpp"

#include <GL/glew.h>

#include <memory>

#include "formula/formula_optimizer.hpp"
#include "foundation/asserts.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "gui/gui_algorithm.hpp"
#include "gui/rolling_number.hpp"

namespace {

using game_logic::expression_ptr;
using game_logic::formula_callable;
using game_logic::function_expression;

class draw_animation_command : public gui_command {
public:
    graphics::blit_queue queue;
    void execute(const gui_algorithm&) const override { queue.do_blit(); }
};

// Keeps the frame and the area instead of a prepared queue, so the frame is asked to draw at each
// replay; the shared pointer keeps that frame alive as long as the command exists.
class draw_animation_area_command : public gui_command {
public:
    draw_animation_area_command(std::shared_ptr<frame> f, int x, int y, const rect& area)
        : frame_(std::move(f)), x_(x), y_(y), area_(area) {}
    void execute(const gui_algorithm&) const override {
        frame_->draw(x_, y_, area_, true, false, 0, 0);
    }

private:
    std::shared_ptr<frame> frame_;
    int x_, y_;
    rect area_;
};

class draw_number_command : public gui_command {
public:
    graphics::blit_queue queue;
    void execute(const gui_algorithm&) const override { queue.do_blit(); }
};

class draw_text_command : public gui_command {
public:
    draw_text_command(const_graphical_font_ptr font, const std::string& text, int x, int y)
        : font_(std::move(font)), text_(text), x_(x), y_(y) {}
    void execute(const gui_algorithm&) const override { font_->draw(x_, y_, text_, 2); }

private:
    const_graphical_font_ptr font_;
    std::string text_;
    int x_, y_;
};

// Sets GL's current color, which stays in force for later drawing until something sets another, so
// its place among the commands matters.
class color_command : public gui_command {
public:
    color_command(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
        : r_(r), g_(g), b_(b), a_(a) {}
    void execute(const gui_algorithm&) const override { glColor4ub(r_, g_, b_, a_); }

private:
    unsigned char r_, g_, b_, a_;
};

// The animation the first argument names, and the spot the next two give; the spot is not read
// when the HUD has no such animation. Refused while a formula is folded at parse time.
struct placed_frame {
    std::shared_ptr<frame> f;
    int x = 0, y = 0;
};

// Reads args[0] to args[2], so callers must require at least three arguments; both do in their
// constructors.
placed_frame place_frame(const gui_algorithm& algo, const function_expression::args_list& args,
                         const formula_callable& variables) {
    game_logic::fail_if_static_evaluation();
    placed_frame p;
    p.f = algo.get_frame(args[0]->evaluate(variables).as_string());
    if (!p.f) return p;
    p.x = args[1]->evaluate(variables).as_int();
    p.y = args[2]->evaluate(variables).as_int();
    return p;
}

// Every function makes its command when the formula runs, never once when it is parsed: the
// commands hold what the HUD's animations, fonts and number table give at that time.
class draw_animation_function : public function_expression {
public:
    draw_animation_function(const gui_algorithm* algo, const args_list& args)
        : function_expression("draw_animation", args, 3, 3), algo_(algo) {}

private:
    variant execute(const formula_callable& variables) const override {
        const placed_frame p = place_frame(*algo_, args(), variables);
        if (!p.f) return variant();
        draw_animation_command* cmd = new draw_animation_command;
        variant result(cmd);
        p.f->draw_into_blit_queue(cmd->queue, p.x, p.y, true, false, 0);
        return result;
    }

    // Not owned: the HUD must outlive the expressions made for it.
    const gui_algorithm* algo_;
};

class draw_animation_area_function : public function_expression {
public:
    // Takes 4 to 7 arguments: after the name, x and y come a width, a width and height, or a full
    // x, y, width and height.
    draw_animation_area_function(const gui_algorithm* algo, const args_list& args)
        : function_expression("draw_animation_area", args, 4, 7), algo_(algo) {}

private:
    variant execute(const formula_callable& variables) const override {
        const placed_frame p = place_frame(*algo_, args(), variables);
        if (!p.f) return variant();
        // Arguments 3 to 6 land in slots 0 to 3; the branches below read only the slots their
        // count has filled.
        int values[4];
        for (size_t i = 3; i < args().size(); ++i)
            values[i - 3] = args()[i]->evaluate(variables).as_int();
        rect area;
        if (args().size() == 4) {
            // With only a width given, the height is the frame's height times its scale, halved in
            // integers: height 15 at scale 3 gives 45 / 2 = 22.
            area = rect(0, 0, values[0], (p.f->area().h() * p.f->scale()) / 2);
        } else if (args().size() == 5) {
            area = rect(0, 0, values[0], values[1]);
        } else {
            // Six arguments pass the constructor's range but match no form, and stop here before
            // the unfilled fourth slot is read.
            FATAL_CHECK_EQ(args().size(), 7);
            area = rect(values[0], values[1], values[2], values[3]);
        }
        return variant(new draw_animation_area_command(p.f, p.x, p.y, area));
    }

    const gui_algorithm* algo_;
};

class draw_number_function : public function_expression {
public:
    explicit draw_number_function(const args_list& args)
        : function_expression("draw_number", args, 4, 4) {}

private:
    // The last four distinct calls: an unchanged number reuses its prepared quads.
    struct entry {
        int number = 0, places = 0, x = -1, y = -1;
        variant result;
    };

    variant execute(const formula_callable& variables) const override {
        game_logic::fail_if_static_evaluation();
        // Static, so all draw_number expressions share the entries, and equal calls in different
        // formulas can get the same command object.
        static entry table[4];
        static int misses = 0;
        const int number = args()[0]->evaluate(variables).as_int();
        const int places = args()[1]->evaluate(variables).as_int();
        const int x = args()[2]->evaluate(variables).as_int();
        const int y = args()[3]->evaluate(variables).as_int();
        for (const entry& e : table) {
            if (e.number == number && e.places == places && e.x == x && e.y == y) return e.result;
        }
        draw_number_command* cmd = new draw_number_command;
        variant result(cmd);
        // A refused count of places leaves the table untouched, since entries are written only
        // after this test.
        if (!draw_rolling_number(cmd->queue, number, places, x, y)) {
            raise_type_error("draw_number: the count of places must lie between 0 and " +
                             std::to_string(max_rolling_places) + ", not " +
                             std::to_string(places));
        }
        // Slots are replaced in turn, whichever was used last: the first four misses fill slots 0
        // to 3, the fifth overwrites slot 0.
        entry& e = table[misses++ % 4];
        e.number = number;
        e.places = places;
        e.x = x;
        e.y = y;
        e.result = result;
        return result;
    }
};

class draw_text_function : public function_expression {
public:
    explicit draw_text_function(const args_list& args)
        : function_expression("draw_text", args, 3, 4) {}

private:
    variant execute(const formula_callable& variables) const override {
        game_logic::fail_if_static_evaluation();
        // Counts past the optional font: with three arguments the text is argument 0, with four it
        // is argument 1, and x and y follow it.
        size_t i = 0;
        std::string font_id = "default";
        if (args().size() == 4) font_id = args()[i++]->evaluate(variables).as_string();
        const std::string text = args()[i++]->evaluate(variables).as_string();
        const int x = args()[i++]->evaluate(variables).as_int();
        const int y = args()[i++]->evaluate(variables).as_int();
        const_graphical_font_ptr font = graphical_font::get(font_id);
        if (!font) raise_type_error("draw_text: no font '" + font_id + "'");
        return variant(new draw_text_command(font, text, x, y));
    }
};

class color_function : public function_expression {
public:
    explicit color_function(const args_list& args) : function_expression("color", args, 4, 4) {}

private:
    variant execute(const formula_callable& variables) const override {
        game_logic::fail_if_static_evaluation();
        // The cast below keeps only the low eight bits of each component, so 0 to 255 pass
        // unchanged, 256 becomes 0 and -1 becomes 255.
        unsigned char c[4];
        for (int i = 0; i != 4; ++i)
            c[i] = static_cast<unsigned char>(args()[i]->evaluate(variables).as_int());
        return variant(new color_command(c[0], c[1], c[2], c[3]));
    }
};

}  // namespace

// The five names are matched before the base table sees them, so they win over functions of the
// same name there. Only the fallback uses def, and only the animation functions need the HUD
// pointer.
expression_ptr gui_command_function_symbol_table::create_function(
    const std::string& name, const function_expression::args_list& args,
    const game_logic::formula_callable_definition* def) const {
    if (name == "draw_animation") return expression_ptr(new draw_animation_function(algo_, args));
    if (name == "draw_animation_area")
        return expression_ptr(new draw_animation_area_function(algo_, args));
    if (name == "draw_number") return expression_ptr(new draw_number_function(args));
    if (name == "draw_text") return expression_ptr(new draw_text_function(args));
    if (name == "color") return expression_ptr(new color_function(args));
    return function_symbol_table::create_function(name, args, def);
}
