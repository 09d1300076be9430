// The key-binding dialog of the pause dialog: one key button per control, and "Back", which
// binds the chosen keys. Main thread only.
#pragma once

#include "gui/dialog.hpp"

// The dialog laid out for the virtual screen, its key buttons those "Back" reads from now on.
gui::dialog_ptr make_controls_dialog();
// Runs a new dialog modally; Escape and Return leave every binding as it was.
void show_controls_dialog();
// "Back": binds each control to its button's key and closes the dialog.
void apply_controls_dialog(gui::dialog& d);
