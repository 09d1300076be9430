// The selected object's dialog: its picture and difficulty range, its label, and a control for
// every editor variable of its type, each change made at once.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor_test_support.hpp"
#include "formula/formula_variable_storage.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"
#include "objects/custom_object.hpp"

namespace {

using input_test_support::button_event;
using input_test_support::key_event;

// The one picture of the cases' types.
const std::string picture = R"ksn([animation]
id="normal"
image="characters/enemies.png"
rect="3,3,34,22"
frames="1"
duration="5"
[/animation]
)ksn";

// A type with a variable of every kind; "door" offers the labels of the level "destination"
// names, "here" those of the edited level.
const std::string gadget_type = R"ksn([object_type]
id="gadget"
[editor_info]
category="devices"
[var]
name="count"
[/var]
[var]
name="home"
type="x"
[/var]
[var]
name="top"
type="y"
[/var]
[var]
name="note"
type="text"
[/var]
[var]
name="destination"
type="level"
[/var]
[var]
name="door"
type="label"
info="destination"
[/var]
[var]
name="here"
type="label"
[/var]
[var]
name="lit"
type="boolean"
[/var]
[/editor_info]
[vars]
count=3
home=100
top=200
note=""
lit=0
[/vars]
)ksn" + picture + "[/object_type]\n";

// A type without an editor description.
const std::string plain_type = "[object_type]\nid=\"plain\"\n" + picture + "[/object_type]\n";

class PropertyDialog : public editor_screen {
protected:
    // The base class may have made data/objects a link to the shipped folder. Removing it takes
    // away the link and not its target, and a real folder takes its place.
    void take_content(const std::string& root) override {
        editor_screen::take_content(root);
        // The shipped types and one of the case's own.
        std::filesystem::remove("data/objects");
        std::filesystem::create_directory("data/objects");
        // Each entry is linked by itself, so the shipped types stay available while the files
        // written next land in the test's own folder instead of going through a folder link.
        for (const auto& f : std::filesystem::directory_iterator(root + "/data/objects"))
            std::filesystem::create_symlink(f.path(), "data/objects/" + f.path().filename().string());
        ASSERT_TRUE(sys::write_file("data/objects/gadget.cfg", gadget_type));
        ASSERT_TRUE(sys::write_file("data/objects/plain.cfg", plain_type));
        // The base class has already done this, but two types were added since, so the object
        // types are dropped once more.
        custom_object_type::invalidate_all_objects();
    }

