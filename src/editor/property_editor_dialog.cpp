/*
 * Shows one object's picture, difficulty range, label and editor variables, with buttons that
 * change them. set_entity() picks the object and init() builds every widget from its current
 * state. Each button calls a change method, which writes the new value to the object and runs
 * init() again, so the dialog shows what is now stored. Labels are chosen in a popup kept in
 * context_menu_, whose selection comes back through set_enum_property(). The change methods use
 * entity_ unchecked and so need an object to be set.
 */
#include "editor/property_editor_dialog.hpp"

#include "editor/choose_level_dialog.hpp"
#include "editor/editor.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "formula/formula_variable_storage.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/image_widget.hpp"
#include "gui/label.hpp"
#include "gui/text_entry_widget.hpp"
#include "objects/custom_object.hpp"
#include "objects/editor_entity_info.hpp"
#include "runtime/debug_console.hpp"

namespace editor_dialogs {

namespace {

// The difficulty blocks' buttons sit tighter than the others.
gui::widget_ptr small_button(const std::string& text, const std::string& tooltip,
                             const std::function<void()>& action) {
    gui::widget_ptr b = caption_button(text, action);
    b->set_dim(b->width() - 10, b->height() - 4);
    b->set_tooltip(tooltip);
    return b;
}

// Pads a single character to two, so the column keeps its width: 5 gives " 5", 10 stays "10", and
// -1, which stands for no limit set, gives " -".
std::string difficulty_text(int d) {
    const std::string text = d == -1 ? "-" : std::to_string(d);
    return text.size() == 1 ? " " + text : text;
}

// The difficulty limits belong to custom_object, so an entity of another class stops the program
// here instead of being edited.
custom_object& as_object(entity& e) {
    custom_object* obj = dynamic_cast<custom_object*>(&e);
    FATAL_CHECK(obj, "ENTITY IS NOT AN OBJECT");
    return *obj;
}

// Asks for a text under "Label:"; false when the designer left with Escape.
bool ask_text(std::string* out) {
    // show_modal() returns only once the dialog is closed, so the entry can be read right after
    // it. An empty text still counts as an answer; only cancelling gives false and leaves the
    // output untouched.
    gui::dialog d(200, 200, 400, 200);
    d.add_widget(white_label("Label:"));
    std::shared_ptr<gui::text_entry_widget> entry(new gui::text_entry_widget);
    d.add_widget(entry);
    d.show_modal();
    if (d.cancelled()) return false;
    *out = entry->text();
    return true;
}

void report(const std::string& message) {
    diagnostics::out() << message << "\n";
    debug_console::add_message(message);
}

// The object's own value of the name when it is a string, else empty.
std::string string_value(const entity& e, const std::string& name) {
    // The type is tested first, so an unset or numeric value gives an empty string and is never
    // converted.
    const variant v = e.query_value(name);
    return v.is_string() ? v.as_string() : std::string();
}

}  // namespace

property_editor_dialog::property_editor_dialog(editor& e)
    : editor_side_dialog(e, graphics::screen_width() - 220, 160, 220, 440) {
    // Until set_entity() gives an object, init() only clears the dialog.
    init();
}

property_editor_dialog::~property_editor_dialog() = default;

void property_editor_dialog::set_entity(entity_ptr e) {
    entity_ = e;
    init();
}

void property_editor_dialog::init() {
    clear();
    // A rebuild also drops the popup, whose labels were gathered for the object and variable shown
    // before.
    context_menu_.reset();
    if (!entity_) return;
    set_padding(5);
    custom_object& obj = as_object(*entity_);

    const frame& f = entity_->current_frame();
    std::shared_ptr<gui::image_widget> picture(new gui::image_widget(f.img()));
    // Only the frame's area of the image is shown, at the frame's own scale: an area of 32 x 48 at
    // scale 2 takes 64 x 96.
    picture->set_area(f.area());
    picture->set_dim(f.area().w() * f.scale(), f.area().h() * f.scale());

    gui::grid_ptr difficulty(new gui::grid(3));
    difficulty->add_col(white_label(difficulty_text(obj.min_difficulty())))
        .add_col(small_button("-", "Decrease minimum difficulty",
                              [this]() { change_min_difficulty(-1); }))
        .add_col(small_button("+", "Increase minimum difficulty",
                              [this]() { change_min_difficulty(1); }));
    difficulty->add_col(white_label(difficulty_text(obj.max_difficulty())))
        .add_col(small_button("-", "Decrease maximum difficulty",
                              [this]() { change_max_difficulty(-1); }))
        .add_col(small_button("+", "Increase maximum difficulty",
                              [this]() { change_max_difficulty(1); }));

    gui::grid_ptr top(new gui::grid(2));
    top->add_col(picture).add_col(difficulty);
    add_widget(top, 10, 10);

    if (!entity_->label().empty()) add_widget(white_label(entity_->label()));
    add_widget(caption_button("Set Label", [this]() { change_label(); }));

    const const_editor_entity_info_ptr info = entity_->editor_info();
    // An object without editor variables ends here, with just its picture, difficulty and label.
    if (!info || info->vars().empty()) return;
    const game_logic::formula_variable_storage* vars = entity_->vars();
    for (const editor_variable_info& var : info->vars()) {
        const std::string name = var.variable_name();
        if (var.type() == editor_variable_info::TYPE_XPOSITION ||
            var.type() == editor_variable_info::TYPE_YPOSITION)
            continue;
        // An object may have no variable storage; its variables are then listed with a null value.
        const variant stored = vars ? vars->query_value(name) : variant();
        add_widget(white_label(name + ": " + stored.to_debug_string()));
        switch (var.type()) {
        case editor_variable_info::TYPE_TEXT:
        case editor_variable_info::TYPE_LEVEL:
        case editor_variable_info::TYPE_LABEL: {
            const std::string current = string_value(*entity_, name);
            const editor_variable_info::VARIABLE_TYPE type = var.type();
            const char* unset = type == editor_variable_info::TYPE_TEXT    ? "(set text)"
                                : type == editor_variable_info::TYPE_LEVEL ? "(set level)"
                                                                           : "(set label)";
            // The name and type are captured by value because the button is pressed long after
            // this loop has ended. The caption is the current text, or the prompt when the value
            // is empty or no string.
            add_widget(caption_button(current.empty() ? unset : current, [this, name, type]() {
                if (type == editor_variable_info::TYPE_TEXT) {
                    change_text_property(name);
                } else if (type == editor_variable_info::TYPE_LEVEL) {
                    change_level_property(name);
                } else {
                    change_label_property(name);
                }
            }));
            break;
        }
        case editor_variable_info::TYPE_BOOLEAN:
            diagnostics::out() << "CURRENT VALUE: " << (entity_->query_value(name).as_bool() ? 1 : 0)
                               << "\n";
            add_widget(caption_button("toggle", [this, name]() { toggle_property(name); }));
            break;
        // Each type not named above is treated as a number and gets four step buttons.
        default: {
            gui::grid_ptr steps(new gui::grid(4));
            for (int amount : {-10, -1, 1, 10}) {
                steps->add_col(caption_button(amount > 0 ? "+" + std::to_string(amount)
                                                      : std::to_string(amount),
                                           [this, name, amount]() { change_property(name, amount); }));
            }
            add_widget(steps);
            break;
        }
        }
    }
}

void property_editor_dialog::change_min_difficulty(int delta) {
    custom_object& obj = as_object(*entity_);
    const int v = obj.min_difficulty() + delta;
    // Anything below 0 becomes -1: stepping down from 0 or from -1 both end at -1, and stepping up
    // from -1 gives 0.
    obj.set_min_difficulty(v < 0 ? -1 : v);
    init();
}

void property_editor_dialog::change_max_difficulty(int delta) {
    custom_object& obj = as_object(*entity_);
    const int v = obj.max_difficulty() + delta;
    // The same floor as for the minimum; the two limits are changed independently of each other.
    obj.set_max_difficulty(v < 0 ? -1 : v);
    init();
}

void property_editor_dialog::change_label() {
    std::string text;
    // Escape leaves the label, which other objects and scripts may refer to.
    if (!ask_text(&text)) return;
    level& lvl = editor_.get_level();
    const entity_ptr e = entity_;
    // The object is taken out before its label changes and added again after, so the level
    // receives it with the new label already set. The local pointer holds the object meanwhile.
    lvl.remove_character(e);
    e->set_label(text);
    lvl.add_character(e);
    init();
}

void property_editor_dialog::change_text_property(const std::string& name) {
    std::string text;
    if (!ask_text(&text)) return;
    if (game_logic::formula_variable_storage* vars = entity_->vars()) vars->set_value(name, variant(text));
    init();
}

void property_editor_dialog::change_level_property(const std::string& name) {
    const std::string chosen = show_choose_level_dialog("Set " + name);
    // An empty answer means no level was chosen, and the property keeps its value.
    if (chosen.empty()) return;
    entity_->set_value(name, variant(chosen));
    init();
}

void property_editor_dialog::change_label_property(const std::string& name) {
    const const_editor_entity_info_ptr info = entity_->editor_info();
    const editor_variable_info* var = info ? info->get_var_info(name) : nullptr;
    // The variable's description is needed below to know which level the labels come from.
    if (!var) return;
    level& edited = editor_.get_level();
    std::vector<std::string> all;
    // The variable's info may name another property of the object that holds a level id. If that
    // property holds "cave", the labels of level cave are offered; if info is empty or is the
    // edited level's id, or the property holds no string, the edited level's own are.
    const std::string other = var->info().empty() || var->info() == edited.id()
                                  ? std::string()
                                  : string_value(*entity_, var->info());
    // The edited level is asked directly rather than loaded, so labels set since the last save are
    // offered too.
    if (!other.empty() && other != edited.id()) {
        try {
            load_level_to_read(other)->get_labels(all);
        } catch (const std::exception& e) {
            // An unreadable level is reported and leaves both the property and the dialog as they
            // were.
            report("No labels to offer for " + name + ": level " + other + " cannot be read: " +
                   e.what());
            return;
        }
    } else {
        edited.get_labels(all);
    }
    std::vector<std::string> labels;
    // Labels starting with an underscore are left out; the test for empty comes first because the
    // next one reads the first character.
    for (const std::string& l : all)
        if (!l.empty() && l[0] != '_') labels.push_back(l);
    if (labels.empty()) return;

    gui::grid_ptr grid(new gui::grid(1));
    grid->set_show_background(true);
    grid->allow_selection();
    for (const std::string& l : labels)
        grid->add_col(white_label(l));
    // The callback keeps its own copy of the labels, as the local list is gone when a row is
    // picked. Rows are added in the same order, so row 2 is labels[2].
    grid->register_selection_callback(
        [this, name, labels](int row) { set_enum_property(name, labels, row); });
    open_side_dialog_popup(*this, grid, 0, &context_menu_);
}

void property_editor_dialog::toggle_property(const std::string& name) {
    // The value is stored as the integer 0 or 1, not as a boolean.
    if (game_logic::formula_variable_storage* vars = entity_->vars())
        vars->set_value(name, variant(vars->query_value(name).as_bool() ? 0 : 1));
    init();
}

void property_editor_dialog::set_enum_property(const std::string& name,
                                               const std::vector<std::string>& labels, int row) {
    // The popup is closed while context_menu_ still holds it, since init() resets that pointer.
    close_side_dialog_popup(*this, &context_menu_);
    // A row outside the list, such as -1, changes nothing; the popup still closes.
    if (row >= 0 && row < int(labels.size())) entity_->set_value(name, variant(labels[size_t(row)]));
    init();
}

void property_editor_dialog::change_property(const std::string& name, int amount) {
    diagnostics::out() << "CHANGE PROPERTY: " << amount << "\n";
    game_logic::formula_variable_storage* vars = entity_->vars();
    if (!vars) return;
    variant value = vars->query_value(name);
    // An unset variable counts as 0, so its first "+10" stores 10.
    if (value.is_null()) value = variant(0);
    // A text from the level file cannot be stepped; it stays as it is.
    if (!value.is_int() && !value.is_decimal()) {
        report("Cannot change " + name + " by " + std::to_string(amount) + ": it holds " +
               value.to_debug_string() + ", which is no number");
        return;
    }
    vars->set_value(name, value + variant(amount));
    init();
}

}  // namespace editor_dialogs
