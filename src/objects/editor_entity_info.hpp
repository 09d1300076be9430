// What the level editor knows of an object type from its "editor_info" element: the palette
// category, a help text, and the object variables it lets the designer edit, each with the kind
// that chooses how it is edited.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formula/formula_fwd.hpp"
#include "foundation/ksn_node.hpp"
#include "level/level_entity.hpp"

class editor_variable_info {
public:
    // ORDER MATTERS: the kinds 1 to 6 are written by their "type" text in this order.
    enum VARIABLE_TYPE {
        TYPE_INTEGER,
        TYPE_XPOSITION,
        TYPE_YPOSITION,
        TYPE_LEVEL,
        TYPE_LABEL,
        TYPE_TEXT,
        TYPE_BOOLEAN
    };

    // From a "var" element; a "value" that does not parse stops the program.
    explicit editor_variable_info(ksn::const_node_ptr node);

    const std::string& variable_name() const { return name_; }
    VARIABLE_TYPE type() const { return type_; }
    const std::string& info() const { return info_; }
    const std::string& help() const { return help_; }
    // The first value of the variable of a newly placed object, evaluated with that object;
    // null when the element gives none.
    const game_logic::const_formula_ptr& formula() const { return formula_; }

    // "name", "info" when not empty, "type" for kinds other than an integer; no help or value.
    ksn::node_ptr write() const;

private:
    std::string name_;
    VARIABLE_TYPE type_;
    std::string info_;
    std::string help_;
    game_logic::const_formula_ptr formula_;
};

class editor_entity_info {
public:
    explicit editor_entity_info(ksn::const_node_ptr node);

    const std::string& category() const { return category_; }
    const std::vector<editor_variable_info>& vars() const { return vars_; }
    const std::string& help() const { return help_; }

    // The first variable of that name, null when there is none.
    const editor_variable_info* get_var_info(const std::string& name) const;
    // The variables as the level shifts them when the editor moves an object.
    const std::vector<level_entity::editor_variable>& level_variables() const {
        return level_vars_;
    }

    // "editor_info" with "category" (also when empty) and one "var" per variable.
    ksn::node_ptr write() const;

private:
    std::string category_;
    std::vector<editor_variable_info> vars_;
    std::string help_;
    std::vector<level_entity::editor_variable> level_vars_;
};

typedef std::shared_ptr<const editor_entity_info> const_editor_entity_info_ptr;
