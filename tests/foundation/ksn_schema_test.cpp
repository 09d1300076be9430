/*
 * Checks schema loading, attribute validation and node validation, mostly against one schema
 * document that the fixture registers once. Helpers turn a thrown schema_error into its text, so
 * tables can pair each input with an expected message. The load tests then feed init small
 * documents of their own and look at the error, the printed diagnostics or the end of the process.
 * The registry is shared by these tests, so a new document needs schema ids not used by another.
 */
#include "foundation/ksn_schema.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"

namespace {

// Schemas stay registered for the whole process, so ids here are of this file only.
const char* const schema_text =
    "[schemas]\n"
    "s_coord=list[2] integer\n"
    "s_alias=s_coord\n"
    "[s_doc]\n"
    "default_prefix=on_\n"
    "default=optional formula\n"
    "count=required integer\n"
    "flag=optional boolean\n"
    "three=optional list [3] integer\n"
    "many=optional list integer\n"
    "word=optional re [a-z]+\n"
    "pos=optional s_alias\n"
    "_one=optional s_part\n"
    "_must=required s_part\n"
    "_rep=repeated s_part\n"
    "_ghost=optional s_unregistered\n"
    "[/s_doc]\n"
    "[s_part]\n"
    "[/s_part]\n"
    "[s_plain]\n"
    "default=required string\n"
    "[/s_plain]\n"
    "[s_part]\n"
    "extra=required string\n"
    "[/s_part]\n"
    "[/schemas]\n";

class KsnSchema : public testing::Test {
protected:
    static void SetUpTestSuite() { ksn::schema::init(ksn::parse_ksn(schema_text)); }

    // An empty result means the value was accepted. The schema id must be registered, because get
    // returns null for an unknown one and the pointer is used unchecked.
    static std::string attribute_error(const char* schema_id, const std::string& name,
                                       const std::string& value) {
        try {
            ksn::schema::get(schema_id)->validate_attribute(name, value);
        } catch (const ksn::schema_error& e) {
            return e.message;
        }
        return "";
    }

