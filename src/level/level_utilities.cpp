// The level utilities (compile_levels, correct_solidity), the level benchmarks and the reader of
// the compiled level index.
#include "level/level_utilities.hpp"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"

namespace {

const char level_index_path[] = "data/compiled/level_index.cfg";
const char compiled_level_folder[] = "data/compiled/level/";
const char compiled_tiles_folder[] = "data/compiled/tiles/";

typedef std::map<std::string, level_summary> level_summaries;

// A missing index (a tree that was never compiled) names no level; a broken one is reported and
// names none either, so that starting a level never stops on it.
level_summaries read_level_index() {
    level_summaries summaries;
    std::string text;
    const sys::read_status status = sys::read_regular_file(level_index_path, &text);
    if (status == sys::read_status::unreadable) return summaries;
    std::string problem;
    ksn::const_node_ptr index;
    if (status != sys::read_status::ok) {
        problem = sys::read_failure(status, static_cast<size_t>(-1));
    } else {
        try {
            index = ksn::parse_ksn(text);
        } catch (const ksn::parse_error& e) {
            problem = e.message;
        }
    }
    if (!index) {
        diagnostics::out() << "ERROR: THE LEVEL INDEX " << level_index_path
                           << " IS IGNORED: " << problem << "\n";
        return summaries;
    }
    for (auto c = index->begin_child("level"); c != index->end_child("level"); ++c) {
        level_summary& s = summaries[c->second->attr("level").str()];
        s.music = c->second->attr("music").str();
        s.title = c->second->attr("title").str();
    }
    return summaries;
}

}  // namespace

// The program entry is to load the schema and the tile configuration at start-up, before it runs
// a utility or a benchmark; until it does, a run from the command line loads them here.
// Levels make textures, so a window is opened when none is.
bool prepare_level_content(const char* caller) {
    if (!graphics::open_window_for_registered_program(caller)) return false;
    if (ksn::schema::get("tiles")) return true;
    ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
    return true;
}

