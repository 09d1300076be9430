/*
 * Loads object types from KSN files and hands them out by id. On a cache miss get() calls
 * create(), which finds the file through path maps filled by a folder scan, merges its prototypes
 * into it, validates the result and passes it to the constructor. The constructor reads keys,
 * frames, variables and formulas in an order its later steps rely on. Nested types are built
 * inside the type around them, while variations are built on request from a modified copy of the
 * node the type kept. The type cache and the path maps are shared by the functions here without a
 * lock, and invalidate_all_objects() empties them together.
 */
#include "objects/custom_object_type.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_constants.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "objects/collision_utils.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// Keyed by file name with its extension, such as "crate.cfg", with the path to open as the value.
typedef std::map<std::string, std::string> path_map;

// The cache holds top-level types only; nested ones live in the type around them.
std::map<std::string, const_custom_object_type_ptr>& object_type_cache() {
    static std::map<std::string, const_custom_object_type_ptr> cache;
    return cache;
}

path_map& object_file_paths() {
    static path_map paths;
    return paths;
}

path_map& prototype_file_paths() {
    static path_map paths;
    return paths;
}

const char* const prototype_folder = "data/object_prototypes";
const char* const prototype_marker = "%PROTO%";

// Both maps are filled at once; the object map alone says whether that happened.
void scan_type_folders() {
    // An empty object map means "not scanned", so a folder without files is scanned again at each
    // call. invalidate_all_objects() relies on this test to force a new scan.
    if (!object_file_paths().empty()) return;
    sys::get_unique_filenames_under_dir(object_file_directory(), &object_file_paths());
    sys::get_unique_filenames_under_dir(prototype_folder, &prototype_file_paths());
}

// The type id a file of the object folder holds, empty for a file that is no type file.
std::string type_id_of_file(const std::string& name) {
    // The length test asks for at least one character before the extension: "crate.cfg" gives
    // "crate", while a file named just ".cfg" gives an empty id and is skipped by the callers.
    const size_t n = name.size();
    return n > 4 && name.compare(n - 4, 4, ".cfg") == 0 ? name.substr(0, n - 4) : std::string();
}

game_logic::function_symbol_table* object_functions_table() {
    const objects_hooks& hooks = get_objects_hooks();
    // The hook is optional. Without it the result is null, and formulas are compiled with no
    // symbol table from here.
    return hooks.object_functions ? hooks.object_functions() : nullptr;
}

bool get_bool(const ksn::node& node, const char* key, bool default_value) {
    return ksn::get_bool(node, key, default_value);
}

int get_int(const ksn::node& node, const char* key, int default_value) {
    return ksn::get_int(node, key, default_value);
}

// With the chain {"a", "b"} and the last name "a" this gives "a -> b -> a", so the message shows
// where the circle closes.
std::string chain_text(const std::vector<std::string>& chain, const std::string& last) {
    std::string text;
    for (const std::string& name : chain)
        text += name + " -> ";
    return text + last;
}

// A node's first attribute that came from a file names the file, for messages.
std::string file_of(const ksn::node& node) {
    for (auto i = node.begin_attr(); i != node.end_attr(); ++i) {
        if (i->second.filename()) return *i->second.filename();
    }
    return "a definition made in code";
}

