/*
 * Checks the process's one game registry as a key-value store: its lifetime, its lookups, and the
 * round trip from a parsed node through changed values to a written node. The cases share that one
 * object, so what one stores stays until set_contents replaces it.
 */
#include "runtime/game_registry.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"

namespace {

TEST(GameRegistry, OneRegistryThatOutlivesItsHolders) {
    game_registry* registry = game_registry::instance();
    EXPECT_EQ(registry, game_registry::instance());
    EXPECT_EQ(registry, preferences::registry());
    { game_logic::formula_callable_ptr held(registry); }
    // The holder's reference is already released here; a registry deleted with its last holder
    // would be used after being freed.
    registry->set_value("alive", variant(1));
    EXPECT_EQ(game_registry::instance()->query_value("alive").as_int(), 1);
}

// A formula's "self" is the registry itself; asked directly, "self" is a key like any other.
TEST(GameRegistry, SelfIsTheRegistryAndUnsetKeysAreNull) {
    game_registry* registry = game_registry::instance();
    // An empty node drops keys left by other cases, such as "alive".
    registry->set_contents(std::make_shared<ksn::node>("registry"));
    EXPECT_EQ(registry->query_value("self").as_callable(), registry);
    EXPECT_TRUE(registry->get_value("self").is_null());
    EXPECT_TRUE(registry->query_value("never_set").is_null());
}

TEST(GameRegistry, ContentsAreReplacedAndWrittenAsStoredValues) {
    game_registry* registry = game_registry::instance();
    registry->set_value("stale", variant(5));
    // The inner quotes make level a string, while the bare 12 reads as an integer.
    registry->set_contents(
        ksn::parse_ksn("[registry]\ncoins=\"12\"\nlevel=\"'cave'\"\n[/registry]"));
    EXPECT_TRUE(registry->query_value("stale").is_null());
    EXPECT_EQ(registry->query_value("coins").as_int(), 12);
    EXPECT_EQ(registry->query_value("level").as_string(), "cave");

    registry->set_value("coins", variant(13));
    const ksn::node_ptr out = std::make_shared<ksn::node>("registry");
    registry->write_contents(out);
    EXPECT_EQ(out->attr("coins").str(), "13");
    // The quotes are written back, so the text would load as a string again.
    EXPECT_EQ(out->attr("level").str(), "'cave'");
    EXPECT_FALSE(out->has_attr("stale"));
}

}  // namespace