    // The root element's name plays no part in choosing the schema: s_doc is applied to whatever
    // root the text has, which is [d] in the table below.
    static std::string node_error(const std::string& text) {
        try {
            ksn::schema::get("s_doc")->validate_node(ksn::parse_ksn(text));
        } catch (const ksn::schema_error& e) {
            return e.message;
        }
        return "";
    }
};

TEST_F(KsnSchema, AttributeTypes) {
    // Integers allow a leading minus but no plus, space or fraction. List items are trimmed and
    // empty ones dropped, so "1,,2,3" still counts as three, and a bad item is reported alone as
    // x. The regular expression must match the whole value, so "ab1" fails. pos reaches list[2]
    // through s_alias and s_coord. Names starting with on_ fall under the optional default, even
    // the bare prefix.
    const std::tuple<const char*, std::string, std::string, std::string> cases[] = {
        {"s_doc", "count", "-12", ""},
        {"s_doc", "count", "+5", "Value for attribute count is +5 which is not an integer"},
        {"s_doc", "count", " 5", "Value for attribute count is  5 which is not an integer"},
        {"s_doc", "count", "5.0", "Value for attribute count is 5.0 which is not an integer"},
        {"s_doc", "count", "", "Value for attribute count is  which is not an integer"},
        {"s_doc", "flag", "no", ""},
        {"s_doc", "flag", "True", "Value for attribute flag is True which is not a boolean."},
        {"s_doc", "three", "1 , 2 ,3", ""},
        {"s_doc", "three", "1,,2,3", ""},
        {"s_doc", "three", "1,2", "Expected 3 items in list, but found 2"},
        {"s_doc", "three", "1,x,3", "Value for attribute three is x which is not an integer"},
        {"s_doc", "many", "", ""},
        {"s_doc", "many", "1,2,3,4,5", ""},
        {"s_doc", "word", "abc", ""},
        {"s_doc", "word", "ab1",
         "Value for attribute word is ab1 which is not in the correct format"},
        {"s_doc", "pos", "1,2", ""},
        {"s_doc", "pos", "1", "Expected 2 items in list, but found 1"},
        {"s_doc", "on_die", "anything", ""},
        {"s_doc", "on_", "anything", ""},
        {"s_doc", "die", "x", "Unknown attribute: die"},
        {"s_plain", "on_die", "x", "Unknown attribute: on_die"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::get<3>(c), attribute_error(std::get<0>(c), std::get<1>(c), std::get<2>(c)))
            << std::get<1>(c) << "=" << std::get<2>(c);
    }
}

TEST_F(KsnSchema, NodeRules) {
    // An empty count is reported here as missing, though validate_attribute alone calls it a
    // non-integer. The last case also lacks the must element, yet the flag error comes out, so
    // attribute values are checked before required elements.
    const std::pair<std::string, std::string> cases[] = {
        {"[d]\ncount=1\n[must]\n[/must]\n[/d]\n", ""},
        {"[d]\ncount=1\n[must]\n[/must]\n[must]\n[/must]\n[rep]\n[/rep]\n[rep]\n[/rep]\n[one]\n[/"
         "one]\n[/d]\n",
         ""},
        {"[d]\ncount=\n[must]\n[/must]\n[/d]\n", "Required attribute count not found"},
        {"[d]\ncount=1\n[/d]\n", "Required element must not found"},
        {"[d]\ncount=1\n[must]\n[/must]\n[one]\n[/one]\n[one]\n[/one]\n[/d]\n",
         "Element one appears too many times; it should appear at most once."},
        {"[d]\ncount=1\nflag=maybe\n[/d]\n",
         "Value for attribute flag is maybe which is not a boolean."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, node_error(c.first)) << c.first;
}

TEST_F(KsnSchema, Lookups) {
    const ksn::schema* doc = ksn::schema::get("s_doc");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->id(), "s_doc");
    EXPECT_EQ(ksn::schema::get("s_missing"), nullptr);
    // An element's schema is the registered object itself, so pointers can be compared. A declared
    // element whose schema id is unregistered gives null, while an undeclared name throws.
    EXPECT_EQ(ksn::schema::get("s_part"), doc->get_element_schema("one"));
    EXPECT_EQ(doc->get_element_schema("ghost"), nullptr);
    EXPECT_THROW(doc->get_element_schema("nothing"), ksn::schema_error);
    EXPECT_TRUE(doc->is_element_repeated("rep"));
    // An element the schema doesn't declare counts as repeated.
    EXPECT_TRUE(doc->is_element_repeated("undeclared"));
    EXPECT_FALSE(doc->is_element_repeated("one"));
    EXPECT_TRUE(doc->has_attribute("count"));
    // Only attributes declared by name are reported here, although validate_attribute accepts
    // on_die through the prefix.
    EXPECT_FALSE(doc->has_attribute("on_die"));
    // The first definition of an id stays.
    EXPECT_FALSE(ksn::schema::get("s_part")->has_attribute("extra"));
    // A "default" rule that is required requires an attribute named "default".
    try {
        ksn::schema::get("s_plain")->validate_node(ksn::parse_ksn("[p]\n[/p]\n"));
        ADD_FAILURE();
    } catch (const ksn::schema_error& e) {
        EXPECT_EQ(e.message, "Required attribute default not found");
    }
}

TEST(KsnSchemaLoad, UnusableTypesAreRefusedWhenLoading) {
    // The second case refers to itself directly, the third through two aliases, s_a to s_b and
    // back. Both must end in an error instead of expanding without end.
    const std::pair<const char*, const char*> cases[] = {
        {"[r]\n[s_bad]\nx=required wibble\n[/s_bad]\n[/r]\n", "ILLEGAL SCHEMA TYPE: 'wibble'"},
        {"[r]\ns_self=list s_self\n[s_loop]\nx=required s_self\n[/s_loop]\n[/r]\n",
         "SCHEMA ERROR: self-referent types recurse too deeply in schema!"},
        {"[r]\ns_a=s_b\ns_b=s_a\n[s_loop2]\nx=required s_a\n[/s_loop2]\n[/r]\n",
         "SCHEMA ERROR: self-referent types recurse too deeply in schema!"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps one load's output out of the next comparison.
        diagnostics::capture printed;
        try {
            ksn::schema::init(ksn::parse_ksn(c.first));
            ADD_FAILURE() << c.first;
        } catch (const ksn::schema_error& e) {
            EXPECT_EQ(c.second, e.message);
        }
        EXPECT_EQ(std::string(c.second) + "\n", printed.take());
    }
    // The refused load left no schema behind under its id.
    EXPECT_EQ(ksn::schema::get("s_bad"), nullptr);
}

TEST(KsnSchemaLoad, MalformedRulesStop) {
    // This style runs the test again in a new process for each death check, instead of carrying on
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Rules without a valid leading word end the process, unlike the unusable types above, which
    // throw. A thrown schema_error would fail these checks.
    EXPECT_DEATH(ksn::schema::init(ksn::parse_ksn("[r]\n[s_e]\n_c=sometimes x\n[/s_e]\n[/r]\n")),
                 "ILLEGAL SCHEMA ELEMENT: 'sometimes x'");
    EXPECT_DEATH(ksn::schema::init(ksn::parse_ksn("[r]\n[s_a]\nc=integer\n[/s_a]\n[/r]\n")),
                 "ILLEGAL SCHEMA ATTR: 'integer'");
}

}  // namespace