// The prototypes being merged around the current one, outermost first.
ksn::node_ptr merge_prototypes_of(ksn::node_ptr node, std::vector<std::string>& chain) {
    const std::string& list = node->attr("prototype").str();
    if (list.empty()) return node;
    for (const std::string& name : util::split(list)) {
        // The chain holds only the prototypes being merged around this one. Two siblings may
        // therefore share a prototype, while one that leads back to itself is stopped here before
        // the recursion could run without end.
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
            FATAL_ERROR("PROTOTYPE '" << name << "' NAMES ITSELF: " << chain_text(chain, name));
        }
        if (static_cast<int>(chain.size()) >= custom_object_type::max_prototype_depth) {
            FATAL_ERROR("PROTOTYPES NESTED MORE THAN " << custom_object_type::max_prototype_depth
                                                       << " DEEP: " << chain_text(chain, name));
        }
        const auto path = prototype_file_paths().find(name + ".cfg");
        if (path == prototype_file_paths().end()) {
            FATAL_ERROR("Could not find file for prototype '" << list << "'");
        }
        // Pushed for the recursive call and popped right after it, so the next name in the list is
        // checked against the same chain as this one.
        chain.push_back(name);
        ksn::node_ptr proto = merge_prototypes_of(ksn::parse_ksn_from_file(path->second), chain);
        chain.pop_back();

        for (const auto& base : node->base_elements())
            proto->set_base_element(base.first, base.second);

        for (auto i = node->begin_attr(); i != node->end_attr(); ++i) {
            const std::string& text = i->second.str();
            // An attribute without the marker replaces the prototype's value. With it, the
            // prototype's text is put in the marker's place: "[%PROTO%, x]" over "y" becomes "[y,
            // x]", and over a prototype lacking the attribute "[null(), x]", which still leaves an
            // expression in that place.
            const size_t marker = text.find(prototype_marker);
            if (marker == std::string::npos) {
                proto->set_attr(i->first, i->second);
                continue;
            }
            const std::string& inherited = proto->attr(i->first).str();
            std::string merged = text;
            // One marker is filled per merge. In an attribute with two markers on a node with two
            // prototypes, the second marker stays in the text and is filled when the second
            // prototype is merged.
            merged.replace(marker, std::char_traits<char>::length(prototype_marker),
                           inherited.empty() ? "null()" : inherited);
            // The merged text keeps the file and line of the node's own attribute, so later
            // messages about it point to where the marker was written.
            proto->set_attr(i->first,
                            ksn::value(merged, i->second.filename(), i->second.line()));
        }

        // The node's animations first, each over the prototype's of the same id, then the
        // prototype's others.
        std::vector<ksn::node_ptr> animations;
        const std::vector<ksn::node_ptr> own = ksn::child_nodes(node, "animation");
        const std::vector<ksn::node_ptr> inherited = ksn::child_nodes(proto, "animation");
        // Order matters: read_animations() takes the first animation as the default frame, so a
        // node's own first animation beats the prototype's. With own "jump" and "run" over
        // inherited "stand" and "run", the result is "jump", the merged "run", then "stand".
        for (const ksn::node_ptr& anim : own) {
            const std::string& id = anim->attr("id").str();
            const auto base = std::find_if(inherited.begin(), inherited.end(),
                                           [&](const ksn::node_ptr& a) {
                                               return a->attr("id").str() == id;
                                           });
            if (base == inherited.end()) {
                animations.push_back(ksn::deep_copy(anim));
            } else {
                // A copy of the prototype's animation is merged into, never the inherited one
                // itself. Two own animations with the same id thus both start from the unchanged
                // prototype entry instead of the second picking up the first one's keys.
                animations.push_back(ksn::deep_copy(*base));
                ksn::merge_over(anim, animations.back());
            }
        }
        for (const ksn::node_ptr& anim : inherited) {
            const std::string& id = anim->attr("id").str();
            // An inherited animation is dropped as soon as one own animation has its id, even when
            // the prototype has several with that id, since the own ones have already been laid
            // over the first of them.
            if (std::none_of(own.begin(), own.end(), [&](const ksn::node_ptr& a) {
                    return a->attr("id").str() == id;
                })) {
                animations.push_back(ksn::deep_copy(anim));
            }
        }
        // Cleared only now because the inherited animations had to be read first. What is added
        // back is the full list in its new order.
        proto->clear_children_named("animation");
        for (const ksn::node_ptr& anim : animations)
            proto->add_child(anim);

        // These elements are merged key by key, so a node can change one variable and keep the
        // prototype's others. Other elements are added beside the prototype's of the same name.
        static const std::string merged_elements[] = {"tmp", "vars", "consts", "editor_info"};
        // The children are listed up front, so the loop does not walk the node's own child range
        // while it hands children to another tree.
        const std::vector<ksn::node_ptr> children(node->begin_children(), node->end_children());
        for (const ksn::node_ptr& child : children) {
            if (child->name() == "animation") continue;
            const ksn::node_ptr target =
                std::count(std::begin(merged_elements), std::end(merged_elements), child->name())
                    ? proto->get_child(child->name())
                    : ksn::node_ptr();
            if (target) {
                ksn::merge_over(child, target);
            } else {
                proto->add_child(child);
            }
        }
        // The merged tree takes the node's place for the next prototype in the list, and is the
        // result after the last.
        node = proto;
    }
    return node;
}

