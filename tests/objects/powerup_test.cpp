/*
 * Checks the registry of powerup definitions: init() reads a node of definitions, and get() finds
 * one by id or returns null. Definitions stay registered from one test to the next, so the tests
 * ask for different ids.
 */
#include "objects/powerup.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"

namespace {

TEST(Powerups, DefinitionsAreRegisteredByIdTheLaterOneWinning) {
    EXPECT_EQ(powerup::get("empty"), nullptr);
    powerup::init(ksn::parse_ksn(
        "[powerups]\n"
        "[powerup]\nid=wings\nduration=300\npermanent=yes\n[icon]\nid=wings\n[/icon]\n"
        "[set]\n_target=\"doc\"\nspeed=\"20\"\n[/set]\n[/powerup]\n"
        "[powerup]\nid=shield\npermanent=1\n[icon]\nid=shield\n[/icon]\n[/powerup]\n"
        "[powerup]\nid=wings\npermanent=true\n[icon]\nid=wings2\n[/icon]\n[/powerup]\n"
        "[/powerups]\n"));
    const const_powerup_ptr shield = powerup::get("shield");
    ASSERT_NE(shield, nullptr);
    // Without a duration the value is -1, and permanent=1 does not count as true.
    EXPECT_EQ(shield->duration(), -1);
    EXPECT_FALSE(shield->permanent());
    EXPECT_EQ(shield->icon().id(), "shield");
    const const_powerup_ptr wings = powerup::get("wings");
    ASSERT_NE(wings, nullptr);
    EXPECT_EQ(wings->icon().id(), "wings2");
    // The later definition replaces the earlier one whole: the duration of 300 is not carried
    // over.
    EXPECT_EQ(wings->duration(), -1);
    EXPECT_TRUE(wings->permanent());
    EXPECT_EQ(powerup::get("boots"), nullptr);
}

TEST(Powerups, ADefinitionWithoutAnIconIsRefusedNamingIt) {
    try {
        powerup::init(
            ksn::parse_ksn("[powerups]\n[powerup]\nid=boots\nduration=5\n[/powerup]\n"
                           "[/powerups]\n"));
        ADD_FAILURE() << "a powerup without an icon was read";
    } catch (const powerup::error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "POWERUP 'boots' HAS NO [icon] ELEMENT AND CANNOT BE READ");
    }
    EXPECT_EQ(powerup::get("boots"), nullptr);
    // Built directly, without the registry; the duration is read up to the first character that is
    // no digit.
    const powerup timed(
        ksn::parse_ksn("[powerup]\nid=t\nduration=12x\n[icon]\n[/icon]\n[/powerup]\n"));
    EXPECT_EQ(timed.duration(), 12);
}

}  // namespace
