/*
 * Loads scripted HUDs, runs their formulas and draws the commands these return. get hands out one
 * cached instance per name, and building it loads its includes the same way, so HUDs form a tree
 * with shared nodes. process advances the cycle and stores the level, on_process changes the
 * scratch object through a hook, and draw evaluates on_draw or replays its cached result. Formulas
 * see the level, object, cycle and screen size through numbered slots. Both reading and running a
 * formula happen within a budget, and a formula that fails while running silences its HUD but not
 * the includes.
 */
#include "gui/gui_algorithm.hpp"

#include <GL/glew.h>

#include "formula/formula_expression.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/gui_formula_functions.hpp"
#include "gui/gui_hooks.hpp"

namespace {

// The names and the enum below must keep the same order: a name's index here is its slot number,
// used for entries_ and in get_value_by_slot.
const char* const slot_names[] = {"level", "object", "cycle", "screen_width", "screen_height"};
enum { SLOT_LEVEL, SLOT_OBJECT, SLOT_CYCLE, SLOT_SCREEN_WIDTH, SLOT_SCREEN_HEIGHT, NUM_SLOTS };

// Tells the formula reader which names a HUD's formulas may use and, where the hooks supply them,
// the types behind level and object. The single instance is built at the first use of
// gui_algorithm_definition, so hooks set after that do not reach it.
class hud_definition : public game_logic::formula_callable_definition {
public:
    hud_definition() {
        for (const char* name : slot_names)
            entries_.emplace_back(name);
        const gui_hooks& hooks = get_gui_hooks();
        if (hooks.level_definition) entries_[SLOT_LEVEL].type_definition = hooks.level_definition();
        if (hooks.hud_object_definition)
            entries_[SLOT_OBJECT].type_definition = hooks.hud_object_definition();
    }
    int get_slot(const std::string& key) const override {
        for (int i = 0; i != NUM_SLOTS; ++i) {
            if (key == slot_names[i]) return i;
        }
        return -1;
    }
    const entry* get_entry(int slot) const override {
        return slot >= 0 && slot < NUM_SLOTS ? &entries_[slot] : nullptr;
    }
    int num_slots() const override { return NUM_SLOTS; }

private:
    std::vector<entry> entries_;
};

game_logic::formula_callable_ptr new_scratch_object() {
    const gui_hooks& hooks = get_gui_hooks();
    // Without a hook the HUD still gets an object, a plain map, so object_ is not left null.
    if (hooks.create_hud_object) return hooks.create_hud_object();
    return game_logic::formula_callable_ptr(new game_logic::map_formula_callable);
}

// The file a HUD element was read from, as its values tell.
std::string file_of(const ksn::node& node) {
    // The first attribute that knows its file decides; the result serves error reports.
    for (auto a = node.begin_attr(); a != node.end_attr(); ++a) {
        if (a->second.filename()) return *a->second.filename();
    }
    return "(no file)";
}

// A HUD name becomes a path under the HUD folder: it must stay there.
void check_name(const std::string& name) {
    if (name.empty()) throw gui_algorithm_error("a HUD needs a name");
    if (name[0] == '/') throw gui_algorithm_error("HUD name '" + name + "' is an absolute path");
    // A NUL inside the name would end the path early in C file calls, so that a different file
    // could be opened than the one checked.
    if (!sys::stays_below(name) || name.find('\0') != std::string::npos)
        throw gui_algorithm_error("HUD name '" + name + "' leads out of the HUD folder");
}

// The HUDs whose creation is under way, outermost first: one of them asked again is a cycle.
std::vector<std::string>& hud_creation_chain() {
    static std::vector<std::string> chain;
    return chain;
}

// Holds a name on the creation chain for as long as its HUD is being built. If a includes b and b
// includes a, the second request for a finds it on the chain and throws with the path "a -> b ->
// a".
class creation_scope {
public:
    explicit creation_scope(const std::string& name) {
        std::vector<std::string>& chain = hud_creation_chain();
        for (size_t i = 0; i != chain.size(); ++i) {
            if (chain[i] != name) continue;
            std::string path;
            for (size_t j = i; j != chain.size(); ++j)
                path += chain[j] + " -> ";
            // Thrown before the push, so the destructor does not run for this scope and the chain
            // stays balanced.
            throw gui_algorithm_error("HUD '" + name + "' includes itself: " + path + name);
        }
        chain.push_back(name);
    }
    ~creation_scope() { hud_creation_chain().pop_back(); }
    creation_scope(const creation_scope&) = delete;
    creation_scope& operator=(const creation_scope&) = delete;
};

}  // namespace

const game_logic::formula_callable_definition& gui_algorithm_definition() {
    static const hud_definition def;
    return def;
}