// The images a pass loaded, so that every pass reads them again.
void clear_image_caches() {
    graphics::texture::clear_textures();
    graphics::surface_cache::invalidate();
}

}  // namespace

// The preference is read at each call, but the object path map keeps the folder of its last scan.
// After a change of the preference the new folder is used for loading only once
// invalidate_all_objects() has been called.
const std::string& object_file_directory() {
    static const std::string compiled = "data/compiled/objects/";
    static const std::string plain = "data/objects/";
    return preferences::load_compiled() ? compiled : plain;
}

// Callers must go on with the returned node: when a prototype is named, the merged content is
// there and not in the node they passed. Without a prototype the same node comes back.
ksn::node_ptr merge_prototype(ksn::node_ptr node) {
    // Called on its own too, as by the object editor and the object compiler.
    scan_type_folders();
    std::vector<std::string> chain;
    return merge_prototypes_of(node, chain);
}

// An id with a dot is split at the first one: "crate.lid" gets the type "crate" and asks it for
// its nested type "lid". An unknown nested id gives null, while a top-level id without a file ends
// in the fatal error in create().
const_custom_object_type_ptr custom_object_type::get(const std::string& id) {
    const size_t dot = id.find('.');
    if (dot != std::string::npos) {
        const const_custom_object_type_ptr outer = get(id.substr(0, dot));
        return outer ? outer->get_sub_object(id.substr(dot + 1)) : const_custom_object_type_ptr();
    }
    std::map<std::string, const_custom_object_type_ptr>& cache = object_type_cache();
    const auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const const_custom_object_type_ptr type = create(id);
    cache[id] = type;
    return type;
}

// Tests for the file of the outermost type, the part before the first dot, so that get() is not
// asked for a file that is absent. For "crate.lid" the file "crate.cfg" must exist, and the result
// is still null when that type has no "lid".
const_custom_object_type_ptr custom_object_type::get_if_exists(const std::string& id) {
    if (!get_object_path(id.substr(0, id.find('.')) + ".cfg")) return const_custom_object_type_ptr();
    return get(id);
}

namespace {

// A file that does not parse is left to the loader, which reports it as it always has.
bool file_animations_fit(const std::string& path) {
    ksn::node_ptr node;
    try {
        node = ksn::parse_ksn_from_file(path);
    } catch (const ksn::parse_error&) {
        return true;
    }
    return custom_object_type::animations_fit(merge_prototype(node));
}

}  // namespace

std::vector<const_custom_object_type_ptr> custom_object_type::get_all(
    std::vector<std::string>* unfit) {
    path_map files;
    sys::get_unique_filenames_under_dir(object_file_directory(), &files);
    std::vector<const_custom_object_type_ptr> types;
    for (const auto& file : files) {
        const std::string id = type_id_of_file(file.first);
        if (id.empty()) continue;
        // Only with an unfit list are the frames tried out beforehand, at the cost of parsing the
        // file once more. A type already in the cache has had its frames built, so it needs no
        // trial.
        if (unfit && !object_type_cache().count(id) && !file_animations_fit(file.second)) {
            unfit->push_back(id);
            continue;
        }
        types.push_back(get(id));
    }
    return types;
}

// Expects a node with its prototypes merged, as inherited keys may be what makes a frame complete.
// The loop goes on after a failure, so one call reports each animation that does not fit.
bool custom_object_type::animations_fit(const ksn::const_node_ptr& merged) {
    bool fit = true;
    for (const ksn::const_node_ptr& anim : ksn::child_nodes(merged, "animation")) {
        try {
            // Built only to see whether the constructor throws, then dropped.
            const frame f(anim);
        } catch (const frame::error&) {
            // The frame has reported its rectangle.
            fit = false;
        } catch (const std::exception& e) {
            diagnostics::out() << "ANIMATION '" << anim->attr("id").str()
                               << "' CANNOT BE READ: " << e.what() << "\n";
            fit = false;
        }
    }
    return fit;
}

const std::string* custom_object_type::get_object_path(const std::string& file) {
    scan_type_folders();
    const auto found = object_file_paths().find(file);
    return found == object_file_paths().end() ? nullptr : &found->second;
}

// The two path maps must be cleared together with the types: the next scan fills both, and it runs
// only when the object map is empty.
void custom_object_type::invalidate_all_objects() {
    object_type_cache().clear();
    object_file_paths().clear();
    prototype_file_paths().clear();
}