namespace {

// The names of the level folder's files, sorted; hidden names are left out.
std::vector<std::string> level_files() {
    std::vector<std::string> files;
    sys::get_files_in_dir(preferences::level_path(), &files, nullptr, true);
    return files;
}

level_ptr construct_level(const std::string& file) {
    return level_ptr(new level(file, level::from_file()));
}

std::string level_text(level& lvl) {
    return ksn::output(lvl.write());
}

// Through a temporary name and a rename. False after reporting when it was not written.
bool save_file(const std::string& path, const std::string& text) {
    if (sys::write_file(path, text)) return true;
    diagnostics::out() << "ERROR: COULD NOT WRITE " << path << "\n";
    return false;
}

// A copy of the level folder under the system's temporary folder. The utilities and benchmarks
// that write levels back write into it, so that they never write over the shipped level files.
class level_folder_copy {
public:
    // A new folder whose name starts with the prefix; a kept one outlives the copy. Throws
    // test::utility_error when the copy cannot be made.
    level_folder_copy(const std::string& prefix, bool keep) : keep_(keep) {
        std::error_code ec;
        std::string name =
            (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
        if (ec || !::mkdtemp(&name[0])) {
            throw test::utility_error("COULD NOT CREATE A FOLDER FOR THE LEVEL FILES FROM " + name);
        }
        path_ = name + "/";
        for (const std::string& f : level_files()) {
            if (std::filesystem::copy_file(preferences::level_path() + f, path_ + f, ec)) continue;
            const std::string problem = "COULD NOT COPY " + preferences::level_path() + f + " TO " +
                                        path_ + ": " + ec.message();
            std::filesystem::remove_all(path_, ec);
            throw test::utility_error(problem);
        }
    }
    ~level_folder_copy() {
        if (keep_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    level_folder_copy(const level_folder_copy&) = delete;
    level_folder_copy& operator=(const level_folder_copy&) = delete;

    const std::string& path() const { return path_; }

private:
    bool keep_;
    std::string path_;
};

bool create_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec) return true;
    diagnostics::out() << "ERROR: COULD NOT CREATE THE FOLDER " << path << ": " << ec.message()
                       << "\n";
    return false;
}

bool has_level_extension(const std::string& f) {
    return f.size() > 4 && f.compare(f.size() - 4, 4, ".cfg") == 0;
}

// Frees every character stuck in solid ground, reporting each, then tells it that it was taken
// out and put back, as the editor does.
void correct_characters(level& lvl) {
    const level_hooks& hooks = get_level_hooks();
    // A handler may add or remove characters.
    const std::vector<level_entity_ptr> chars = lvl.get_chars();
    for (const level_entity_ptr& c : chars) {
        if (hooks.entity_collides_with_level && hooks.entity_collides_with_level(lvl, *c)) {
            const bool placed = !hooks.place_entity || hooks.place_entity(lvl, *c);
            diagnostics::out() << "LEVEL: " << lvl.id()
                               << (placed ? " CORRECTED " : " FAILED TO CORRECT ")
                               << c->debug_description() << "\n";
        }
        c->handle_event("editor_removed");
        c->handle_event("editor_added");
    }
}

// Writes the corrected level files into a copy of the level folder that is kept, and says where.
UTILITY(correct_solidity) {
    (void)args;
    if (!prepare_level_content("correct_solidity")) {
        throw test::utility_error("LEVELS CANNOT BE LOADED WITHOUT A WINDOW");
    }
    const level_folder_copy out("velmorin-corrected-levels-", true);
    int failed = 0;
    for (const std::string& f : level_files()) {
        if (!has_level_extension(f)) continue;
        const level_ptr lvl = construct_level(f);
        lvl->finish_loading();
        lvl->set_as_current_level();
        correct_characters(*lvl);
        if (!save_file(out.path() + f, level_text(*lvl))) ++failed;
    }
    diagnostics::out() << "THE CORRECTED LEVEL FILES ARE IN " << out.path() << "\n";
    if (failed) {
        throw test::utility_error(std::to_string(failed) + " LEVEL FILES COULD NOT BE WRITTEN");
    }
}

UTILITY(compile_levels) {
    (void)args;
    level_compilation_mode = true;
    diagnostics::out() << "COMPILING LEVELS...\n";
    if (!prepare_level_content("compile_levels")) {
        throw test::utility_error("LEVELS CANNOT BE LOADED WITHOUT A WINDOW");
    }
    if (!create_folder(compiled_level_folder) || !create_folder(compiled_tiles_folder)) {
        throw test::utility_error("THE COMPILED DATA FOLDERS ARE MISSING");
    }
    int failed = 0;
    const ksn::node_ptr index(new ksn::node("level_index"));
    for (const std::string& f : level_files()) {
        diagnostics::out() << "LOADING LEVEL '" << f << "'\n";
        const level_ptr lvl = construct_level(f);
        lvl->finish_loading();
        lvl->record_zorders();
        if (!save_file(compiled_level_folder + f, level_text(*lvl))) ++failed;
        const ksn::node_ptr entry(new ksn::node("level"));
        for (const auto& attr :
             {std::make_pair("level", lvl->id()), std::make_pair("title", lvl->title()),
              std::make_pair("music", lvl->music())}) {
            entry->set_attr(attr.first, ksn::value(attr.second));
            entry->add_attr_to_order(attr.first);
        }
        index->add_child(entry);
    }
    if (!save_file(level_index_path, ksn::output(index))) ++failed;
    // It reports each file it could not write.
    if (!level_object::write_compiled()) ++failed;
    if (failed) throw test::utility_error("COMPILED DATA COULD NOT BE WRITTEN");
}

// The fixed levels of the benchmarks: the largest shipped level, and one with solid ground all
// over the area the solidity benchmark samples.
const char load_benchmark_level[] = "meadow.cfg";
const char solid_benchmark_level[] = "cave.cfg";

BENCHMARK(level_solid) {
    static level_ptr lvl;
    if (!lvl) {
        if (!prepare_level_content("level_solid")) return;
        lvl = construct_level(solid_benchmark_level);
    }
    // Keeps the tests from being optimised away.
    static volatile int hits = 0;
    BENCHMARK_LOOP {
        const int y = rng::generate() % 1000;
        const int x = rng::generate() % 1000;
        if (lvl->solid(x, y)) hits = hits + 1;
    }
}

BENCHMARK(load_one_level) {
    if (!prepare_level_content("load_one_level")) return;
    BENCHMARK_LOOP {
        construct_level(load_benchmark_level);
    }
}

BENCHMARK(load_all_levels) {
    if (!prepare_level_content("load_all_levels")) return;
    const std::vector<std::string> files = level_files();
    BENCHMARK_LOOP {
        for (const std::string& f : files)
            construct_level(f);
    }
}

// Writes into a copy of the level folder made for the run and removed after it.
BENCHMARK(load_and_save_all_levels) {
    if (!prepare_level_content("load_and_save_all_levels")) return;
    std::unique_ptr<level_folder_copy> copy;
    try {
        copy.reset(new level_folder_copy("velmorin-saved-levels-", false));
    } catch (const test::utility_error& e) {
        FATAL_ERROR(e.what());
    }
    const level_folder_copy& out = *copy;
    BENCHMARK_LOOP {
        for (const std::string& f : level_files()) {
            diagnostics::out() << "LOAD_LEVEL '" << f << "'\n";
            const level_ptr lvl = construct_level(f);
            lvl->finish_loading();
            FATAL_CHECK(save_file(out.path() + f, level_text(*lvl)),
                        "COULD NOT WRITE " << out.path() << f);
        }
    }
}

}  // namespace

level_summary get_level_summary(const std::string& level_id) {
    static const level_summaries summaries = read_level_index();
    const auto it = summaries.find(level_id);
    return it == summaries.end() ? level_summary() : it->second;
}
