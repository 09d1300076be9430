// The editor's one way of picking a level by name.
#pragma once

#include <string>

// A full-screen list of every known level under the title; the chosen name, or "" when the
// designer left without choosing.
std::string show_choose_level_dialog(const std::string& title);
