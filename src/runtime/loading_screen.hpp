// The start-up screen: a picture, a progress bar and a one-line message, drawn straight to the
// window while the shared data load; it also loads the object types and images of the preload
// list ("data/preload.cfg") into their caches, one item of progress each. Main thread only.
#pragma once

#include <string>

#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class loading_screen {
public:
    // The picture is "backgrounds/loading_screen.png"; without it only the bar and the message
    // show.
    explicit loading_screen(int items);

    void set_number_of_items(int items) { items_ = items; }
    void increment_items() { ++done_; }
    int number_of_items() const { return items_; }
    int items_done() const { return done_; }

    // One frame: the picture at twice its size, centred; the bar (cx - 50, cy - 5, 100, 10) with
    // its done part in white; the translated message below it; then the buffers are swapped.
    void draw(const std::string& message);

    // For each "preload" child of the root, in order: draws its "message", counts it, then loads
    // the object type ("type" "object") or image ("texture") its "name" names. Any other type
    // loads nothing.
    void load(ksn::const_node_ptr preload_list);

private:
    int items_;
    int done_;
    graphics::texture background_;
};
