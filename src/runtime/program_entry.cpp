/*
 * Runs the game process from SDL initialisation to the final shutdown. start_up() builds the
 * window, the managers and the shared data, play() repeats the level loop, and full_shutdown()
 * takes everything down. Start-up steps give back keep_going, or the status to end with, which
 * run() then returns unchanged. level_cfg_ carries the name of the level to play from one pass of
 * the loop to the next. The managers sit behind pointers so that they are created and released at
 * chosen points, not together with the program object.
 */
#include "runtime/program_entry.hpp"

#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL.h>

#include <iostream>
#include <memory>

#include "formula/formula_expression.hpp"
#include "formula/formula_profiler.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/i18n.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/font.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "level/draw_scene.hpp"
#include "level/load_level.hpp"
#include "level/package.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "objects/entity.hpp"
#include "runtime/command_line.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/loading_screen.hpp"
#include "runtime/multiplayer.hpp"
#include "runtime/sound.hpp"
#include "runtime/stats.hpp"
#include "tiles/tile_map.hpp"

namespace {

// What start-up returns when the game goes on.
const int keep_going = 1;

class program {
public:
    // With an empty argv both iterators are begin(), which gives an empty args_. Otherwise the
    // program path is split off: {"game", "--level", "a.cfg"} leaves {"--level", "a.cfg"}.
    explicit program(const std::vector<std::string>& argv)
        : program_path_(argv.empty() ? "velmorin" : argv.front()),
          args_(argv.empty() ? argv.begin() : argv.begin() + 1, argv.end()) {}

    int run() {
        const int status = start_up();
        // full_shutdown() is reached only after play(); a start-up that ends early has called
        // short_shutdown() itself once there were managers to release.
        if (status != keep_going) return status;
        const int played = play();
        full_shutdown();
        return played;
    }

private:
    int start_up();
    // False when a level must not be loaded: reported, the game cannot start.
    bool level_override_exists() const;
    // keep_going, or the status to end with once the short shutdown has run.
    int load_shared_data();
    void load_shared_document_steps();
    int run_developer_mode();
    // 0 once the player quits; -1 when the networked game failed.
    int play();
    // One pass of the level loop: true when the player quits.
    bool play_level();
    void short_shutdown();
    void full_shutdown();
    void release_services();

    std::string program_path_;
    std::vector<std::string> args_;
    entry_options options_;
    std::string level_cfg_ = "titlescreen.cfg";
    // Must stay declared after level_cfg_, because members are initialised in declaration order
    // and this one copies it. It is the level that play goes back to when another has ended.
    std::string original_level_cfg_ = level_cfg_;
    graphics::surface icon_;

    std::unique_ptr<stats::manager> stats_;
    std::unique_ptr<load_level_manager> level_loaders_;
    std::unique_ptr<font::manager> fonts_;
    std::unique_ptr<sound::manager> sound_;
    std::unique_ptr<joystick::manager> joysticks_;
    std::unique_ptr<graphics::texture::manager> textures_;
    std::unique_ptr<loading_screen> loading_;
    ksn::const_node_ptr preload_;
    std::unique_ptr<formula_profiler::manager> profiler_;
};

int program::start_up() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        diagnostics::out() << "could not init SDL\n";
        return -1;
    }
    i18n::init();
    diagnostics::out() << "Velmorin engine version " << preferences::version() << "\n";

    apply_config_path(args_);
    preferences::load_preferences();
    // Help ends with 0 and a refused command line with -1. Both return before the window and the
    // managers are created, hence without short_shutdown().
    switch (parse_command_line(args_, &options_)) {
        case command_line_result::help:
            std::cout << usage_text(program_path_) << std::flush;
            return 0;
        case command_line_result::refused:
            return -1;
        case command_line_result::play:
            break;
    }

    preferences::expand_data_paths();
    diagnostics::out() << "Preferences dir: " << preferences::user_data_path() << "\n";
    // A folder that cannot be created is only reported; start-up goes on.
    if (!preferences::setup_preferences_dir()) {
        diagnostics::out() << "cannot create preferences dir!\n";
    }
    diagnostics::out() << "\n";

    if (!options_.level_override.empty()) {
        if (!level_override_exists()) return -1;
        // Both names change, so the override is the first level played and also the one returned
        // to after each level.
        level_cfg_ = original_level_cfg_ = options_.level_override;
    }

    // SDL 1.2 wants the window icon set before the first video mode, so this stays ahead of
    // set_video_mode(). A missing icon is simply left out.
    icon_ = graphics::surface_cache::get("window-icon.png");
    if (!icon_.null()) SDL_WM_SetIcon(icon_.get(), nullptr);

    int flags = SDL_OPENGL;
    if (preferences::resizable()) flags |= SDL_RESIZABLE;
    if (preferences::fullscreen()) flags |= SDL_FULLSCREEN;
    // The GL state every drawing call relies on comes with the mode.
    if (!graphics::set_video_mode(preferences::actual_screen_width(),
                                  preferences::actual_screen_height(), 0, flags)) {
        diagnostics::out() << "could not set video mode\n";
        // The icon is the only thing to drop here, as none of the managers that short_shutdown()
        // releases exists yet.
        icon_ = graphics::surface();
        return -1;
    }

    stats_.reset(new stats::manager);
    // glGetString() gives null on an error, and streaming a null character pointer is undefined,
    // so null becomes an empty string.
    const auto gl_string = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    diagnostics::out() << "\nOpenGL vendor: " << gl_string(GL_VENDOR) << "\n"
                       << "OpenGL version: " << gl_string(GL_VERSION) << "\n"
                       << "OpenGL extensions: " << gl_string(GL_EXTENSIONS) << "\n\n";
    SDL_WM_SetCaption("Velmorin", "Velmorin");
    diagnostics::out() << "JOYSTICKS: " << SDL_NumJoysticks() << "\n";

    level_loaders_.reset(new load_level_manager);
    fonts_.reset(new font::manager);
    sound_.reset(new sound::manager);
    joysticks_.reset(new joystick::manager);
    // Ending here counts as orderly, with status 0. The texture manager and the loading screen are
    // not built yet, and short_shutdown() copes with their empty pointers.
    if (!SDL_GetVideoSurface()) {
        short_shutdown();
        return 0;
    }
    textures_.reset(new graphics::texture::manager);
    loading_.reset(new loading_screen(0));

    const int loaded = load_shared_data();
    if (loaded != keep_going) {
        short_shutdown();
        return loaded;
    }
    loading_->draw("Loading level");

    // Developer modes come after the shared data, so tests and utilities find the fonts, object
    // types, tiles and GUI already loaded.
    const int developer_mode = run_developer_mode();
    if (developer_mode != keep_going) {
        short_shutdown();
        return developer_mode;
    }

    const GLenum glew_status = glewInit();
    FATAL_CHECK_EQ(glew_status, GLEW_OK);
    SDL_Event event;
    bool quit_pending = false;
    // Empties the queue that filled up during loading. A quit asked for in that time ends the
    // program before the first level; the other events are thrown away.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit_pending = true;
    }
    if (quit_pending) {
        short_shutdown();
        return 0;
    }
    // Gets null unless profiling was asked for. The characters belong to options_, which is
    // declared before profiler_ and so outlives it.
    profiler_.reset(new formula_profiler::manager(
        options_.profile ? options_.profile_file.c_str() : nullptr));
    texture_frame_buffer::init();
    return keep_going;
}

