#include "tools/utility_object_editor.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <exception>
#include <map>
#include <memory>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/font.hpp"
#include "graphics/frame.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/dialog.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section.hpp"
#include "gui/label.hpp"
#include "gui/text_entry_widget.hpp"
#include "objects/custom_object_type.hpp"
#include "tools/object_image_dialog.hpp"

namespace {

const char objects_folder[] = "data/objects/";
const char prototypes_folder[] = "data/object_prototypes";
const char images_folder[] = "images/";

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

gui::label_ptr make_label(const std::string& text,
                          const SDL_Color& color = graphics::color_white()) {
    return std::make_shared<gui::label>(text, color, 14);
}

// Full screen, as every dialog of the object editor; closing the window cancels it, so that no
// prompt asks again after the window has gone.
std::unique_ptr<gui::dialog> make_dialog() {
    std::unique_ptr<gui::dialog> d(
        new gui::dialog(0, 0, graphics::screen_width(), graphics::screen_height()));
    gui::dialog* shown = d.get();
    d->set_on_quit([shown] { shown->cancel(); });
    return d;
}

// A caption, a text entry below it and, when asking again, why. False when cancelled.
bool ask_text(const std::string& caption, const std::string& message, std::string* text) {
    const std::unique_ptr<gui::dialog> d = make_dialog();
    d->add_widget(make_label(caption));
    const auto entry = std::make_shared<gui::text_entry_widget>();
    d->add_widget(entry);
    if (!message.empty()) d->add_widget(make_label(message, graphics::color_yellow()));
    d->show_modal();
    if (d->cancelled()) return false;
    *text = entry->text();
    return true;
}

// The name goes into a file name and, unquoted by anything, into the new file.
std::string name_problem(const std::string& name) {
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return "Use only letters, digits, _ and - in the name";
    }
    // Written over, the existing type would be lost.
    if (custom_object_type::get_object_path(name + ".cfg") ||
        sys::file_exists(objects_folder + name + ".cfg")) {
        return "An object type named " + name + " exists already";
    }
    return std::string();
}

bool ask_name(std::string* name) {
    std::string message;
    for (;;) {
        if (!ask_text("Enter the name of the new object", message, name)) return false;
        if (name->empty()) continue;
        message = name_problem(*name);
        if (message.empty()) return true;
    }
}

// The path below "images/" of the image file of that name; empty when there is none.
std::string find_image(const std::string& file_name) {
    if (file_name.size() <= 4 || !ends_with(file_name, ".png")) return std::string();
    std::map<std::string, std::string> files;
    sys::get_unique_filenames_under_dir(images_folder, &files);
    const auto found = files.find(file_name);
    // Full paths are the folder, "/" and the path below it.
    const size_t prefix = std::string(images_folder).size() + 1;
    if (found == files.end() || found->second.size() <= prefix) return std::string();
    return found->second.substr(prefix);
}

bool ask_image(std::string* image) {
    const std::string quote_message = "Image paths may not hold a double quote";
    std::string message;
    for (;;) {
        std::string text;
        if (!ask_text("Enter image to use for the new object", message, &text)) return false;
        message.clear();
        // The path goes between double quotes into the new file.
        if (text.find('"') != std::string::npos) {
            message = quote_message;
            continue;
        }
        *image = find_image(text);
        if (image->find('"') != std::string::npos) {
            message = quote_message;
        } else if (!image->empty()) {
            return true;
        }
    }
}

// The prototype names, as listed, from the files of the prototype folder.
std::vector<std::string> prototype_names() {
    std::vector<std::string> files, names;
    sys::get_files_in_dir(prototypes_folder, &files, nullptr, true);
    for (const std::string& file : files) {
        if (file.size() > 4 && ends_with(file, ".cfg"))
            names.push_back(file.substr(0, file.size() - 4));
    }
    return names;
}

void set_int_and_close_dialog(gui::dialog& dialog, int& target, int value) {
    target = value;
    dialog.close();
}

// Only a click chooses: the keys move the highlight, and Return closes with no choice. False
// when nothing was chosen.
bool choose_prototype(const std::vector<std::string>& names, const std::string& message,
                      std::string* chosen_name) {
    const std::unique_ptr<gui::dialog> d = make_dialog();
    d->add_widget(make_label("Select prototype to base this object off"));
    if (!message.empty()) d->add_widget(make_label(message, graphics::color_yellow()));
    const auto grid = std::make_shared<gui::grid>(1);
    for (const std::string& name : names)
        grid->add_col(make_label(name));
    grid->set_selected_row(0);
    grid->allow_selection();
    grid->set_keyboard_navigation(true);
    int chosen = -1;
    gui::dialog& dialog = *d;
    grid->register_selection_callback(
        [&dialog, &chosen](int row) { set_int_and_close_dialog(dialog, chosen, row); });
    d->add_widget(grid);
    d->show_modal();
    if (d->cancelled() || chosen < 0 || chosen >= int(names.size())) return false;
    *chosen_name = names[size_t(chosen)];
    return true;
}

std::string prototype_path(const std::string& name) {
    return std::string(prototypes_folder) + "/" + name + ".cfg";
}

std::vector<std::string> animation_ids(const std::string& prototype) {
    std::vector<std::string> ids;
    const ksn::node_ptr root = ksn::parse_ksn_from_file(prototype_path(prototype));
    const auto range = ksn::child_range(root, "animation");
    for (auto i = range.first; i != range.second; ++i)
        ids.push_back(i->second->attr("id").str());
    return ids;
}