    // A gadget in the meadow, labelled, shown in the editor's property dialog.
    editor_dialogs::property_editor_dialog& dialog() {
        // Opening replaces the fixture's editor, so a dialog returned by an earlier call must not
        // be used after a second one.
        editor& e = open("meadow.cfg");
        gadget_ = new custom_object("gadget", 320, 160, true);
        gadget_->set_label("gadget");
        // The gadget joins the level with its label already set, which is why "gadget" turns up
        // among the labels the level offers.
        e.get_level().add_character(gadget_);
        editor_dialogs::property_editor_dialog& d = editor_test_access::property_dialog(e);
        d.set_entity(gadget_);
        return d;
    }
    // Every label's text in the dialog and its grids, in order.
    static std::vector<std::string> texts(const gui::widget& w) {
        // Works down the widget tree: a label gives its text, a button the first text of its own
        // label in brackets, and a grid the texts of its visible cells in order. A button
        // captioned +10 thus reads "[+10]", and one without a text reads "[]".
        std::vector<std::string> out;
        if (const auto* l = dynamic_cast<const gui::label*>(&w)) out.push_back(l->text());
        if (const auto* b = dynamic_cast<const gui::button*>(&w)) {
            const std::vector<std::string> inner = texts(*b->label());
            out.push_back("[" + (inner.empty() ? std::string() : inner[0]) + "]");
        }
        if (const auto* g = dynamic_cast<const gui::grid*>(&w))
            for (const gui::widget_ptr& c : g->visible_cells()) {
                const std::vector<std::string> inner = texts(*c);
                out.insert(out.end(), inner.begin(), inner.end());
            }
        return out;
    }
    // Flattens the dialog into one list, whose positions the cases use as indexes. The popup is
    // left out, as its rows would otherwise mix with the dialog's own; offered() reads it instead.
    static std::vector<std::string> texts(const editor_dialogs::property_editor_dialog& d) {
        std::vector<std::string> out;
        for (const gui::widget_ptr& c : d.children()) {
            if (c == d.context_menu()) continue;
            const std::vector<std::string> inner = texts(*c);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        return out;
    }
    variant var(const std::string& name) const { return gadget_->vars()->query_value(name); }
    // The popup's labels.
    static std::vector<std::string> offered(const editor_dialogs::property_editor_dialog& d) {
        // No popup and a popup without labels both give an empty list. A case that must tell them
        // apart asks for context_menu() itself.
        return d.context_menu() ? texts(*d.context_menu()) : std::vector<std::string>();
    }

    // The fixture's own reference keeps the object readable whatever the dialog does, and holds it
    // until after TearDown has destroyed the editor.
    boost::intrusive_ptr<custom_object> gadget_;
};

// The variables "home" and "top", of the types x and y, get no row. In the flattened list the
// minimum difficulty is at 0, the maximum at 3, the object's label at 6 and the first variable's
// text at 8.
TEST_F(PropertyDialog, ARowForEveryKindButThePositions) {
    editor_dialogs::property_editor_dialog& d = dialog();
    EXPECT_EQ(texts(d),
              (std::vector<std::string>{
                  " -", "[-]", "[+]", " -", "[-]", "[+]", "gadget", "[Set Label]",
                  "count: 3", "[-10]", "[-1]", "[+1]", "[+10]",
                  "note: (null)", "[(set text)]",
                  "destination: (null)", "[(set level)]",
                  "door: (null)", "[(set label)]",
                  "here: (null)", "[(set label)]",
                  "lit: 0", "[toggle]"}));
    editor_->change_tool(editor::TOOL_SELECT_OBJECT);
    start_frame();
    editor_->draw_frame();
    finish_frame("gadget");

    // An object whose type has no editor description: the picture, difficulties and label.
    const entity_ptr plain(new custom_object("plain", 0, 0, true));
    // Setting another object replaces all the rows of the gadget. This object was never added to
    // the level, and the dialog shows it all the same.
    d.set_entity(plain);
    EXPECT_EQ(texts(d), (std::vector<std::string>{" -", "[-]", "[+]", " -", "[-]", "[+]",
                                                  plain->label(), "[Set Label]"}));
    // Null is a valid entity and leaves the dialog without children.
    d.set_entity(nullptr);
    EXPECT_TRUE(d.children().empty());
}

TEST_F(PropertyDialog, DifficultiesStepsAndToggles) {
    editor_dialogs::property_editor_dialog& d = dialog();
    const auto min_text = [&d]() { return texts(d)[0]; };
    // An unset difficulty reads " -", and one step up from it is 0. A step down from 0 unsets it
    // again, and a further one changes nothing.
    d.change_min_difficulty(1);
    EXPECT_EQ(min_text(), " 0");
    d.change_min_difficulty(-1);
    EXPECT_EQ(min_text(), " -");
    d.change_min_difficulty(-1);
    EXPECT_EQ(min_text(), " -");
    // Eleven steps up from unset end at 10, the first of them reaching 0. The text is two
    // characters wide, so 10 has no leading space.
    for (int i = 0; i < 11; ++i) d.change_max_difficulty(1);
    EXPECT_EQ(texts(d)[3], "10");
    EXPECT_EQ(gadget_->max_difficulty(), 10);

    // 3 - 10 gives -7: the value may go below zero. The row's text follows without a call of
    // init().
    d.change_property("count", -10);
    EXPECT_EQ(var("count"), variant(-7));
    EXPECT_EQ(texts(d)[8], "count: -7");
    editor_->change_tool(editor::TOOL_SELECT_OBJECT);
    start_frame();
    editor_->draw_frame();
    finish_frame("count-stepped");
    // Null counts as 0; a text is no number and stays, with a message.
    d.change_property("unset", 10);
    EXPECT_EQ(var("unset"), variant(10));
    gadget_->vars()->set_value("count", variant(std::string("many")));
    diagnostics::capture out;
    d.change_property("count", 1);
    EXPECT_EQ(var("count"), variant(std::string("many")));
    EXPECT_NE(out.take().find("Cannot change count by 1"), std::string::npos);

    // A toggle writes the number 0 or 1 whatever was there before. The text "yes" counts as true
    // and so becomes 0.
    const struct {
        variant before;
        int after;
    } toggles[] = {{variant(0), 1}, {variant(1), 0}, {variant(std::string("yes")), 0}};
    for (const auto& t : toggles) {
        gadget_->vars()->set_value("lit", t.before);
        d.toggle_property("lit");
        EXPECT_EQ(var("lit"), variant(t.after)) << t.before.to_debug_string();
    }
    // This value is set behind the dialog's back, so init() has to rebuild the rows. Index 14 is
    // the button of "note", whose caption is now the value itself.
    gadget_->vars()->set_value("note", variant(std::string("abc")));
    d.init();
    EXPECT_EQ(texts(d)[14], "[abc]");
}

TEST_F(PropertyDialog, LabelsOfferedFromTheEditedLevelOrTheOneNamed) {
    // Of the two labels here, "gate" can be offered, while "_secret" is hidden by its leading
    // underscore.
    write_level("other.cfg", "[level]\nid=\"other.cfg\"\ndimensions=\"0,0,799,599\"\n"
                             "[character]\ntype=\"ant_black\"\nx=\"100\"\ny=\"100\"\n"
                             "label=\"gate\"\n[/character]\n[character]\ntype=\"ant_black\"\n"
                             "x=\"300\"\ny=\"100\"\nlabel=\"_secret\"\n[/character]\n"
                             "[/level]\n");
    editor_dialogs::property_editor_dialog& d = dialog();
    level& lvl = editor_->get_level();
    // One label is hidden and one is not. "door" joins the level after "gadget" but is expected
    // before it, so the offer is sorted by name.
    for (const char* label : {"_12", "door"}) {
        const entity_ptr ant(new custom_object("ant_black", 600, 100, true));
        ant->set_label(label);
        lvl.add_character(ant);
    }
    input_test_support::devices().x = 600;
    input_test_support::devices().y = 300;
    d.change_label_property("here");
    EXPECT_EQ(offered(d), (std::vector<std::string>{"door", "gadget"}));

    // A press on a row sets the variable and closes the popup.
    const gui::grid& popup = dynamic_cast<const gui::grid&>(*d.context_menu());
    // The popup's position is relative to the dialog, so both offsets are added, and half a row's
    // height down lies the first row, "door". The press closes the popup, so the reference to it
    // must not be used afterwards.
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, d.x() + popup.x() + 5,
                                 d.y() + popup.y() + popup.row_height() / 2),
                    false);
    EXPECT_FALSE(d.context_menu());
    EXPECT_EQ(gadget_->query_value("here"), variant(std::string("door")));

    // "door" names the level of "destination": the edited one while it names none or itself,
    // else the one it names, read apart.
    const struct {
        variant destination;
        std::vector<std::string> offered;
    } cases[] = {
        {variant(), {"door", "gadget"}},
        {variant(std::string("meadow.cfg")), {"door", "gadget"}},
        {variant(std::string("other.cfg")), {"gate"}},
        {variant(std::string("missing.cfg")), {}},
        {variant(std::string("../outside.cfg")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination.to_debug_string());
        gadget_->set_value("destination", c.destination);
        // A new capture for each case keeps a message of the case before from passing for this
        // one's.
        diagnostics::capture out;
        d.change_label_property("door");
        EXPECT_EQ(offered(d), c.offered);
        // A level that cannot be offered from, be it a missing file or a path leading out of the
        // folder, gives no popup but a message.
        if (c.offered.empty()) {
            EXPECT_NE(out.take().find("No labels to offer for door: level"), std::string::npos);
        }
        d.init();
    }

    // Only hidden labels: nothing is offered.
    gadget_->set_value("destination", variant(std::string("other.cfg")));
    // The file is replaced after an earlier case has read it. write_level() also clears the level
    // cache, so that the new text counts and "gate" is gone.
    write_level("other.cfg", "[level]\nid=\"other.cfg\"\n[character]\ntype=\"ant_black\"\n"
                             "x=\"100\"\ny=\"100\"\nlabel=\"_only\"\n[/character]\n[/level]\n");
    d.change_label_property("door");
    // Asks for the popup itself, since offered() would also be empty for a popup without rows.
    EXPECT_FALSE(d.context_menu());
}

