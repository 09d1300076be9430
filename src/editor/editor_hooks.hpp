// How the level editor meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

struct editor_hooks {
    // "New Object..." of the Edit menu: prompts for a new object type, writes its file and opens
    // it for editing (the content utilities' run_object_editor with no arguments); the object
    // types are forgotten afterwards, so that the next look-up reads the new file. Null: the
    // entry does nothing.
    void (*new_object_type)() = nullptr;
    // "Edit Object...": edits the animations of the object type of that id and writes its file
    // back when accepted (the content utilities' edit_object_type). The loaded types are kept.
    // Null: the entry does nothing.
    void (*edit_object_type)(const std::string& type) = nullptr;
};

void set_editor_hooks(const editor_hooks& hooks);
// The record as last set; all fields null until then.
const editor_hooks& get_editor_hooks();

// Hands the play loop's Ctrl+E the editor, after installing the hooks of every subsystem below.
void install_editor_hooks();
