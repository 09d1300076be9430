// The scripted HUD of a level: a HUD file ("data/gui/" + name + ".cfg") whose "on_process"
// formula runs every second level cycle and whose "on_draw" formula returns drawing commands,
// with animations of its own and other HUDs it includes, drawn after it.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"

class gui_algorithm;
typedef boost::intrusive_ptr<gui_algorithm> gui_algorithm_ptr;

// A HUD name or include list that cannot be loaded: an absolute name or one with "..", a name
// with no HUD file, or HUDs including each other in a cycle. The message names the HUD.
class gui_algorithm_error : public std::runtime_error {
public:
    explicit gui_algorithm_error(const std::string& message) : std::runtime_error(message) {}
};

// The evaluation budget (steps, and elements made) of a HUD's formula when it is read, and again
// each time it runs.
const long long hud_formula_budget = 1000000;

class gui_algorithm : public game_logic::formula_callable {
public:
    // The HUDs by name, each loaded once for the run; includes come from here too, so a HUD that
    // several include is one instance. Throws gui_algorithm_error for a refused name, a missing
    // file or a cycle of includes; a malformed file stops the program in the KSN parser.
    static gui_algorithm_ptr get(const std::string& name);
    static gui_algorithm_ptr create(const std::string& name);

    // An "on_process" or "on_draw" that fails while it is read (beyond its budget, a type error
    // while folding) throws gui_algorithm_error; an animation the frame refuses is reported and
    // left out. The reports name the file, or the one the element's values were read from.
    explicit gui_algorithm(ksn::const_node_ptr node, const std::string& file = std::string());
    ~gui_algorithm() override;

    // A new level took the HUD: the cycle starts again and the HUD and its includes get a new
    // scratch object.
    void new_level();
    void set_object(const game_logic::formula_callable_ptr& obj);

    // The level is passed as the callable its formulas see. At the start of every level cycle.
    // Its formulas run under their budget; one that fails is reported, and the HUD runs and draws
    // nothing of its own from then on (its includes go on).
    void process(const game_logic::formula_callable& lvl);
    // Every drawn frame, with the level's status layer.
    void draw(const game_logic::formula_callable& lvl);

    // Runs the commands of a draw result; lists nest, values that are no command are ignored.
    void execute_command(const variant& v) const;

    // Null when the HUD has no animation of that id.
    std::shared_ptr<frame> get_frame(const std::string& id) const;

    // The type's animation when the type id is known to the object hooks, else the HUD's own; a
    // time of -1 plays the animation at the HUD's cycle.
    void draw_animation(const std::string& object_type, const std::string& anim, int x, int y,
                        int time = -1) const;
    void color(unsigned char r, unsigned char g, unsigned char b, unsigned char a) const;

    int cycle() const { return cycle_; }

    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    game_logic::formula_ptr read_formula(const ksn::value& text, const char* key,
                                         game_logic::function_symbol_table* symbols);
    // False, after the report, when the formula failed.
    bool run_formula(const game_logic::formula& f, const char* key, variant* result);

    std::string file_;
    bool failed_ = false;
    const game_logic::formula_callable* level_ = nullptr;
    game_logic::formula_ptr draw_formula_;
    game_logic::formula_ptr process_formula_;
    int cycle_ = 0;
    std::map<std::string, std::shared_ptr<frame>> frames_;
    game_logic::formula_callable_ptr object_;
    variant cached_draw_commands_;
    std::vector<gui_algorithm_ptr> includes_;
};

// The slots of the values a HUD's formulas read: level, object, cycle, screen_width,
// screen_height.
const game_logic::formula_callable_definition& gui_algorithm_definition();
