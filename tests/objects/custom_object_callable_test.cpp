// The object property table: fixed slots by exact name, entries in range only, and formulas
// compiled against it reading properties by slot.
#include "objects/custom_object_callable.hpp"

#include <gtest/gtest.h>

#include <string>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"

namespace {

TEST(CustomObjectCallable, NamesHaveFixedSlots) {
    struct row {
        const char* name;
        int slot;
    };
    const row rows[] = {
        {"consts", 0},      {"type", 1},   {"x", 11},     {"vars", 46},          {"tmp", 47},
        {"me", 50},         {"self", 51},  {"tags", 87},  {"ctrl_tongue", 104}, {"X", -1},
        {"arg", -1},        {"", -1},      {"xx", -1},    {"x ", -1},
    };
    const custom_object_callable def;
    for (const row& r : rows) {
        EXPECT_EQ(def.get_slot(r.name), r.slot) << r.name;
        EXPECT_EQ(custom_object_callable::get_key_slot(r.name), r.slot) << r.name;
    }
    for (int slot = 0; slot != NUM_CUSTOM_OBJECT_PROPERTIES; ++slot) {
        ASSERT_NE(def.get_entry(slot), nullptr);
        EXPECT_EQ(def.get_slot(def.get_entry(slot)->id), slot) << def.get_entry(slot)->id;
        EXPECT_EQ(custom_object_callable::slot_name(slot), def.get_entry(slot)->id);
    }
}

TEST(CustomObjectCallable, EntriesOutsideTheTableAreNull) {
    custom_object_callable def;
    for (int slot : {-1, 105, 1000}) {
        EXPECT_EQ(def.get_entry(slot), nullptr) << slot;
        EXPECT_EQ(def.get_mutable_entry(slot), nullptr) << slot;
    }
    EXPECT_EQ(def.num_slots(), 105);
}

game_logic::formula_callable_definition_ptr lives_and_coins() {
    const std::string names[] = {"lives", "coins"};
    return game_logic::create_formula_callable_definition(std::begin(names), std::end(names));
}

// An object type's own copy gives "vars" a definition; the shared plain one stays as it was.
TEST(CustomObjectCallable, AShapedCopyKeepsTheSlotsOfEveryOther) {
    const game_logic::formula_callable_definition_ptr vars = lives_and_coins();
    custom_object_callable shaped;
    shaped.get_mutable_entry(CUSTOM_OBJECT_VARS)->type_definition = vars.get();
    EXPECT_EQ(shaped.num_slots(), 105);
    EXPECT_EQ(shaped.get_entry(CUSTOM_OBJECT_VARS)->type_definition, vars.get());
    EXPECT_EQ(custom_object_callable::instance().get_entry(CUSTOM_OBJECT_VARS)->type_definition,
              nullptr);
    EXPECT_EQ(custom_object_callable().get_entry(CUSTOM_OBJECT_VARS)->type_definition, nullptr);
}

// Answers each slot with 100 + its number, and each name with the name.
class slot_numbers : public game_logic::formula_callable {
public:
    variant get_value(const std::string& key) const override { return variant("by name " + key); }
    variant get_value_by_slot(int slot) const override {
        if (slot == CUSTOM_OBJECT_VARS) return variant(new slot_numbers);
        return variant(100 + slot);
    }
};

// "me" and "self" read slots 50 and 51; "vars.coins" reads the slot of "coins" in the shaped
// "vars" entry; a name that is no property is read by name.
TEST(CustomObjectCallable, FormulasCompiledAgainstTheTableReadSlots) {
    const game_logic::formula_callable_definition_ptr vars = lives_and_coins();
    custom_object_callable shaped;
    shaped.get_mutable_entry(CUSTOM_OBJECT_VARS)->type_definition = vars.get();

    const game_logic::formula f(ksn::value("[x, me, self, ctrl_tongue, vars.coins, other]"),
                                nullptr, &shaped);
    const boost::intrusive_ptr<slot_numbers> ob(new slot_numbers);
    EXPECT_EQ(f.execute(*ob).to_debug_string(), "[111, 150, 151, 204, 101, 'by name other']");
}

}  // namespace