// The HUD enters the cache only after create has returned. One that throws is therefore tried
// afresh next time, and a HUD asked for again during its own creation misses the cache and reaches
// the cycle check in create.
gui_algorithm_ptr gui_algorithm::get(const std::string& name) {
    static std::map<std::string, gui_algorithm_ptr> cache;
    const auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    const gui_algorithm_ptr algo = create(name);
    cache[name] = algo;
    return algo;
}

// Makes a new instance on each call, though its includes still come from the shared cache. The
// scope has to outlive the constructor call in the return statement, because that is where the
// includes are loaded.
gui_algorithm_ptr gui_algorithm::create(const std::string& name) {
    check_name(name);
    const creation_scope scope(name);
    // The folder is chosen at the first load and kept for the run.
    static const std::string folder =
        preferences::load_compiled() ? "data/compiled/gui/" : "data/gui/";
    const std::string file = folder + name + ".cfg";
    // The KSN reader would end the program on a missing file.
    if (!sys::file_exists(file))
        throw gui_algorithm_error("HUD '" + name + "' has no file " + file);
    return gui_algorithm_ptr(new gui_algorithm(ksn::parse_ksn_from_file(file), file));
}

gui_algorithm::gui_algorithm(ksn::const_node_ptr node, const std::string& file)
    : file_(file.empty() ? file_of(*node) : file) {
    const gui_hooks& hooks = get_gui_hooks();
    // on_process is read with the object functions from the hooks, while on_draw below gets the
    // HUD's own drawing functions.
    process_formula_ = read_formula(node->attr("on_process"), "on_process",
                                    hooks.object_functions ? hooks.object_functions() : nullptr);
    object_ = new_scratch_object();
    gui_command_function_symbol_table symbols(this);
    for (const std::string& include : util::split(node->attr("includes").str()))
        includes_.push_back(get(include));
    // Passes the scratch object on to the includes, which until now held another, so the whole
    // tree works on one object. An include shared by several HUDs keeps the object it was given
    // last.
    set_object(object_);
    for (auto i = node->begin_children(); i != node->end_children(); ++i) {
        if ((*i)->name() != "animation") continue;
        const std::string& id = (*i)->attr("id").str();
        try {
            // A later animation with the same id replaces the earlier one.
            frames_[id] = std::make_shared<frame>(*i);
        } catch (const frame::error&) {
            // The frame has named its fault.
            diagnostics::out() << "ERROR: HUD FILE " << file_ << ": THE ANIMATION '" << id
                               << "' IS LEFT OUT\n";
        }
    }
    draw_formula_ = read_formula(node->attr("on_draw"), "on_draw", &symbols);
}

game_logic::formula_ptr gui_algorithm::read_formula(const ksn::value& text, const char* key,
                                                    game_logic::function_symbol_table* symbols) {
    game_logic::formula_ptr f;
    std::string reason;
    // Reading needs a budget too, since constant parts of a formula may be evaluated while it is
    // read. A failure here throws, unlike one in run_formula, so no HUD is made.
    if (game_logic::run_within_budget(
            hud_formula_budget,
            [&] {
                f = game_logic::formula::create_optional_formula(text, symbols,
                                                                 &gui_algorithm_definition());
            },
            &reason)) {
        return f;
    }
    throw gui_algorithm_error("HUD file " + file_ + ": \"" + key + "\" fails while it is read (" +
                              reason + ")");
}

bool gui_algorithm::run_formula(const game_logic::formula& f, const char* key, variant* result) {
    std::string reason;
    if (game_logic::run_within_budget(
            hud_formula_budget, [&] { *result = f.execute(*this); }, &reason)) {
        return true;
    }
    // The flag is not cleared again, and both callers test it first, so a HUD reports one failure
    // and then runs neither formula. Dropping the cached commands keep draw from replaying the
    // last good picture.
    failed_ = true;
    cached_draw_commands_ = variant();
    diagnostics::out() << "ERROR: HUD FILE " << file_ << ": \"" << key << "\" FAILS (" << reason
                       << "); THE HUD IS LEFT OUT\n";
    return false;
}

gui_algorithm::~gui_algorithm() {}

void gui_algorithm::new_level() {
    cycle_ = 0;
    set_object(new_scratch_object());
}

// obj must not be null: process dereferences it when it carries out the result of on_process.
void gui_algorithm::set_object(const game_logic::formula_callable_ptr& obj) {
    object_ = obj;
    for (const gui_algorithm_ptr& include : includes_)
        include->set_object(obj);
}

