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
    registry->set_value("alive", variant(1));
    EXPECT_EQ(1, game_registry::instance()->query_value("alive").as_int());
}

TEST(GameRegistry, ContentsAreReplacedAndWrittenAsStoredValues) {
    game_registry* registry = game_registry::instance();
    registry->set_value("stale", variant(5));
    registry->set_contents(
        ksn::parse_ksn("[registry]\ncoins=\"12\"\nlevel=\"'cave'\"\n[/registry]"));
    EXPECT_TRUE(registry->query_value("stale").is_null());
    EXPECT_EQ(12, registry->query_value("coins").as_int());
    EXPECT_EQ("cave", registry->query_value("level").as_string());

    registry->set_value("coins", variant(13));
    const ksn::node_ptr out = std::make_shared<ksn::node>("registry");
    registry->write_contents(out);
    EXPECT_EQ("13", out->attr("coins").str());
    EXPECT_EQ("'cave'", out->attr("level").str());
    EXPECT_FALSE(out->has_attr("stale"));
}

}  // namespace
