// Xlib stays in this file: its macros (None, Status, Bool) would clash with the tests' names.
#include <X11/Xlib.h>

#include <string>

namespace program_test_support {

bool ask_window_to_close(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e = XEvent();
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, Window(window), False, NoEventMask, &e) != 0;
    XCloseDisplay(d);
    return sent;
}

}  // namespace program_test_support
