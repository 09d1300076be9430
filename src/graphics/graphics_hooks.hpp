// How the graphics subsystem meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <memory>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"

namespace graphics {
class texture;
}
// Defined by the game objects.
class solid_info;
class entity;

struct graphics_hooks {
    // Sends a body by HTTP POST to the statistics server under a command (the game runtime's
    // upload); true when it was sent. Null: nothing is sent and the answer is false.
    bool (*upload_stats)(const std::string& body, const std::string& command) = nullptr;
    // The object event id of a name, a new one for a name not seen before (the game objects'
    // event table); frames keep the ids of their four events. Null: every name gets -1.
    int (*object_event_id)(const std::string& name) = nullptr;
    // The solid an animation element describes with its own keys, or null when it describes
    // none (the game objects' solids); throws std::runtime_error naming a shape it refuses.
    // Null: no frame has a solid.
    std::shared_ptr<const solid_info> (*create_solid)(ksn::const_node_ptr node) = nullptr;
    // A solid made of the opaque pixels of an area of a texture. Null: no solid.
    std::shared_ptr<const solid_info> (*solid_from_texture)(const graphics::texture& t,
                                                            const rect& area) = nullptr;
    // Plays a sound effect once on behalf of an object (the game runtime's sound). Null: silence.
    void (*play_sound)(const std::string& name, const entity& object) = nullptr;
    // What the effects an object owns read of it (the game objects' entity): its position in
    // whole pixels (rounded toward minus infinity), its facing, the drawn width of its current
    // frame, and its centre in level pixels. Null: (0, 0), facing right, 0, its position.
    point (*entity_position)(const entity& object) = nullptr;
    bool (*entity_face_right)(const entity& object) = nullptr;
    int (*entity_frame_width)(const entity& object) = nullptr;
    point (*entity_midpoint)(const entity& object) = nullptr;
};

void set_graphics_hooks(const graphics_hooks& hooks);
// The record as last set; all fields null until then.
const graphics_hooks& get_graphics_hooks();

// Hands the formula language the drawn screen size.
void install_graphics_hooks();