// Escape in the label's and the text's dialogs leaves the value; Return takes the entry.
TEST_F(PropertyDialog, EscapeLeavesTheLabelAndTheText) {
    editor_dialogs::property_editor_dialog& d = dialog();
    gadget_->vars()->set_value("note", variant(std::string("keep")));
    // Each key is queued before the call that opens a dialog, because that dialog takes its events
    // before the call returns.
    input_test_support::push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.change_label();
    EXPECT_EQ(gadget_->label(), "gadget");
    input_test_support::push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.change_text_property("note");
    EXPECT_EQ(var("note"), variant(std::string("keep")));

    // Typed text needs the character in the unicode field as well as the key code. For these
    // lower-case letters, SDL's key codes equal the character codes.
    for (const char c : std::string("gate")) {
        SDL_Event k = key_event(SDL_KEYDOWN, SDLKey(c));
        k.key.keysym.unicode = Uint16(c);
        input_test_support::push(k);
    }
    input_test_support::push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    d.change_label();
    // The entry replaces the old label rather than adding to it: "gate", not "gadgetgate".
    EXPECT_EQ(gadget_->label(), "gate");
    std::vector<std::string> labels;
    editor_->get_level().get_labels(labels);
    // The level's own list of labels has to follow the change, holding the new label exactly once.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "gate"), 1);

    // The level chooser left with Escape sets no level.
    input_test_support::push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.change_level_property("destination");
    // The variable had no value before, and leaving the chooser must keep it null instead of
    // storing an empty name.
    EXPECT_TRUE(gadget_->query_value("destination").is_null());
}

}  // namespace
