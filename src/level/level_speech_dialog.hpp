// What the level holds of a speech dialog: a speech window that runs one step per level cycle
// and draws itself over the HUD. The object functions' speech_dialog implements it.
#pragma once

#include <memory>

class level_speech_dialog {
public:
    virtual ~level_speech_dialog() {}
    // One cycle of the dialog; true when it is finished.
    virtual bool process() = 0;
    virtual void draw() const = 0;
};

typedef std::shared_ptr<level_speech_dialog> level_speech_dialog_ptr;