// The two save names map to the paths given by the preferences and skip the name check. Any other
// name must pass level_name_problem() before it is turned into a package path. All of them must
// then be readable, so a missing save is reported just like a missing level.
bool program::level_override_exists() const {
    const std::string& name = options_.level_override;
    std::string path;
    if (name == "save.cfg" || name == "autosave.cfg") {
        path = name == "save.cfg" ? preferences::save_file_path()
                                  : preferences::auto_save_file_path();
    } else {
        const std::string problem = level_name_problem(name);
        if (!problem.empty()) {
            diagnostics::out() << "ERROR: --level '" << name << "': " << problem << "\n";
            return false;
        }
        path = package::get_level_filename(name);
    }
    if (sys::file_readable(path)) return true;
    diagnostics::out() << "ERROR: --level '" << name << "': no level file " << path << "\n";
    return false;
}

int program::load_shared_data() {
    return load_reporting_errors([this] { load_shared_document_steps(); }) ? keep_going : -1;
}

void program::load_shared_document_steps() {
    // Comes first because the tiles file further down is parsed against a schema fetched from
    // here.
    ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
    // A font file for the current locale wins if it exists: with the locale "de" that is
    // data/fonts.de.cfg, and without such a file data/fonts.cfg is read.
    const std::string local_fonts = "data/fonts." + i18n::get_locale() + ".cfg";
    graphical_font::init(ksn::parse_ksn_from_file(
        sys::file_exists(local_fonts) ? local_fonts : std::string("data/fonts.cfg")));

    preload_ = ksn::parse_ksn_from_file("data/preload.cfg");
    // Seven steps of start-up beside the list, five of them counted here: the bar never fills.
    loading_->set_number_of_items(int(ksn::child_nodes(preload_, "preload").size()) + 7);

    // Draws before it counts, so the bar shows the work finished so far and not the step about to
    // begin.
    const auto step = [this](const char* message) {
        loading_->draw(message);
        loading_->increment_items();
    };
    step("Initializing custom object");
    custom_object::init();
    step("Initializing custom object functions");
    init_custom_object_functions(ksn::parse_ksn_from_file("data/functions.cfg"));
    // The types the list preloads compile handlers that call the functions just read.
    loading_->load(preload_);
    step("Initializing tiles");
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
    step("Initializing GUI");
    // Parsed once and shared: the sections and the framed elements are both read from this one
    // document.
    const ksn::const_node_ptr gui = ksn::parse_ksn_from_file(
        preferences::load_compiled() ? "data/compiled/gui.cfg" : "data/gui.cfg");
    gui_section::init(gui);
    step("Initializing GUI");
    framed_gui_element::init(gui);
}

