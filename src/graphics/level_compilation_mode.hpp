// The process-wide flag of level compilation. It lives here, with its lowest reader (texture
// upload); the tiles and the level include it.
#pragma once

// False at start; the level-compiling utility sets it before it loads any level and nothing
// clears it. While it is set, texture uploads keep their surfaces (so that color_at keeps
// answering), tile definitions record compiled copies, the second loading phase keeps
// translation marks and cuts no segments, and the level writer writes compiled tiles.
extern bool level_compilation_mode;
