/*
 * Switches between window and full screen and writes the automatic save, reporting a failed write
 * in the diagnostics.
 */
#include "runtime/screen_helpers.hpp"

#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"
#include "runtime/sound.hpp"

namespace {

bool write_or_report(const std::string& path, const std::string& data) {
    if (sys::write_file(path, data)) return true;
    diagnostics::out() << "ERROR: COULD NOT WRITE '" << path << "'\n";
    return false;
}

}  // namespace

void toggle_fullscreen() {
    // Changed before the mode is set, since the call after it passes on only a size.
    preferences::set_fullscreen(!preferences::fullscreen());
    graphics::set_video_mode(graphics::screen_width(), graphics::screen_height());
}

void save_current_level() {
    const ksn::node_ptr node = level::current().write();
    // Asked of the sound module because the track may have changed since the level was loaded;
    // with no current track, the node stays as write() made it.
    if (!sound::current_music().empty()) node->set_attr("music", ksn::value(sound::current_music()));
    const std::string path = preferences::auto_save_file_path();
    // The mark goes with a level written, never alone.
    if (write_or_report(path, ksn::output(node))) write_or_report(path + ".stat", "1");
}