// Drops the type alone. The next get() reads the file again from the path already known, so a file
// added or moved since the scan is not noticed.
void custom_object_type::invalidate_object(const std::string& id) {
    object_type_cache().erase(id);
}

// Builds a type from its file on each call and leaves the cache alone; get() does the caching. The
// benchmarks call it directly for that reason.
const_custom_object_type_ptr custom_object_type::create(const std::string& id) {
    scan_type_folders();
    const auto found = object_file_paths().find(id + ".cfg");
    if (found == object_file_paths().end()) {
        FATAL_ERROR("Could not find file for object '" << id << "'");
    }
    const std::string path = found->second;
    try {
        ksn::node_ptr node = merge_prototype(ksn::parse_ksn_from_file(path));
        // Checked after merging, so a file that leaves out its id but has a prototype is compared
        // by the id it inherits. The match matters because types are found by file name but report
        // themselves by id_.
        if (node->attr("id").str() != id) {
            FATAL_ERROR("IN " << path << " OBJECT ID DOES NOT MATCH FILENAME");
        }
        // Looked up at the first load and kept, also when there is none.
        static const ksn::schema* const schema = ksn::schema::get("custom_object");
        // The merged node is what gets validated, so keys supplied by a prototype count as
        // present.
        if (schema) schema->validate_node(node);
        const const_custom_object_type_ptr type(new custom_object_type(node));
        // Done after construction, because get_variation() needs the finished type as the base of
        // each variation.
        type->load_variations();
        return type;
    } catch (const ksn::parse_error& e) {
        FATAL_ERROR("Error parsing KSN for custom object in " << path << ": " << e.message);
    } catch (const ksn::schema_error& e) {
        FATAL_ERROR("Error loading object '" << id << "': " << e.message);
    } catch (const particle_system_factory::error& e) {
        FATAL_ERROR("Error loading object '" << id << "': " << e.message);
    } catch (const std::exception& e) {
        FATAL_ERROR("Unknown error loading custom object in " << path << ": " << e.what());
    } catch (...) {
        FATAL_ERROR("Unknown error loading custom object in " << path);
    }
}

// The base type is given only for a variation and serves only during construction; no pointer to
// it is kept. The order of the steps matters: keys come before solids, the animations before the
// mass, the variables before the properties, and the functions before the event handlers.
custom_object_type::custom_object_type(ksn::const_node_ptr node,
                                       const custom_object_type* base_type)
    : id_(node->attr("id").str()) {
    read_keys(*node);
    solid_ = solid_info::create(node);
    platform_ = solid_info::create_platform(node);
    // Depends on read_keys() having run, since that sets use_image_for_collisions_.
    // read_animations() may still turn has_solid_ on for a solid frame.
    has_solid_ = solid_ || use_image_for_collisions_;
    // A type with a solid or a platform starts out in all 32 dimensions, another in none. These
    // are defaults that read_solid_dimensions() replaces when the node lists its own.
    solid_dimensions_ = weak_solid_dimensions_ = has_solid_ || platform_ ? 0xffffffffu : 0u;
    collide_dimensions_ = weak_collide_dimensions_ = 0xffffffffu;
    activation_border_ = get_int(*node, "activation_border", 100);
    if (const ksn::const_node_ptr info = node->get_child("editor_info")) {
        editor_info_.reset(new editor_entity_info(info));
    }

    // Every formula of the type compiles with its constants; the base type's compiled handlers
    // and functions serve a variation that keeps them.
    const game_logic::constants_loader constants(node->get_child("consts"));
    // Compiled formulas have the constants worked in, so the base's may be shared only if both
    // types have the same constants. Otherwise everything is compiled anew.
    const custom_object_type* const reused_base =
        base_type && constants.same_as_top ? base_type : nullptr;

    read_solid_dimensions(*node);
    read_animations(node);
    // The mass below and get_frame() dereference the default frame without a test, so a type
    // without an animation must stop here.
    if (!default_frame_) {
        FATAL_ERROR("OBJECT TYPE '" << id_ << "' IN " << file_of(*node)
                                    << " HAS NO [animation]: A TYPE NEEDS ONE");
    }
    if (node->has_attr("mass")) {
        mass_ = get_int(*node, "mass", 0);
    } else {
        const rect& collide = default_frame_->collide_rect();
        const int scale = default_frame_->scale();
        // Without a "mass" key the mass is the area of the default frame's collide rectangle at
        // its drawn scale: 10 by 20 at scale 2 gives 10 * 20 * 2 * 2 = 800.
        mass_ = collide.w() * collide.h() * scale * scale;
    }

    for (const ksn::const_node_ptr& child : ksn::child_nodes(node, "child"))
        children_[child->attr("child_id").str()] = child;
    next_animation_formula_ = game_logic::formula::create_optional_formula(
        node->attr("next_animation"), object_functions_table());
    for (const ksn::const_node_ptr& child : ksn::child_nodes(node, "particle_system")) {
        particle_factories_[child->attr("id").str()] =
            particle_system_factory::create_factory(child);
    }
    // A variation builds no nested types, so they are reached through the base type.
    if (!base_type) build_nested_types(node);

    // Must come before read_properties(): the names found here go into callable_definition_,
    // against which the properties are compiled.
    read_variables(node);
    // An empty map stands in when there are no constants, so consts_ is not null in either case.
    consts_.reset(node->get_child("consts")
                      ? new game_logic::map_formula_callable(node->get_child("consts"))
                      : new game_logic::map_formula_callable);
    for (const std::string& tag : util::split(node->attr("tags").str()))
        tags_[tag] = variant(1);
    read_properties(node);

    for (const ksn::const_node_ptr& child : ksn::child_nodes(node, "object_variation"))
        variations_[child->attr("id").str()].reset(new ksn::modifier(child));
    // The node is kept only for a type that has variations, as get_variation() copies it. For
    // other types node_ stays null, which get_variation() treats as an error.
    if (!variations_.empty()) node_ = node;

    // Function arguments typed "object_type" compile against this type while it is built, and
    // against nothing once it is: the name never outlives the definition.
    const game_logic::scoped_formula_callable_definition object_type("object_type",
                                                                     &callable_definition_);
    // Functions come first, because function_symbols() returns the type's own table only once it
    // is filled, and the handlers may call what it defines.
    read_functions(node, reused_base);
    load_event_handlers(node, event_handlers_, function_symbols(),
                        reused_base ? &reused_base->event_handlers_ : nullptr);
}

