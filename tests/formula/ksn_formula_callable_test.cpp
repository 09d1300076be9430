/*
 * Checks how object references survive being saved and loaded. While a serialization scope is
 * open, turning an object into text yields a deserialize call on its address and records the
 * object, and write_objects then emits nodes for recorded objects not already written elsewhere. A
 * read scope works the other way: loading placeholders made from addresses are replaced by the
 * registered objects when the scope closes. Both kinds are reached through static calls, so the
 * lifetime of the local scope object decides what those calls act on.
 */
#include "formula/ksn_formula_callable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "variant_test_support.hpp"

namespace {

typedef ksn_formula_callable_serialization_scope serialization_scope;
typedef ksn_formula_callable_read_scope read_scope;

// A stand-in for a level character: its node names it and stores the value it refers to.
class character : public game_logic::ksn_serializable_formula_callable {
public:
    explicit character(const std::string& name) : name_(name) {}
    variant ref;

    ksn::node_ptr serialize_to_ksn() const override {
        ksn::node_ptr node(new ksn::node("character"));
        node->set_attr("name", ksn::value(name_));
        // Inside a serialization scope this conversion also records the referenced object, so
        // building one node can add further objects to write.
        if (!ref.is_null()) node->set_attr("ref", ksn::value(shown(ref)));
        return node;
    }
    variant get_value(const std::string& key) const override {
        return key == "name" ? variant(name_) : variant();
    }

private:
    std::string name_;
};

typedef boost::intrusive_ptr<character> character_ptr;

// Gives each child as name@address, so a comparison covers which objects were written, under which
// ids and how often.
std::vector<std::string> child_names(const ksn::node_ptr& node) {
    std::vector<std::string> names;
    for (auto it = node->begin_children(); it != node->end_children(); ++it) {
        names.push_back((*it)->attr("name").str() + "@" + (*it)->attr("_addr").str());
    }
    return names;
}

TEST(SerializationScope, ReferencesBecomeDeserializeCallsOnAddressIds) {
    const character_ptr hero(new character("hero"));
    const character_ptr ghost(new character("ghost"));
    EXPECT_FALSE(serialization_scope::is_active());
    {
        serialization_scope scope;
        EXPECT_TRUE(serialization_scope::is_active());
        // The ghost is listed twice to show that repeated references share one id and lead to one
        // written node.
        const variant refs =
            list({variant(hero.get()), variant(ghost.get()), variant(ghost.get())});
        const std::string id = address_text(hero.get());
        EXPECT_EQ(shown(refs), "[deserialize('" + id + "'),deserialize('" +
                                    address_text(ghost.get()) + "'),deserialize('" +
                                    address_text(ghost.get()) + "')]");
        // Requiring an object that is already recorded returns the same id as before.
        EXPECT_EQ(serialization_scope::require_serialized_object(hero.get()), id);

        // The level writes the hero in place; only the ghost goes to serialized_objects, once.
        ksn::node_ptr hero_node = hero->serialize_to_ksn();
        // Registering stamps _addr on the caller's node, which lets the deserialize calls find it,
        // and keeps the hero out of write_objects.
        serialization_scope::register_serialized_object(hero.get(), hero_node);
        EXPECT_EQ(hero_node->attr("_addr").str(), id);

        const ksn::node_ptr objects = scope.write_objects();
        EXPECT_EQ(objects->name(), "serialized_objects");
        EXPECT_EQ(child_names(objects),
                  (std::vector<std::string>{"ghost@" + address_text(ghost.get())}));
    }
    EXPECT_FALSE(serialization_scope::is_active());
}

TEST(SerializationScope, ObjectsWrittenInPlaceLeaveSerializedObjectsEmpty) {
    const character_ptr hero(new character("hero"));
    serialization_scope scope;
    // Called for its effect on the scope: the text is dropped, but the hero is now recorded as
    // needed.
    shown(variant(hero.get()));
    serialization_scope::register_serialized_object(hero.get(), hero->serialize_to_ksn());
    const ksn::node_ptr objects = scope.write_objects();
    EXPECT_EQ(objects->begin_children(), objects->end_children());
}

// An object that only another object's node refers to is still written, whatever the order of
// their addresses.
TEST(SerializationScope, ObjectsRequiredWhileWritingAreWrittenToo) {
    const character_ptr one(new character("one"));
    const character_ptr two(new character("two"));
    // The object at the higher address refers to the lower one. A single pass in ascending address
    // order would already be past low when writing high asks for it, so this arrangement shows
    // that such late additions are still picked up.
    const character_ptr& high = one.get() < two.get() ? two : one;
    const character_ptr& low = one.get() < two.get() ? one : two;
    high->ref = variant(low.get());

    serialization_scope scope;
    // Only high is recorded here; low becomes known when write_objects builds high's node and
    // converts its ref.
    shown(variant(high.get()));
    const ksn::node_ptr objects = scope.write_objects();
    EXPECT_EQ(child_names(objects).size(), 2u);
    high->ref = variant();
}

TEST(SerializationScope, ScopesNestAndTheInnermostIsUsed) {
    const character_ptr outer_ref(new character("outer"));
    const character_ptr inner_ref(new character("inner"));
    serialization_scope outer;
    shown(variant(outer_ref.get()));
    {
        serialization_scope inner;
        shown(variant(inner_ref.get()));
        // One child means that the inner scope did not take over the object recorded in the outer
        // one.
        EXPECT_EQ(child_names(inner.write_objects()).size(), 1u);
    }
    // Once the inner scope has closed, the outer one still holds its own object and has gained
    // nothing from the inner.
    const ksn::node_ptr objects = outer.write_objects();
    ASSERT_EQ(child_names(objects).size(), 1u);
    EXPECT_EQ((*objects->begin_children())->attr("name").str(), "outer");
}

TEST(SerializationScope, WithoutScopeObjectsUseTheirOwnStoredForm) {
    class named : public character {
    public:
        named() : character("n") {}
        void serialize_to_string(std::string& str) const override { str += "named()"; }
    };
    const boost::intrusive_ptr<named> obj(new named);
    EXPECT_EQ(shown(variant(obj.get())), "named()");
}

TEST(SerializationScopeDeath, RecordingWithoutAScope) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const character_ptr hero(new character("hero"));
    // The expected message is matched as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(serialization_scope::require_serialized_object(hero.get()),
                 "require_serialized_object\\(\\) called when there is no "
                 "ksn_formula_callable_serialization_scope");
    EXPECT_DEATH(
        serialization_scope::register_serialized_object(hero.get(), hero->serialize_to_ksn()),
        "register_serialized_object\\(\\) called when there is no "
        "ksn_formula_callable_serialization_scope");
}

