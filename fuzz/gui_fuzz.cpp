// Fuzz target of the GUI skin and the HUD scripts: each input is one document, read as a GUI
// configuration (its "section" and "framed_gui_element" children, each drawn at several sizes)
// and as a HUD, taken by a level, processed and drawn for some cycles, on a GL window of the
// display the tests use. The system's fatal reports (a document that does not parse, a formula
// that does not, an unknown skin id) are ordinary outcomes.
#include <cstdint>
#include <string>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_parser.hpp"
#include "fuzz_support.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_algorithm.hpp"
#include "gui/gui_hooks.hpp"
#include "gui/gui_section.hpp"

namespace {

// Sizes a widget may ask of a skin piece, the odd and the empty ones included.
const int sizes[][2] = {{0, 0}, {1, 1}, {16, 16}, {37, 11}, {300, 200}};

void draw_skin(const ksn::node& doc) {
    for (auto i = doc.begin_child("section"); i != doc.end_child("section"); ++i) {
        try {
            const const_gui_section_ptr s = gui_section::get((*i->second)["id"].str());
            for (const auto& size : sizes)
                s->blit(10, 10, size[0], size[1]);
        } catch (const fuzz_support::fatal_reported&) {
        }
    }
    for (auto i = doc.begin_child("framed_gui_element"); i != doc.end_child("framed_gui_element");
         ++i) {
        try {
            const const_framed_gui_element_ptr f =
                framed_gui_element::get((*i->second)["id"].str());
            for (const auto& size : sizes) {
                f->blit(20, 20, size[0], size[1]);
                f->blit(20, 20, size[0], size[1], true);
            }
        } catch (const fuzz_support::fatal_reported&) {
        }
    }
}

void run_hud(ksn::const_node_ptr doc) {
    const gui_algorithm_ptr hud(new gui_algorithm(doc, "fuzz input"));
    const boost::intrusive_ptr<game_logic::map_formula_callable> lvl(
        new game_logic::map_formula_callable);
    lvl->add("score", variant(1234)).add("name", variant(std::string("meadow")));
    hud->new_level();
    for (int cycle = 0; cycle != 4; ++cycle) {
        hud->process(*lvl);
        hud->draw(*lvl);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_world({});
    install_gui_hooks();
    if (!graphics::open_window_for_registered_program("gui_fuzz")) std::exit(1);
    graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const ksn::node_ptr doc = ksn::parse_ksn(text);
        if (!doc) return 0;
        gui_section::init(doc);
        framed_gui_element::init(doc);
        draw_skin(*doc);
        run_hud(doc);
    } catch (const ksn::parse_error&) {
    } catch (const gui_algorithm_error&) {
    } catch (const fuzz_support::fatal_reported&) {
    }
    return 0;
}
