// Particle systems: the small effects objects carry (sparks, smoke, bubbles, rain). An object type
// turns each of its "particle_system" elements into a factory; its objects make systems from the
// factories, process them once per cycle and draw them after themselves, in level coordinates.
// The "simple" and "point" kinds live here; "water" and "weather" have files of their own.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"

class entity;

class particle_system : public game_logic::formula_callable {
public:
    particle_system() : formula_callable(true) {}

    virtual bool is_destroyed() const { return false; }
    // Whether the owner writes the system's name with itself.
    virtual bool should_save() const { return true; }
    // One game cycle.
    virtual void process(const entity& e) = 0;
    // The screen area is the visible part of the level in level pixels.
    virtual void draw(const rect& screen_area, const entity& e) const = 0;
};

typedef boost::intrusive_ptr<particle_system> particle_system_ptr;

class particle_system_factory;
typedef std::shared_ptr<const particle_system_factory> const_particle_system_factory_ptr;

// Immutable once built; the systems it makes refer to it, so it outlives them.
class particle_system_factory {
public:
    // An element whose systems could not run (it names the system and the problem).
    struct error {
        std::string message;
    };

    // By "type": "simple", "weather", "water" or "point"; any other type is fatal. A broken
    // element throws error.
    static const_particle_system_factory_ptr create_factory(ksn::const_node_ptr node);

    // The most particles one system holds at a time: spawning waits while a system is full, so
    // that no element can exhaust memory.
    static const int max_particles = 100000;

    virtual ~particle_system_factory() {}
    virtual particle_system_ptr create(const entity& e) const = 0;

    // Throws error naming the element's system ("id", else its type) and the problem.
    [[noreturn]] static void reject(const ksn::node& node, const std::string& problem);
};
