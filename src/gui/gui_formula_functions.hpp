// The drawing functions of HUD "on_draw" formulas and the commands they return: formulas build
// their drawing once, the HUD replays the commands while nothing changes.
#pragma once

#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"

class gui_algorithm;

// Commands show nothing to formulas: every key reads null.
class gui_command : public game_logic::formula_callable {
public:
    variant get_value(const std::string&) const override { return variant(); }
    virtual void execute(const gui_algorithm& algo) const = 0;
};

// "draw_animation", "draw_animation_area", "draw_number", "draw_text" and "color" for the HUD it
// was made for; every other name goes to the formula language's own functions.
class gui_command_function_symbol_table : public game_logic::function_symbol_table {
public:
    explicit gui_command_function_symbol_table(const gui_algorithm* algo) : algo_(algo) {}

    game_logic::expression_ptr create_function(
        const std::string& name, const game_logic::function_expression::args_list& args,
        const game_logic::formula_callable_definition* def) const override;

private:
    const gui_algorithm* algo_;
};
