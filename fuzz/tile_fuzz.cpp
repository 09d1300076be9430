// Fuzz target of the tile rules: each input is a pattern file, "data/tiles/fuzz.cfg", that the
// tile configuration names for the ids of a small map beside the shipped ones; the map is read
// and built, whole and in part. The system's fatal reports (a pattern file that does not parse,
// say) are ordinary outcomes.
#include <cstdint>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "fuzz_support.hpp"
#include "tiles/tile_map.hpp"
#include "tiles/tiles_hooks.hpp"

namespace {

// Ids of the shipped rules and short ones that inputs may name, around empty cells.
const char map_text[] =
    "[tile_map]\nunique_tiles=\"grs,wal,wod,a,b,01,x\"\nx=32\ny=-64\n"
    "tiles=\",a,a,b,,grs,grs\na,a,01,b,x,grs,grs\n,wod,wod,,a,wal,wal\nb,b,,x,x,a\"\n"
    "variations=\"0,1,2\n,\n3\"\n[/tile_map]\n";

ksn::const_node_ptr configuration() {
    static const ksn::const_node_ptr node =
        ksn::parse_ksn("[tiles]\ngrs=\"ground.cfg,fuzz.cfg\"\nwal=\"wall.cfg\"\nwod=\"wood.cfg\"\n"
                       "a=\"fuzz.cfg\"\nb=\"fuzz.cfg\"\n01=\"fuzz.cfg\"\nx=\"fuzz.cfg\"\n[/tiles]\n");
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_world({"data/tiles"});
    install_tiles_hooks();
    fuzz_support::textures_without_window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::write_input("data/tiles/fuzz.cfg", data, size);
    try {
        tile_map::init(configuration());
        const tile_map m(ksn::parse_ksn(map_text));
        std::vector<level_tile> tiles;
        m.build_tiles(&tiles);
        const rect part(32, -64, 96, 64);
        m.build_tiles(&tiles, &part);
        tile_map copy(m);
        copy.set_tile(64, -32, "x");
        copy.set_tile(0, 0, "");
        copy.build_tiles(&tiles);
        for (int cx = 0; cx != 8; ++cx)
            copy.get_variations(cx + 1, -1);
    } catch (const fuzz_support::fatal_reported&) {
    }
    return 0;
}
