// Fuzz target of level files: each input is "data/level/fuzz.cfg", parsed and the level built
// from it as a level load builds it, among the shipped levels, tile rules and HUDs, with the
// hooks installed as the tests install them; the level is then written back. The system's fatal
// reports (a level file that does not parse, say) are ordinary outcomes.
#include <cstdint>
#include <string>

#include "foundation/ksn_parser.hpp"
#include "foundation/preprocessor.hpp"
#include "fuzz_support.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "tiles/tile_map.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_world({"data/level"});
    install_level_hooks();
    fuzz_support::textures_without_window();
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg"));
    tile_map::load_all();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::write_input("data/level/fuzz.cfg", data, size);
    // A file that does not parse ends the program in the level reader, which a stop handler
    // cannot leave halfway: only text the reader takes goes on to the level.
    try {
        const std::string text(reinterpret_cast<const char*>(data), size);
        ksn::parse_ksn(preprocess(text, "data/level/fuzz.cfg"), true, nullptr);
    } catch (const ksn::parse_error&) {
        return 0;
    } catch (const fuzz_support::fatal_reported&) {
        return 0;
    }
    try {
        clear_level_ksn_cache();
        const level_ptr lvl(new level("fuzz.cfg", level::from_file()));
        lvl->read_deferred();
        lvl->write();
    } catch (const fuzz_support::fatal_reported&) {
    }
    // Levels named by "preloads" are read on threads of their own: none outlives its input.
    wait_for_level_ksn_loaders();
    return 0;
}