custom_object_type::~custom_object_type() {}

// Each table row ties a key to a member and its default, so a new plain key needs only a row here
// and its field. An absent key sets the default explicitly.
void custom_object_type::read_keys(const ksn::node& node) {
    typedef custom_object_type t;
    static const struct {
        const char* key;
        int t::*field;
        int default_value;
    } ints[] = {
        {"hitpoints", &t::hitpoints_, 1},
        {"timer_frequency", &t::timer_frequency_, -1},
        {"zorder", &t::zorder_, 0},
        {"surface_friction", &t::surface_friction_, 100},
        {"surface_traction", &t::surface_traction_, 100},
        {"friction", &t::friction_, 0},
        {"traction", &t::traction_, 1000},
        {"traction_in_air", &t::traction_in_air_, 0},
        {"traction_in_water", &t::traction_in_water_, 0},
        {"passenger_x", &t::passenger_x_, 0},
        {"passenger_y", &t::passenger_y_, 0},
        {"feet_width", &t::feet_width_, 0},
        {"teleport_offset_x", &t::teleport_offset_x_, 0},
        {"teleport_offset_y", &t::teleport_offset_y_, 0},
    };
    static const struct {
        const char* key;
        bool t::*field;
        bool default_value;
    } bools[] = {
        {"is_human", &t::is_human_, false},
        {"goes_inactive_only_when_standing", &t::goes_inactive_only_when_standing_, false},
        {"dies_on_inactive", &t::dies_on_inactive_, false},
        {"always_active", &t::always_active_, false},
        {"body_harmful", &t::body_harmful_, true},
        {"body_passthrough", &t::body_passthrough_, false},
        {"ignore_collide", &t::ignore_collide_, false},
        {"object_level_collisions", &t::object_level_collisions_, false},
        {"respawns", &t::respawns_, true},
        {"affected_by_currents", &t::affected_by_currents_, false},
        {"vehicle", &t::is_vehicle_, false},
        {"use_image_for_collisions", &t::use_image_for_collisions_, false},
        {"has_feet", &t::has_feet_, true},
        {"adjust_feet_on_animation_change", &t::adjust_feet_on_animation_change_, true},
        {"no_move_to_standing", &t::no_move_to_standing_, false},
    };
    for (const auto& k : ints)
        this->*k.field = get_int(node, k.key, k.default_value);
    for (const auto& k : bools)
        this->*k.field = get_bool(node, k.key, k.default_value);
    // A type that collides by its image stands on no feet.
    if (use_image_for_collisions_) has_feet_ = false;
}

