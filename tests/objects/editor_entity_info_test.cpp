// The editor's description of a type: variables with their kinds, the first of a name found,
// first values as formulas, and what is written back (the written form compared with that of
// the parsed text, so that only the content counts).
#include "objects/editor_entity_info.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "formula/formula.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"

namespace {

// The tests below find these entries by position as well as by name, so a new or moved [var] needs
// the same change in the expected rows. Two entries share the name left_edge but differ in type,
// and just the first has a value; "speed" has an upper-case type that must not be taken for "x".
const char* const info_text = R"([editor_info]
category="enemies"
help="Walks and turns at walls."
[var]
name="left_edge"
type="x"
info="Turns here"
help="The left end of its walk."
value="x - 100"
[/var]
[var]
name="speed"
type="X"
value="3"
[/var]
[var]
name="left_edge"
type="y"
[/var]
[var]
name="flag"
type="boolean"
[/var]
[var]
name="name"
type="text"
[/var]
[var]
name="door"
type="level"
[/var]
[var]
name="partner"
type="label"
[/var]
[var]
name="top"
type="y"
[/var]
[/editor_info]
)";

TEST(EditorEntityInfo, ReadsVariablesWithTheirKindsInOrder) {
    const editor_entity_info info(ksn::parse_ksn(info_text));
    EXPECT_EQ(info.category(), "enemies");
    EXPECT_EQ(info.help(), "Walks and turns at walls.");
    struct row {
        const char* name;
        editor_variable_info::VARIABLE_TYPE type;
    };
    const row rows[] = {
        {"left_edge", editor_variable_info::TYPE_XPOSITION},
        {"speed", editor_variable_info::TYPE_INTEGER},  // "X" is no kind
        {"left_edge", editor_variable_info::TYPE_YPOSITION},
        {"flag", editor_variable_info::TYPE_BOOLEAN},
        {"name", editor_variable_info::TYPE_TEXT},
        {"door", editor_variable_info::TYPE_LEVEL},
        {"partner", editor_variable_info::TYPE_LABEL},
        {"top", editor_variable_info::TYPE_YPOSITION},
    };
    // Stops the test on a different count, since the loop indexes vars() by the size of rows and
    // would read past the end of a shorter list.
    ASSERT_EQ(info.vars().size(), std::size(rows));
    for (size_t i = 0; i != std::size(rows); ++i) {
        EXPECT_EQ(info.vars()[i].variable_name(), rows[i].name) << i;
        EXPECT_EQ(info.vars()[i].type(), rows[i].type) << i;
    }

    const editor_variable_info* edge = info.get_var_info("left_edge");
    // Compares addresses, not contents: the lookup has to return a pointer into the list that
    // vars() refers to. The assertion also guards the dereferences that follow.
    ASSERT_EQ(edge, &info.vars()[0]);  // the first of the two
    EXPECT_EQ(edge->info(), "Turns here");
    EXPECT_EQ(edge->help(), "The left end of its walk.");
    ASSERT_TRUE(edge->formula());
    EXPECT_EQ(edge->formula()->str(), "x - 100");
    // Entry 2 is the second left_edge, which has no value, so its formula is null and must be
    // tested before use.
    EXPECT_FALSE(info.vars()[2].formula());
    EXPECT_EQ(info.get_var_info("missing"), nullptr);
}

TEST(EditorEntityInfo, WritesCategoryNamesInfosAndKindsOnly) {
    const editor_entity_info info(ksn::parse_ksn(R"([editor_info]
category="enemies"
help="not written"
[var]
name="left_edge"
type="x"
info="Turns here"
help="not written"
value="x - 100"
[/var]
[var]
name="speed"
type="X"
[/var]
[/editor_info]
)"));
    // Both sides pass through ksn::output, so layout and quoting in the raw text cannot cause a
    // mismatch. The type "X" of speed was read as an integer, and an integer variable is written
    // with no type at all.
    EXPECT_EQ(ksn::output(info.write()), ksn::output(ksn::parse_ksn(R"([editor_info]
category="enemies"
[var]
info="Turns here"
name="left_edge"
type="x"
[/var]
[var]
name="speed"
[/var]
[/editor_info]
)")));
    const editor_entity_info bare(ksn::parse_ksn("[editor_info]\n[/editor_info]\n"));
    const ksn::node_ptr written = bare.write();
    // An empty string alone would not show that anything was written, so the next check requires
    // the node to carry at least one attribute.
    EXPECT_TRUE(written->attr("category").str().empty());
    EXPECT_NE(written->begin_attr(), written->end_attr());
}

}  // namespace

namespace {

// An object whose type describes two position variables and a number, keeping its variables.
class described_entity : public test_entity {
public:
    explicit described_entity(const_editor_entity_info_ptr info) : info_(info) {}
    const_editor_entity_info_ptr editor_info() const override { return info_; }
    // Looks in vars first and falls back to the base entity for other keys.
    variant get_value(const std::string& key) const override {
        const auto found = vars.find(key);
        return found == vars.end() ? test_entity::get_value(key) : found->second;
    }
    // Stores every key in vars and never calls the base, so whatever the level writes can be read
    // back from the map.
    void set_value(const std::string& key, const variant& value) override { vars[key] = value; }

    std::map<std::string, variant> vars;

private:
    const_editor_entity_info_ptr info_;
};

// Moving an object in the level shifts the variables its type marks as positions.
TEST(EditorEntityInfo, TheLevelShiftsThePositionVariablesOfAMovedObject) {
    const const_editor_entity_info_ptr info(new editor_entity_info(ksn::parse_ksn(R"([editor_info]
[var]
name="left_edge"
type="x"
[/var]
[var]
name="floor"
type="y"
[/var]
[var]
name="count"
[/var]
[/editor_info]
)")));
    ASSERT_EQ(info->level_variables().size(), 3u);
    EXPECT_EQ(info->level_variables()[0].type, level_entity::EDITOR_VARIABLE_X);
    EXPECT_EQ(info->level_variables()[1].type, level_entity::EDITOR_VARIABLE_Y);
    // "count" has no type attribute and so counts as neither x nor y.
    EXPECT_EQ(info->level_variables()[2].type, level_entity::EDITOR_VARIABLE_OTHER);

    const boost::intrusive_ptr<described_entity> e(new described_entity(info));
    e->vars = {{"left_edge", variant(-40)}, {"floor", variant(300)}, {"count", variant(5)}};
    const level_ptr lvl(new level("editing"));
    // The x variable moves by 30, from -40 to -10, and the y variable by 20, from 300 to 320;
    // count stays at 5.
    EXPECT_TRUE(lvl->relocate_object(e, 30, 20));
    EXPECT_EQ(e->vars["left_edge"].as_int(), -10);
    EXPECT_EQ(e->vars["floor"].as_int(), 320);
    EXPECT_EQ(e->vars["count"].as_int(), 5);
    // Without an editor_info override the result is a null pointer rather than an empty list, so
    // callers have to check it.
    EXPECT_EQ(test_entity().editor_variables(), nullptr);
}

}  // namespace