// The first case that applies decides. Tests run even ahead of an ordinary game unless skipped,
// and a failure stops everything with -1. With both skip_tests and tests_only the result is 0 and
// nothing runs. Benchmarks win over a utility when both are given.
int program::run_developer_mode() {
    if (!options_.skip_tests && !test::run_tests()) return -1;
    if (options_.tests_only) return 0;
    if (options_.run_benchmarks) {
        return test::run_benchmarks(options_.benchmark_names.empty() ? nullptr
                                                                     : &options_.benchmark_names)
                   ? 0
                   : -1;
    }
    if (!options_.utility.empty()) {
        return test::run_utility(options_.utility, options_.utility_args) ? 0 : -1;
    }
    return keep_going;
}

int program::play() {
    // A network failure or a remote player's time-out was reported where it was raised.
    try {
        for (bool quit = false; !quit;) quit = play_level();
    } catch (const multiplayer::error&) {
        // Turned into a status here so that run() still goes on to full_shutdown().
        return -1;
    }
    return 0;
}

bool program::play_level() {
    level_ptr lvl(load_level(level_cfg_));
    const bool networked = lvl->players().size() > 1;
    // Declared after lvl, so it is destroyed before the level, whether this pass ends by a return
    // or by an exception.
    const multiplayer::manager network(networked);
    if (networked) {
        multiplayer::setup_networked_game(options_.server_host);
        // The waiting room plays while the server gathers the players.
        last_draw_position() = screen_position();
        // A name of its own, so that level_cfg_ keeps naming the level the players are gathering
        // for.
        std::string waiting_cfg = "waiting-room.cfg";
        level_ptr waiting(load_level(waiting_cfg));
        waiting->set_multiplayer_slot(0);
        waiting->set_as_current_level();
        level_runner waiting_runner(waiting, waiting_cfg, original_level_cfg_);
        // Each call of the callback plays one cycle of the waiting room and hands its result to
        // sync_start_time(). The runner is captured by reference and lives until the end of this
        // block.
        multiplayer::sync_start_time(*lvl, [&waiting_runner] { return waiting_runner.play_cycle(); });
        // Read only after the start has been synchronised; until then the waiting room played with
        // slot 0.
        lvl->set_multiplayer_slot(multiplayer::slot());
    }
    // Set back before each level, so that drawing does not carry on from the position the previous
    // level or the waiting room left.
    last_draw_position() = screen_position();
    if (!lvl->music().empty()) sound::play_music(lvl->music());
    const level_entity_ptr& player = lvl->player();
    if (player && player->is_human() && level_cfg_ != "autosave.cfg") {
        // The player keeps a copy of itself as its checkpoint.
        if (entity* e = dynamic_cast<entity*>(player.get())) e->save_game();
    }
    set_scene_title(lvl->title(), 150);
    try {
        level_runner runner(lvl, level_cfg_, original_level_cfg_);
        const bool quit = runner.play_level();
        // After a normal end the loop returns to the original level, titlescreen.cfg unless
        // overridden. A multiplayer_exception skips this line, so the next pass loads whatever
        // level_cfg_ then names.
        level_cfg_ = original_level_cfg_;
        return quit;
    } catch (const multiplayer_exception&) {
        // The level file name names the level of the other player count, played next.
        return false;
    }
}

// The loading screen goes first, then the managers in the reverse order of their creation.
// Resetting an empty pointer does nothing, so a start-up that stopped half-way can use this too.
void program::release_services() {
    loading_.reset();
    preload_.reset();
    textures_.reset();
    joysticks_.reset();
    sound_.reset();
    fonts_.reset();
}

// For a start-up that ends after the video mode was set; the profiler does not exist on those
// paths. The statistics manager goes only after the wait, so it is still there while level loaders
// finish.
void program::short_shutdown() {
    release_services();
    level_loaders_.reset();
    wait_for_level_ksn_loaders();
    stats_.reset();
    icon_ = graphics::surface();
}

void program::full_shutdown() {
    profiler_.reset();
    release_services();
    // Read while the window's GL context still exists.
    const GLenum gl_error = glGetError();
    SDL_Quit();
    // The volumes can still be read although the sound manager is gone, because the sound module
    // keeps them in static state that its destructor leaves alone.
    preferences::save_preferences();
    diagnostics::out() << SDL_GetError() << "\n";
    diagnostics::out() << gluErrorString(gl_error) << "\n";
    level_loaders_.reset();
    wait_for_level_ksn_loaders();
    stats_.reset();
    icon_ = graphics::surface();
}

}  // namespace

// Exceptions of other types are not caught and pass on to the caller.
bool load_reporting_errors(const std::function<void()>& load) {
    try {
        load();
    } catch (const ksn::parse_error& e) {
        diagnostics::out() << "ERROR: " << e.message << "\n";
        return false;
    } catch (const game_logic::formula_error& e) {
        diagnostics::out() << "ERROR: data/functions.cfg: " << e.message << "\n";
        return false;
    }
    return true;
}

int run_program(const std::vector<std::string>& argv) {
    program p(argv);
    return p.run();
}