void custom_object_type::read_solid_dimensions(const ksn::node& node) {
    if (node.has_attr("solid_dimensions")) {
        // One list sets both the strong and the weak mask. When the attribute is absent, both keep
        // the defaults set by the constructor.
        read_solid_dimension_list(node.attr("solid_dimensions").str(), &solid_dimensions_,
                                  &weak_solid_dimensions_);
    }
    if (node.has_attr("collide_dimensions")) {
        read_solid_dimension_list(node.attr("collide_dimensions").str(), &collide_dimensions_,
                                  &weak_collide_dimensions_);
    }
}

// Files each frame under its animation id. Animations may share an id, and "duplicates" sets how
// often a frame is filed, which is its weight when get_frame() draws one. Frames filed 3 times and
// once under one id are drawn 3 times and once out of 4.
void custom_object_type::read_animations(ksn::const_node_ptr node) {
    for (const ksn::const_node_ptr& anim : ksn::child_nodes(node, "animation")) {
        const std::string& anim_id = anim->attr("id").str();
        const int duplicates = get_int(*anim, "duplicates", 0);
        // Tested before the frame is built and filed, as the number directly sets how many entries
        // the vector grows by.
        if (duplicates > max_duplicates) {
            FATAL_ERROR("ANIMATION '" << anim_id << "' OF OBJECT '" << id_ << "' FILES ITS FRAME "
                                      << duplicates << " TIMES: AT MOST " << max_duplicates);
        }
        std::shared_ptr<frame> f;
        try {
            f = std::make_shared<frame>(anim);
        } catch (const frame::error&) {
            FATAL_ERROR("ERROR LOADING FRAME IN OBJECT '" << id_ << "'");
        }
        if (use_image_for_collisions_) f->set_image_as_solid();
        if (f->solid()) has_solid_ = true;
        std::vector<std::shared_ptr<frame>>& filed = frames_[anim_id];
        // An absent, zero or negative count still files the frame once, so no id has an empty
        // list. The entries share one frame, so duplicates cost only pointers.
        filed.insert(filed.end(), std::max(duplicates, 1), f);
        if (!default_frame_) default_frame_ = f;
    }
}

// Stores the starting values of the two variable sets and tells the compile-time definition which
// names each set holds, so that formulas compiled later can resolve them.
void custom_object_type::read_variables(ksn::const_node_ptr node) {
    const struct {
        const char* element;
        int slot;
        std::map<std::string, variant>* values;
        const char* missing;
    } sets[] = {
        {"vars", CUSTOM_OBJECT_VARS, &variables_, "CANNOT FIND VARS ENTRY IN OBJECT"},
        {"tmp", CUSTOM_OBJECT_TMP, &tmp_variables_, "CANNOT FIND TMP ENTRY IN OBJECT"},
    };
    for (const auto& set : sets) {
        const ksn::const_node_ptr element = node->get_child(set.element);
        if (!element) continue;
        std::vector<std::string> names;
        for (auto i = element->begin_attr(); i != element->end_attr(); ++i) {
            variant value;
            value.serialize_from_string(i->second.str());
            (*set.values)[i->first] = value;
            names.push_back(i->first);
        }
        game_logic::formula_callable_definition::entry* entry =
            callable_definition_.get_mutable_entry(set.slot);
        FATAL_CHECK(entry, set.missing);
        entry->type_definition_holder =
            game_logic::create_formula_callable_definition(names.begin(), names.end());
        // The plain pointer refers to the object owned by the holder in the same entry, so the two
        // must be set together and the holder must live as long as the entry.
        entry->type_definition = entry->type_definition_holder.get();
    }
}

void custom_object_type::read_properties(ksn::const_node_ptr node) {
    for (const ksn::const_node_ptr& element : ksn::child_nodes(node, "properties")) {
        for (auto i = element->begin_attr(); i != element->end_attr(); ++i) {
            // Compiled against this type's own definition, and so with the variable names read
            // before. A property named in two elements keeps the later formula.
            properties_[i->first] = game_logic::formula::create_optional_formula(
                i->second, object_functions_table(), &callable_definition_);
        }
    }
}

