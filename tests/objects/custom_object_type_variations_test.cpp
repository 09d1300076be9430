// Variation types: built once per list of variation ids and cached in their base type, sharing
// the base type's compiled handlers and functions while the constants stay as they are, built in
// advance from "load_variations", and capped per type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/object_events.hpp"
#include "type_test_support.hpp"

namespace {

const char* const variations = R"ksn(hitpoints=2
functions="def twice(n) n * 2"
on_die="twice(SPEED)"
on_process="SPEED + 1"
[consts]
SPEED="3"
[/consts]
[object_variation]
id=tough
[set]
_target=node
hitpoints=10
[/set]
[/object_variation]
[object_variation]
id=angry
[set]
_target=node
on_process="'angry'"
[/set]
[/object_variation]
[object_variation]
id=fast
[set]
_target="elements.consts"
SPEED=9
[/set]
[/object_variation]
)ksn";

class CustomObjectTypeVariations : public type_files {
protected:
    void SetUp() override {
        type_files::SetUp();
        put_type("crab", type_text("crab", variations + std::string("load_variations=\"tough, angry\"\n")));
        put_type("plain", type_text("plain"));
        crab_ = custom_object_type::get("crab");
    }

    typedef std::vector<std::string> list;
    const_custom_object_type_ptr crab_;
};

typedef CustomObjectTypeVariations CustomObjectTypeVariationsDeathTest;

TEST_F(CustomObjectTypeVariations, OneVariationTypePerListAskedFor) {
    const const_custom_object_type_ptr tough = crab_->get_variation(list{"tough"});
    ASSERT_TRUE(tough);
    EXPECT_EQ(tough->hitpoints(), 10);
    EXPECT_EQ(tough->id(), "crab");
    EXPECT_EQ(crab_->get_variation(list{"tough"}), tough);

    const const_custom_object_type_ptr both = crab_->get_variation(list{"tough", "angry"});
    const const_custom_object_type_ptr other_order = crab_->get_variation(list{"angry", "tough"});
    EXPECT_NE(both, other_order);
    EXPECT_EQ(both->hitpoints(), 10);
    EXPECT_EQ(other_order->hitpoints(), 10);
    // An id without a variation is skipped.
    EXPECT_EQ(crab_->get_variation(list{"missing", "tough"})->hitpoints(), 10);
    EXPECT_EQ(crab_->get_variation(list{"missing"})->hitpoints(), 2);
    EXPECT_EQ(crab_->hitpoints(), 2);
}

TEST_F(CustomObjectTypeVariations, KeptConstantsShareTheBaseTypesCompiledFormulas) {
    const const_custom_object_type_ptr tough = crab_->get_variation(list{"tough"});
    const const_custom_object_type_ptr angry = crab_->get_variation(list{"angry"});
    const const_custom_object_type_ptr fast = crab_->get_variation(list{"fast"});

    // Only the hit points changed: the very formulas and function table of the base.
    EXPECT_EQ(tough->event_handler(OBJECT_EVENT_DIE), crab_->event_handler(OBJECT_EVENT_DIE));
    EXPECT_EQ(tough->event_handler(OBJECT_EVENT_PROCESS),
              crab_->event_handler(OBJECT_EVENT_PROCESS));
    EXPECT_EQ(tough->function_symbols(), crab_->function_symbols());
    // A changed handler is compiled again, the others are shared.
    EXPECT_NE(angry->event_handler(OBJECT_EVENT_PROCESS),
              crab_->event_handler(OBJECT_EVENT_PROCESS));
    EXPECT_EQ(angry->event_handler(OBJECT_EVENT_DIE), crab_->event_handler(OBJECT_EVENT_DIE));
    // Other constants: everything is compiled again, with them.
    EXPECT_NE(fast->event_handler(OBJECT_EVENT_DIE), crab_->event_handler(OBJECT_EVENT_DIE));
    EXPECT_NE(fast->function_symbols(), crab_->function_symbols());
    EXPECT_EQ(fast->event_handler(OBJECT_EVENT_DIE)->execute().as_int(), 18);
    EXPECT_EQ(crab_->event_handler(OBJECT_EVENT_DIE)->execute().as_int(), 6);
}

TEST_F(CustomObjectTypeVariations, LoadVariationsBuildsTheListedOnesInAdvance) {
    // A variation type built now would print the constants it pushes; those loaded print nothing.
    diagnostics::capture printed;
    crab_->get_variation(list{"tough"});
    crab_->get_variation(list{"angry"});
    EXPECT_EQ(printed.take(), "");
    crab_->get_variation(list{"fast"});
    EXPECT_NE(printed.take(), "");
}

TEST_F(CustomObjectTypeVariations, ACappedCacheStillGivesEveryListItsType) {
    std::vector<const_custom_object_type_ptr> kept;
    diagnostics::capture printed;
    // The two loaded in advance count too.
    for (int i = 2; i != custom_object_type::max_cached_variations; ++i)
        kept.push_back(crab_->get_variation(list{"tough", std::to_string(i)}));
    EXPECT_EQ(printed.take().find("ERROR"), std::string::npos);
    const const_custom_object_type_ptr extra = crab_->get_variation(list{"tough", "extra"});
    EXPECT_EQ(extra->hitpoints(), 10);
    EXPECT_NE(crab_->get_variation(list{"tough", "extra"}), extra);
    const std::string out = printed.take();
    EXPECT_NE(out.find("ERROR: OBJECT 'crab' HAS 256 LISTS OF VARIATIONS CACHED; FURTHER LISTS ARE "
                       "BUILT AGAIN EACH TIME THEY ARE ASKED FOR\n"),
              std::string::npos);
    EXPECT_EQ(out.find("ERROR"), out.rfind("ERROR"));  // said once
    EXPECT_EQ(crab_->get_variation(list{"tough", "2"}), kept[0]);
}

TEST_F(CustomObjectTypeVariationsDeathTest, ATypeWithoutVariationsHasNone) {
    const const_custom_object_type_ptr plain = custom_object_type::get("plain");
    EXPECT_DEATH(plain->get_variation(list{"tough"}),
                 "tried to set variation in object which has no variations");
}

}  // namespace
