// On-screen controls for touch screens. This system runs on desktops without them: nothing is
// drawn and nothing reads as pressed.
#pragma once

namespace touch_controls {

// Called before each recording of the local controls.
void read_controls();

bool up();
bool down();
bool left();
bool right();
bool attack();
bool jump();
bool tongue();

// Called after the HUD every frame.
void draw();

// What the player object tells the controls about its state each cycle.
void set_underwater_scheme(bool underwater);
void set_can_interact(bool can_interact);
void set_on_platform(bool on_platform);
void set_standing(bool standing);

// The direction steered under water; false, leaving x and y as they are, when none is.
bool water_dir(float* x, float* y);
// The device's tilt; 0 without one.
int tilt();
// Window coordinates as the controls see them; here unchanged.
void translate_mouse_coords(int* x, int* y);

}  // namespace touch_controls
