// What the last press in the level view grabbed for the drags that move things: the press sets
// it, the frames and the release of the drag read it. Shared by every editor (one edits at a
// time); main thread only.
#pragma once

#include "objects/editor_entity_info.hpp"

namespace editor_drags {

// An object-drag step was recorded since the last press on an object.
extern bool object_drag_recorded;
// The position variable dragged (null when none), its type's description kept alive with it,
// and its value at the press.
extern const editor_variable_info* variable_info_selected;
extern const_editor_entity_info_ptr variable_info_owner;
extern int variable_info_start_value;
// The boundary edges grabbed at the last press.
extern bool resizing_left_level_edge, resizing_right_level_edge, resizing_top_level_edge,
    resizing_bottom_level_edge;

bool resizing_any_level_edge();

}  // namespace editor_drags
