// Reading stored values back from KSN nodes; needs the stored-form reader of the formula object.
#include <gtest/gtest.h>

#include <string>

#include "formula/formula_callable.hpp"
#include "formula/formula_variable_storage.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/ksn_node.hpp"
#include "variant_test_support.hpp"

namespace {

// Starts from a null variant, which the stored text then replaces.
variant read_back(const std::string& text) {
    variant v;
    v.serialize_from_string(text);
    return v;
}

TEST(StoredForm, ReadsEveryKindItWrites) {
    const variant values[] = {variant(),
                              variant(-12),
                              dec(-1500),
                              dec(-500),
                              str("abc"),
                              list({variant(1), str("a"), list({})}),
                              map_of({{str("a"), variant(1)}, {variant(), dec(10)}})};
    for (const variant& v : values) {
        // Debug texts are compared, so a change of type shows as well as a change of value: the
        // number 1 and the string '1' print differently.
        const variant back = read_back(shown(v));
        EXPECT_EQ(back.to_debug_string(), v.to_debug_string()) << shown(v);
    }
    // A bare word parses as a name that has no value here, so it reads as null. Text that does not
    // parse, such as "1 +", is kept whole as a string instead of raising an error.
    EXPECT_TRUE(read_back("hello").is_null());
    EXPECT_EQ(read_back("1 +").as_string(), "1 +");
}

// Literals of a stored form are read exactly: no escapes, tab removal, translation or
// interpolation, and a text holding both quote kinds is a sum of literals.
TEST(StoredForm, EveryStringReadsBackUnchanged) {
    const char* texts[] = {"",      "plain",   "it's",     "~",      "~x~",    "'",     "''",
                           "~'~",   "'~'",     "a'b~c",    "~it's~", "{x}",    "a\\nb", "a\tb",
                           "'~'~'", "~~''~~'", "{'a'->1}", "x'",     "~start", "end~'", "a{b}c{"};
    for (const char* t : texts) {
        const std::string text = shown(str(t));
        EXPECT_EQ(read_back(text).as_string(), t) << text;
        // Inside a list the stored string must also end at the right place, or the closing bracket
        // would be swallowed or a sum of literals would break the element.
        EXPECT_EQ(read_back("[" + text + "]")[0].as_string(), t) << text;
    }
}

TEST(StoredForm, MapCallableAndStorageReadWhatTheyWrite) {
    game_logic::map_formula_callable m;
    m.add("a", variant(1)).add("b", str("x"));
    ksn::node_ptr node(new ksn::node("tags"));
    m.write(node);
    const game_logic::map_formula_callable back{ksn::const_node_ptr(node)};
    EXPECT_EQ(back.query_value("a").to_debug_string(), "1");
    EXPECT_EQ(back.query_value("b").to_debug_string(), "'x'");
    // A null node is accepted and gives a callable with no values.
    EXPECT_TRUE(game_logic::map_formula_callable(ksn::const_node_ptr()).query_value("a").is_null());

    game_logic::formula_variable_storage vars;
    vars.add("x", dec(1500));
    vars.add("s", str("it's"));
    ksn::node_ptr vars_node(new ksn::node("vars"));
    vars.write(vars_node);
    game_logic::formula_variable_storage read;
    read.read(vars_node);
    EXPECT_TRUE(read.equal_to({{"s", str("it's")}, {"x", dec(1500)}}));
    // Reading from a null node leaves the values already held in place; it does not empty the
    // storage.
    read.read(ksn::const_node_ptr());
    EXPECT_TRUE(read.equal_to({{"s", str("it's")}, {"x", dec(1500)}}));
}

TEST(StoredForm, ObjectReferencesReadAsLoadingValuesUntilTheReadCloses) {
    const boost::intrusive_ptr<probe_callable> obj(new probe_callable());
    // Declared outside the scope so that it can be looked at after the scope has closed.
    variant ref;
    {
        ksn_formula_callable_read_scope scope;
        // The quoted address is hexadecimal: '0x10' is 16, the number the object is registered
        // under below. Until the scope closes, ref holds only that number.
        ref = read_back("deserialize('0x10')");
        EXPECT_EQ(ref.as_callable_loading(), 16);
        ksn_formula_callable_read_scope::register_loaded_object(16, obj);
    }
    EXPECT_EQ(ref.as_callable(), obj.get());
}

}  // namespace
