// The services the foundation needs of subsystems built above it.
//
// How subsystems meet: a subsystem never includes one above it. When it needs a service of a
// higher one it declares, in "<subsystem>/<subsystem>_hooks.hpp", one record "<subsystem>_hooks"
// of plain fields, each documented with what it does while it is null, and one setter that takes
// the whole record (a null field gets its documented default; the setter refuses nothing).
// Every subsystem from graphics up has one install step, "install_<subsystem>_hooks()" in its own
// "<subsystem>_hooks.hpp": it first calls the install steps of the subsystems it builds on, then
// fills the fields it serves (read the record in force, change its own fields, set it back).
// Installing twice changes nothing. The program entry calls the top install step, and every test
// program its own subsystem's, before anything else runs; static initialisers fill only the
// registries of tests, benchmarks and utilities and the built-in function table.
#pragma once

namespace preferences {
class runtime_store;
}

struct foundation_hooks {
    // Keeps the key bindings, sound volumes and game registry that the preferences read and
    // write. Null: an in-memory store, starting from preferences::default_keycode and volumes of
    // 1, keeps what it is given, so a program without the game runtime still writes back what it
    // read. The store must live until the program ends.
    preferences::runtime_store* runtime_store = nullptr;
};

void set_foundation_hooks(const foundation_hooks& hooks);
// The record as last set; all fields null until then.
const foundation_hooks& get_foundation_hooks();