TEST(ReadScope, LoadingValuesBecomeTheirObjectsWhenTheReadCloses) {
    const character_ptr hero(new character("hero"));
    variant direct;
    variant nested;
    variant unknown;
    {
        read_scope scope;
        // The placeholder carries only the address. The scope has to close before the variant can
        // be used as an object.
        direct = variant::create_object_loading(0x10);
        nested = list({variant::create_object_loading(0x10), variant(1)});
        // Nothing is registered under 0x99, so this one must turn into null at the close and not
        // stay a placeholder.
        unknown = variant::create_object_loading(0x99);
        // An entity registered after the references to it were read.
        read_scope::register_loaded_object(0x10, hero);
        EXPECT_EQ(read_scope::get_loaded_object(0x10), hero);
        EXPECT_EQ(read_scope::get_loaded_object(0x20), nullptr);
    }
    EXPECT_EQ(direct.as_callable(), hero.get());
    // Placeholders inside a list are replaced as well, not just those held directly by a variable.
    EXPECT_EQ(nested[0].as_callable(), hero.get());
    EXPECT_TRUE(unknown.is_null());
    // Registrations end with the scope, and no placeholder may stay pending, where a later read
    // could pick it up.
    EXPECT_EQ(read_scope::get_loaded_object(0x10), nullptr);
    EXPECT_TRUE(variant_loading::take_all().empty());
}

TEST(ReadScope, LaterRegistrationReplacesAnEarlierOne) {
    const character_ptr first(new character("first"));
    const character_ptr second(new character("second"));
    variant v;
    {
        read_scope scope;
        v = variant::create_object_loading(7);
        // A lookup before registration finds nothing, and that miss must not stop the address from
        // being registered afterwards.
        read_scope::get_loaded_object(7);
        read_scope::register_loaded_object(7, first);
        read_scope::register_loaded_object(7, second);
    }
    // Placeholders are resolved at the close, so v gets the object registered last, although it
    // was created before both registrations.
    EXPECT_EQ(v.as_callable(), second.get());
}

}  // namespace
