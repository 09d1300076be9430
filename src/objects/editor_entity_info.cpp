/*
 * Reads an "editor_info" element into a list of typed variables and writes it back. The
 * constructor makes one pass over the "var" children and fills two lists in step: the full
 * descriptions, and the short form with a name and an x, y or other kind. Nothing here changes
 * either list afterwards, so they keep matching by index.
 */
#include "objects/editor_entity_info.hpp"

#include <iterator>

#include "formula/formula.hpp"
#include "foundation/ksn_utils.hpp"

namespace {

// The "type" texts of the kinds, by kind; the integer kind has none.
const char* const type_texts[] = {"", "x", "y", "level", "label", "text", "boolean"};
static_assert(std::size(type_texts) == editor_variable_info::TYPE_BOOLEAN + 1,
              "one text for every variable kind");

// The search starts after the integer kind, and a text that matches nothing, empty or unknown,
// becomes an integer. "level" matches at index 3 and gives TYPE_LEVEL.
editor_variable_info::VARIABLE_TYPE type_of(const std::string& text) {
    for (int kind = editor_variable_info::TYPE_XPOSITION; kind <= editor_variable_info::TYPE_BOOLEAN;
         ++kind) {
        if (text == type_texts[kind]) return static_cast<editor_variable_info::VARIABLE_TYPE>(kind);
    }
    return editor_variable_info::TYPE_INTEGER;
}

}  // namespace

editor_variable_info::editor_variable_info(ksn::const_node_ptr node)
    : name_(node->attr("name").str()),
      type_(type_of(node->attr("type").str())),
      info_(node->attr("info").str()),
      help_(node->attr("help").str()),
      formula_(game_logic::formula::create_optional_formula(node->attr("value"))) {}

ksn::node_ptr editor_variable_info::write() const {
    ksn::node_ptr node(new ksn::node("var"));
    node->set_attr("name", name_);
    if (!info_.empty()) node->set_attr("info", info_);
    // The kind doubles as the index into type_texts. A variable read with an unknown type is an
    // integer by now, so its text is not written back.
    if (type_ != TYPE_INTEGER) node->set_attr("type", type_texts[type_]);
    return node;
}

editor_entity_info::editor_entity_info(ksn::const_node_ptr node)
    : category_(node->attr("category").str()), help_(node->attr("help").str()) {
    for (const ksn::const_node_ptr& var : ksn::child_nodes(node, "var")) {
        vars_.emplace_back(var);
        const editor_variable_info::VARIABLE_TYPE type = vars_.back().type();
        level_vars_.push_back({vars_.back().variable_name(),
                               type == editor_variable_info::TYPE_XPOSITION   ? level_entity::EDITOR_VARIABLE_X
                               : type == editor_variable_info::TYPE_YPOSITION ? level_entity::EDITOR_VARIABLE_Y
                                                                              : level_entity::EDITOR_VARIABLE_OTHER});
    }
}

// The pointer refers into vars_, so it is valid only as long as this object lives.
const editor_variable_info* editor_entity_info::get_var_info(const std::string& name) const {
    for (const editor_variable_info& var : vars_) {
        if (var.variable_name() == name) return &var;
    }
    return nullptr;
}

ksn::node_ptr editor_entity_info::write() const {
    ksn::node_ptr node(new ksn::node("editor_info"));
    node->set_attr("category", category_);
    for (const editor_variable_info& var : vars_)
        node->add_child(var.write());
    return node;
}
