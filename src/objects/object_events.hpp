// Object events by number: the built-in events have fixed numbers, every other event name gets
// the next free number the first time it is asked for. Main thread only.
#pragma once

#include <cstddef>
#include <string>

// ORDER MATTERS: an event's number is its position, which the list of built-in event names in
// object_events.cpp follows name by name.
enum OBJECT_EVENT_ID {
    OBJECT_EVENT_START_LEVEL,
    OBJECT_EVENT_PLAYER_DEATH,
    OBJECT_EVENT_LOAD,
    OBJECT_EVENT_LOAD_CHECKPOINT,
    OBJECT_EVENT_CREATE,
    OBJECT_EVENT_DONE_CREATE,
    OBJECT_EVENT_BECOME_ACTIVE,
    OBJECT_EVENT_SURFACE_DAMAGE,
    OBJECT_EVENT_ENTER_ANIM,
    OBJECT_EVENT_END_ANIM,
    OBJECT_EVENT_COLLIDE_LEVEL,
    OBJECT_EVENT_COLLIDE_HEAD,
    OBJECT_EVENT_COLLIDE_FEET,
    OBJECT_EVENT_COLLIDE_DAMAGE,
    OBJECT_EVENT_COLLIDE_SIDE,
    OBJECT_EVENT_STUCK,
    OBJECT_EVENT_JUMPED_ON,
    OBJECT_EVENT_GET_HIT,
    OBJECT_EVENT_PROCESS,
    OBJECT_EVENT_TIMER,
    OBJECT_EVENT_ENTER_WATER,
    OBJECT_EVENT_EXIT_WATER,
    OBJECT_EVENT_CHANGE_SOLID_DIMENSIONS_FAIL,
    OBJECT_EVENT_ADD_OBJECT_FAIL,
    OBJECT_EVENT_CHANGE_ANIMATION_FAILURE,
    OBJECT_EVENT_DIE,
    OBJECT_EVENT_INTERACT,
    OBJECT_EVENT_CHILD_SPAWNED,
    OBJECT_EVENT_SPAWNED,
    OBJECT_EVENT_DRAW,
    OBJECT_EVENT_BEGIN_DIALOG,
    OBJECT_EVENT_COSMIC_SHIFT,
    NUM_OBJECT_BUILTIN_EVENT_IDS,
};

// Names live for the whole run, and formulas can make a new one each cycle
// (fire_event('tick' + cycle)): a run may use this many, the built-in ones included.
const size_t max_object_event_names = 65536;

// The name of a built-in id or of one that get_object_event_id has given out.
const std::string& get_object_event_str(int id);
// The id of a name; a name not seen before gets the next free id. A name beyond
// max_object_event_names raises the formula type error.
int get_object_event_id(const std::string& name);