void custom_object_type::read_functions(ksn::const_node_ptr node,
                                        const custom_object_type* reused_base) {
    if (reused_base) {
        // The table is shared with the base and not copied. If the base has none, this stays null
        // and function_symbols() falls back to the common table.
        object_functions_ = reused_base->object_functions_;
        return;
    }
    if (!node->has_attr("functions")) return;
    object_functions_ = std::make_shared<game_logic::function_symbol_table>();
    // Names the type does not define itself are looked up in the common table, so setting its own
    // functions does not hide the shared ones.
    object_functions_->set_backup(object_functions_table());
    // The text only defines functions into the table; its value is of no use.
    const game_logic::formula definitions(node->attr("functions"), object_functions_.get());
}

void custom_object_type::build_nested_types(ksn::const_node_ptr node) {
    for (const ksn::const_node_ptr& child : ksn::child_nodes(node, "object_type")) {
        // Copied first, since merging and the new id would otherwise change the node of the type
        // around it.
        const ksn::node_ptr merged = merge_prototype(ksn::deep_copy(child));
        // The type reports the full id but is filed under the short one: "lid" inside "crate"
        // calls itself "crate.lid", and get_sub_object() finds it as "lid".
        merged->set_attr("id", ksn::value(id_ + "." + child->attr("id").str(),
                                          child->attr("id").filename(), child->attr("id").line()));
        sub_objects_[child->attr("id").str()].reset(new custom_object_type(merged));
    }
}

const frame& custom_object_type::get_frame(const std::string& key) const {
    const auto found = frames_.find(key);
    if (found == frames_.end()) {
        // A type need not have an animation called "normal"; its first animation serves instead.
        // Another unknown key is fatal.
        if (key == "normal") return *default_frame_;
        FATAL_ERROR("UNKNOWN FRAME " << key << " IN " << id_);
    }
    const std::vector<std::shared_ptr<frame>>& filed = found->second;
    // A single frame is returned without a call to rand(), so it does not advance the random
    // sequence.
    if (filed.size() == 1) return *filed.front();
    return *filed[std::rand() % filed.size()];
}

const_particle_system_factory_ptr custom_object_type::get_particle_system_factory(
    const std::string& id) const {
    const auto found = particle_factories_.find(id);
    if (found == particle_factories_.end()) {
        FATAL_ERROR("Unknown particle system type in " << id_ << ": " << id);
    }
    return found->second;
}

// Takes the short id and returns null for an unknown one, unlike get_particle_system_factory(),
// where that is fatal.
const_custom_object_type_ptr custom_object_type::get_sub_object(const std::string& id) const {
    const auto found = sub_objects_.find(id);
    return found == sub_objects_.end() ? const_custom_object_type_ptr() : found->second;
}

game_logic::const_formula_ptr custom_object_type::event_handler(int event_id) const {
    // The vector reaches only to the highest event id the type handles, so an id beyond it just
    // means there is no handler. Slots below that without a handler hold null as well.
    if (event_id < 0 || static_cast<size_t>(event_id) >= event_handlers_.size()) {
        return game_logic::const_formula_ptr();
    }
    return event_handlers_[event_id];
}

game_logic::function_symbol_table* custom_object_type::function_symbols() const {
    return object_functions_ ? object_functions_.get() : object_functions_table();
}

// Returns the type with the listed variations applied in order. The list itself is the cache key,
// so "a, b" and "b, a" are separate types, as a later variation may overwrite what an earlier one
// set. Ids the type does not know are skipped.
const_custom_object_type_ptr custom_object_type::get_variation(
    const std::vector<std::string>& variations) const {
    FATAL_CHECK(node_, "tried to set variation in object which has no variations");
    const auto cached = variations_cache_.find(variations);
    if (cached != variations_cache_.end() && cached->second) return cached->second;

    // The variations change this copy; node_ must stay as loaded, because each further list starts
    // from it.
    const ksn::node_ptr copy = ksn::deep_copy(node_);
    for (const std::string& id : variations) {
        const auto variation = variations_.find(id);
        if (variation != variations_.end()) variation->second->modify(copy);
    }
    // Looks unused but works by being in scope: it makes the base's constants the current ones,
    // with which the loader in the constructor compares those of the variation. Without it the
    // base's compiled formulas could not be recognised as reusable.
    const game_logic::constants_loader base_constants(node_->get_child("consts"));
    const const_custom_object_type_ptr type(new custom_object_type(copy, this));

    if (variations_cache_.size() < static_cast<size_t>(max_cached_variations)) {
        variations_cache_[variations] = type;
    } else if (!reported_full_cache_) {
        // Objects still get their variation type; it is rebuilt whenever asked for.
        reported_full_cache_ = true;
        diagnostics::out() << "ERROR: OBJECT '" << id_ << "' HAS " << max_cached_variations
                           << " LISTS OF VARIATIONS CACHED; FURTHER LISTS ARE BUILT AGAIN "
                              "EACH TIME THEY ARE ASKED FOR\n";
    }
    return type;
}

