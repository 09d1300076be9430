// The object editor: new object types made from a prototype, and the editing of an object type's
// animations in the image dialog. Run as the utility "object_editor" and from the level editor's
// Edit menu (through its hooks). Main thread only.
#pragma once

#include <string>
#include <vector>

// With an argument, edits the object type it names (further arguments are ignored). Without,
// asks for the new type's name, image and prototype, writes "data/objects/" + name + ".cfg" from
// them and edits it; a cancelled prompt ends it with nothing written. The loaded object types are
// forgotten after editing, so that the game reads the files again. False after reporting a type
// that was not found or a file that could not be written.
bool run_object_editor(const std::vector<std::string>& args);

// Shows the image dialog over the type's animations (its prototypes merged in) and, when it is
// accepted, writes them all into the type's own file. False after reporting a type that was not
// found or a file that could not be written.
bool edit_object_type(const std::string& name);