void gui_algorithm::process(const game_logic::formula_callable& lvl) {
    // Kept as a plain pointer, so the level must stay alive for as long as a formula may read it.
    level_ = &lvl;
    ++cycle_;
    variant result;
    // The cycle has already been raised, so after a new level on_process first runs at cycle 2.
    // Whatever becomes of it, the includes below are still processed, each by its own cycle count.
    if (cycle_ % 2 == 0 && process_formula_ && !failed_ &&
        run_formula(*process_formula_, "on_process", &result)) {
        const gui_hooks& hooks = get_gui_hooks();
        if (hooks.execute_object_command) hooks.execute_object_command(*object_, result);
    }
    for (const gui_algorithm_ptr& include : includes_)
        include->process(lvl);
}

void gui_algorithm::draw(const game_logic::formula_callable& lvl) {
    level_ = &lvl;
    // On even cycles on_draw is evaluated at each draw; on odd ones the stored result is replayed.
    // Commands made in cycle 4 thus serve the frames of cycle 5. A null result counts as nothing
    // stored and is evaluated again even on an odd cycle.
    if (cycle_ % 2 == 0) cached_draw_commands_ = variant();
    if (cached_draw_commands_.is_null() && draw_formula_ && !failed_)
        run_formula(*draw_formula_, "on_draw", &cached_draw_commands_);
    execute_command(cached_draw_commands_);
    // Colour commands leave the GL colour changed; white is restored so that the includes and
    // later drawing are not tinted.
    glColor4ub(255, 255, 255, 255);
    for (const gui_algorithm_ptr& include : includes_)
        include->draw(lvl);
}

void gui_algorithm::execute_command(const variant& v) const {
    // Lists are walked depth first, so commands draw in the order they are written, later ones
    // over earlier ones.
    if (v.is_list()) {
        for (size_t i = 0; i != v.num_elements(); ++i)
            execute_command(v[i]);
    } else if (const gui_command* cmd = v.try_convert<gui_command>()) {
        cmd->execute(*this);
    }
}

std::shared_ptr<frame> gui_algorithm::get_frame(const std::string& id) const {
    const auto found = frames_.find(id);
    return found == frames_.end() ? std::shared_ptr<frame>() : found->second;
}

void gui_algorithm::draw_animation(const std::string& object_type, const std::string& anim, int x,
                                   int y, int time) const {
    const frame* f = nullptr;
    const gui_hooks& hooks = get_gui_hooks();
    if (!object_type.empty() && hooks.object_type_frame)
        f = hooks.object_type_frame(object_type, anim);
    // The plain pointer outlives the temporary shared pointer because frames_ still owns the
    // frame.
    if (!f) f = get_frame(anim).get();
    if (!f) return;
    if (time == -1) {
        const int duration = f->duration();
        // Loops the animation: with a duration of 30, cycle 65 shows time 5. A duration of 0 would
        // divide by zero, hence the fixed time 0.
        time = duration > 0 ? cycle_ % duration : 0;
    }
    f->draw(x, y, true, false, time, 0);
}

void gui_algorithm::color(unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a) const {
    glColor4ub(r, g, b, a);
}

variant gui_algorithm::get_value(const std::string& key) const {
    const int slot = gui_algorithm_definition().get_slot(key);
    // An unknown name gives a null value, not an error.
    return slot < 0 ? variant() : get_value_by_slot(slot);
}

variant gui_algorithm::get_value_by_slot(int slot) const {
    switch (slot) {
        case SLOT_LEVEL:
            // Null until the first process or draw has supplied a level.
            return variant(level_);
        case SLOT_OBJECT:
            return variant(object_.get());
        case SLOT_CYCLE:
            return variant(cycle_);
        case SLOT_SCREEN_WIDTH:
            return variant(graphics::screen_width());
        case SLOT_SCREEN_HEIGHT:
            return variant(graphics::screen_height());
        default:
            return variant();
    }
}

namespace {

// Drawing the HUD "default" over the title screen level, as every drawn frame does. Run from the
// command line before the program has set anything up, it opens its own window first.
BENCHMARK(gui_algorithm_bench) {
    static const game_logic::formula_callable* lvl = nullptr;
    static gui_algorithm_ptr hud;
    static game_logic::formula_callable_ptr no_level;
    if (!hud) {
        if (!graphics::open_window_for_registered_program("gui_algorithm_bench")) return;
        if (!graphical_font::get("default"))
            graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
        const gui_hooks& hooks = get_gui_hooks();
        if (hooks.load_benchmark_level) lvl = hooks.load_benchmark_level("titlescreen.cfg");
        if (!lvl) {
            no_level = new game_logic::map_formula_callable;
            lvl = no_level.get();
        }
        hud = gui_algorithm::get("default");
    }
    // process is not called here, so a freshly loaded HUD stays at cycle 0, an even one, and each
    // draw evaluates on_draw anew. The time measured covers the formula as well as the drawing.
    BENCHMARK_LOOP {
        hud->draw(*lvl);
    }
}

}  // namespace