// Called for its effect on the cache: the variations named in the node are built at load time
// instead of at first use. Each is built as a list of one, so a combination of several is still
// built when first requested.
void custom_object_type::load_variations() const {
    if (!node_ || variations_.empty()) return;
    for (const std::string& id : util::split(node_->attr("load_variations").str()))
        get_variation(std::vector<std::string>(1, id));
}

// Takes attributes whose names start with "on_" as handlers, so "on_create" is filed under the id
// of the event "create". The vector is indexed by event id and grows as needed: id 5 in an empty
// vector makes it 6 long, with null in slots 0 to 4.
void load_event_handlers(ksn::const_node_ptr node,
                         std::vector<game_logic::const_formula_ptr>& handlers,
                         game_logic::function_symbol_table* symbols,
                         const std::vector<game_logic::const_formula_ptr>* base_handlers) {
    if (!symbols) symbols = object_functions_table();
    for (auto i = node->begin_attr(); i != node->end_attr(); ++i) {
        const std::string& name = i->first;
        if (name.size() <= 3 || name.compare(0, 3, "on_") != 0) continue;
        const int id = get_object_event_id(name.substr(3));
        if (static_cast<size_t>(id) >= handlers.size()) handlers.resize(id + 1);
        // A handler is shared with the base only if its text is the same. The caller must pass
        // base handlers only when constants and functions agree too, as the text alone does not
        // show that.
        if (base_handlers && static_cast<size_t>(id) < base_handlers->size() &&
            (*base_handlers)[id] && (*base_handlers)[id]->str() == i->second.str()) {
            handlers[id] = (*base_handlers)[id];
            continue;
        }
        handlers[id] = game_logic::formula::create_optional_formula(
            i->second, symbols, &custom_object_callable::instance());
    }
}

BENCHMARK(custom_object_type_load) {
    if (!graphics::open_window_for_registered_program("custom_object_type_load")) return;
    // This folder also when compiled data are selected.
    static path_map files;
    // Scanned in the first run only, so listing the folder does not count in later ones.
    if (files.empty()) sys::get_unique_filenames_under_dir("data/objects", &files);
    BENCHMARK_LOOP {
        for (const auto& file : files) {
            const std::string id = type_id_of_file(file.first);
            // create() goes past the type cache; with get(), each pass after the first would
            // measure only lookups.
            if (!id.empty()) custom_object_type::create(id);
        }
        clear_image_caches();
    }
}

BENCHMARK(custom_object_type_velmorin_load) {
    if (!graphics::open_window_for_registered_program("custom_object_type_velmorin_load")) return;
    BENCHMARK_LOOP {
        custom_object_type::create("velmorin_playable");
        clear_image_caches();
    }
}

UTILITY(object_definition) {
    if (!graphics::open_window_for_registered_program("object_definition")) {
        throw test::utility_error("object_definition needs a GL window for the frames of types");
    }
    for (const std::string& id : args) {
        // Loading the type first means that a broken definition stops the tool before anything is
        // printed. A nested id such as "crate.lid" passes here but fails the next check, having no
        // file of its own.
        FATAL_CHECK(custom_object_type::get(id), "NO OBJECT FOUND: " << id);
        const std::string* path = custom_object_type::get_object_path(id + ".cfg");
        FATAL_CHECK(path, "NO OBJECT FILE FOUND: " << id);
        // Parsed and merged again, because a type keeps its node only if it has variations.
        const ksn::node_ptr node = merge_prototype(ksn::parse_ksn_from_file(*path));
        std::cout << "OBJECT " << id << "\n---\n" << ksn::output(node) << "\n---\n";
    }
}