// The new type inherits everything from its prototype and shares one image among its animations
// through the base element; their frames are picked in the image dialog.
std::string new_type_text(const std::string& name, const std::string& prototype,
                          const std::string& image, const std::vector<std::string>& ids) {
    std::string text = "[object_type]\n";
    text += "id=\"" + name + "\"\n";
    text += "prototype=\"" + prototype + "\"\n";
    text += "\t[base:animation]\n";
    text += "\timage=\"" + image + "\"\n";
    text += "\t[/animation]\n";
    for (const std::string& id : ids) {
        text += "\t[animation]\n";
        text += "\tid=\"" + id + "\"\n";
        text += "\t[/animation]\n";
    }
    text += "[/object_type]\n";
    return text;
}

bool write_reporting(const std::string& path, const std::string& text) {
    if (sys::write_file(path, text)) return true;
    diagnostics::out() << "ERROR: COULD NOT WRITE " << path << "\n";
    return false;
}

enum class creation { made, cancelled, not_written };

// A type of no animation could not be loaded, so such a prototype is asked for again.
creation create_new_object_type(std::string* name) {
    std::string image, prototype;
    if (!ask_name(name) || !ask_image(&image)) return creation::cancelled;
    const std::vector<std::string> names = prototype_names();
    std::vector<std::string> ids;
    std::string message;
    do {
        if (!choose_prototype(names, message, &prototype)) return creation::cancelled;
        ids = animation_ids(prototype);
        message = "The prototype " + prototype + " has no animation to start from";
    } while (ids.empty());
    if (!write_reporting(objects_folder + *name + ".cfg",
                         new_type_text(*name, prototype, image, ids))) {
        return creation::not_written;
    }
    custom_object_type::invalidate_all_objects();
    return creation::made;
}

// The entry has set up fonts and the GUI with the game's window; without one, the editor does.
void open_editor_screen() {
    if (SDL_GetVideoSurface()) return;
    if (!graphics::open_window_for_registered_program("object_editor")) {
        throw test::utility_error("THE OBJECT EDITOR CANNOT RUN WITHOUT A WINDOW");
    }
    SDL_WM_SetCaption("Velmorin", "Velmorin");
    static std::unique_ptr<font::manager> fonts;
    if (!TTF_WasInit()) fonts.reset(new font::manager);
    graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
    const ksn::const_node_ptr gui = ksn::parse_ksn_from_file("data/gui.cfg");
    gui_section::init(gui);
    framed_gui_element::init(gui);
}

}  // namespace

bool run_object_editor(const std::vector<std::string>& args) {
    std::string name;
    if (!args.empty()) {
        name = args.front();
    } else {
        const creation made = create_new_object_type(&name);
        if (made != creation::made) return made == creation::cancelled;
    }
    bool ok;
    {
        const preferences::editor_screen_size_scope editor_screen;
        ok = edit_object_type(name);
    }
    custom_object_type::invalidate_all_objects();
    return ok;
}

bool edit_object_type(const std::string& name) {
    const std::string* found = custom_object_type::get_object_path(name + ".cfg");
    if (!found) {
        diagnostics::out() << "OBJECT NOT FOUND\n";
        return false;
    }
    // Looking types up again may refill the table the path lives in.
    const std::string path = *found;

    const ksn::node_ptr obj = ksn::parse_ksn_from_file(path);
    diagnostics::out() << "OBJECT NODE: " << obj->base_elements().size() << "\n";
    const ksn::node_ptr merged = merge_prototype(obj);
    diagnostics::out() << "PROTO NODE: " << merged->base_elements().size() << "\n";
    const ksn::node_ptr first = merged->get_child("animation");
    FATAL_CHECK(first, "COULD NOT FIND ANIMATION");
    // A new type's prototype frames often do not fit its image until they are picked again.
    if (custom_object_type::animations_fit(merged)) {
        FATAL_CHECK(custom_object_type::get(name), "COULD NOT LOAD OBJECT");
    } else {
        diagnostics::out() << "OBJECT EDITOR: '" << name
                           << "' IS NOT LOADED, AS FRAMES OF IT LIE OUTSIDE THEIR IMAGE\n";
    }

    object_image_dialog dialog(merged, first->attr("image").str());
    dialog.set_on_quit([&dialog] { dialog.cancel(); });
    dialog.show_modal();
    if (dialog.cancelled()) return true;

    if (merged != obj) {
        // The file holds every animation, the inherited ones too, as edited.
        while (const ksn::node_ptr anim = obj->get_child("animation"))
            obj->erase_child(anim);
        for (const ksn::node_ptr& anim : ksn::child_nodes(merged, "animation"))
            obj->add_child(ksn::deep_copy(anim));
    }
    diagnostics::out() << "OBJECT NODE2: " << obj->base_elements().size() << "\n";
    return write_reporting(path, ksn::output(obj));
}

namespace {

UTILITY(object_editor) {
    open_editor_screen();
    // The editor edits the source files, whatever the command line selected.
    if (preferences::load_compiled()) {
        preferences::set_load_compiled(false);
        custom_object_type::invalidate_all_objects();
    }
    if (!run_object_editor(args)) throw test::utility_error("THE OBJECT TYPE WAS NOT WRITTEN");
}

}  // namespace
