// The joysticks: every one SDL reports is opened at start-up; directions come from their hats,
// actions from their buttons. While the preferences turn joysticks off, nothing reads as pressed.
#pragma once

#include <vector>

namespace joystick {

// Opens the joysticks and prints how many opened; destroying it closes them. One lives from
// start-up to exit; without it no joystick reads as pressed.
class manager {
public:
    manager();
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;
};

// Takes the joysticks' new states; call once per frame.
void update();

bool up();
bool down();
bool left();
bool right();
// Whether button n is down on any joystick.
bool button(int n);

// The number of joysticks, then axis 0 and axis 1 of each; read whatever the preferences say.
std::vector<int> axis_state();

}  // namespace joystick
