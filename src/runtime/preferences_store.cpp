/*
 * Passes the preferences' reads and writes of key bindings, volumes and the registry on to the
 * controls, sound and game_registry modules, so that no copy is held here that could drift from
 * theirs.
 */
#include "runtime/preferences_store.hpp"

#include "runtime/controls.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/sound.hpp"

namespace preferences {

namespace {

class runtime_values : public runtime_store {
public:
    void set_keycode(int control, int key) override { controls::set_keycode(control, key); }
    int get_keycode(int control) const override { return controls::get_keycode(control); }
    void set_sound_volume(float volume) override { sound::set_sound_volume(volume); }
    float get_sound_volume() const override { return sound::get_sound_volume(); }
    void set_music_volume(float volume) override { sound::set_music_volume(volume); }
    float get_music_volume() const override { return sound::get_music_volume(); }
    void set_registry_contents(ksn::const_node_ptr node) override {
        game_registry::instance()->set_contents(node);
    }
    void write_registry_contents(ksn::node_ptr node) const override {
        game_registry::instance()->write_contents(node);
    }
};

}  // namespace

runtime_store& game_runtime_store() {
    // Built on the first call, so it does not depend on the order in which the static objects of
    // different source files are set up.
    static runtime_values values;
    return values;
}

}  // namespace preferences
