// The registered test of KSN templates.
#include "foundation/ksn_parser.hpp"
#include "foundation/unit_test.hpp"

namespace ksn {

UNIT_TEST(ksn_parser) {
    const_node_ptr unit =
        parse_ksn("[template:unit goblin(x,y)]\nx={x}\ny={y}\n[/unit]\n[goblin(10,4)]\n");
    CHECK_EQ(unit->name(), "unit");
    CHECK_EQ(unit->attr("x").str(), "10");
    CHECK_EQ(unit->attr("y").str(), "4");
}

}  // namespace ksn
