/*
 * Turns particle elements into factories and runs the systems they make. create_factory picks a
 * kind by type, the factory parses the element once, and create starts a system. The simple kind
 * keeps textured quads in a deque beside a queue of generations that says how many of them share
 * an age; the point kind gives each dot its own remaining life and colour. In both, a cycle drops
 * expired particles, moves the survivors and then spawns, so a newborn first moves one cycle
 * later. Both draw methods expect the vertex and texture coordinate arrays to be enabled already.
 */
#include "graphics/particle_system.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/asserts.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/followed_entity.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"
#include "graphics/water_particle_system.hpp"
#include "graphics/weather_particle_system.hpp"

// Names the element by its type when it has no id. It does not return, so callers can go on using
// the checked value without another branch.
void particle_system_factory::reject(const ksn::node& node, const std::string& problem) {
    const std::string& id = node.attr("id").str();
    throw error{"PARTICLE SYSTEM '" + (id.empty() ? node.attr("type").str() : id) +
                "': " + problem};
}

namespace {

// A forward acceleration in thousandths, backwards while the object faces left.
double forward_accel(const entity& e, int accel) {
    // An accel of 1500 gives 1.5, or -1.5 facing left. Facing is read at each call, so an object
    // that turns also reverses the push on particles already in flight.
    return (graphics::entity_face_right(e) ? accel : -accel) / 1000.0;
}

// The simple kind: textured, animated particles that live by generations.

struct simple_particle_system_info {
    // Thousandths of a particle per cycle. The random fields here and below are exclusive upper
    // bounds of an added amount: 500 adds 0 to 499.
    int spawn_rate, spawn_rate_random;
    int system_time_to_live;
    int time_to_live;
    // Spawn box in pixels. Its x part is measured from the object's left edge facing right, and
    // from its right edge facing left.
    int min_x, max_x, min_y, max_y;
    int velocity_x, velocity_y;
    int velocity_x_random, velocity_y_random;
    int velocity_magnitude, velocity_magnitude_random;
    int velocity_rotate, velocity_rotate_random;
    int accel_x, accel_y;
    int pre_pump_cycles;
    int delta_r, delta_g, delta_b, delta_a;
};

// Ties a key to a struct member, so that the parser, get_value and set_value share one table. A
// new setting needs a row as well as a member: the factory fills the struct from the table alone,
// and a member without a row would stay uninitialized.
struct simple_field {
    const char* name;
    int simple_particle_system_info::*member;
    int default_value;
};

// The element's keys and the names formulas read and set, in the block's order.
const simple_field simple_fields[] = {
    {"spawn_rate", &simple_particle_system_info::spawn_rate, 1},
    {"spawn_rate_random", &simple_particle_system_info::spawn_rate_random, 0},
    {"system_time_to_live", &simple_particle_system_info::system_time_to_live, -1},
    {"time_to_live", &simple_particle_system_info::time_to_live, 50},
    {"min_x", &simple_particle_system_info::min_x, 0},
    {"max_x", &simple_particle_system_info::max_x, 0},
    {"min_y", &simple_particle_system_info::min_y, 0},
    {"max_y", &simple_particle_system_info::max_y, 0},
    {"velocity_x", &simple_particle_system_info::velocity_x, 0},
    {"velocity_y", &simple_particle_system_info::velocity_y, 0},
    {"velocity_x_random", &simple_particle_system_info::velocity_x_random, 0},
    {"velocity_y_random", &simple_particle_system_info::velocity_y_random, 0},
    {"velocity_magnitude", &simple_particle_system_info::velocity_magnitude, 0},
    {"velocity_magnitude_random", &simple_particle_system_info::velocity_magnitude_random, 0},
    {"velocity_rotate", &simple_particle_system_info::velocity_rotate, 0},
    {"velocity_rotate_random", &simple_particle_system_info::velocity_rotate_random, 0},
    {"accel_x", &simple_particle_system_info::accel_x, 0},
    {"accel_y", &simple_particle_system_info::accel_y, 0},
    {"pre_pump_cycles", &simple_particle_system_info::pre_pump_cycles, 0},
    {"delta_r", &simple_particle_system_info::delta_r, 0},
    {"delta_g", &simple_particle_system_info::delta_g, 0},
    {"delta_b", &simple_particle_system_info::delta_b, 0},
    {"delta_a", &simple_particle_system_info::delta_a, 0},
};

const simple_field* find_simple_field(const std::string& key) {
    for (const simple_field& f : simple_fields) {
        if (key == f.name) return &f;
    }
    return nullptr;
}

struct particle_animation {
    // One picture: its window in the image (fractions) and its trimmed borders, doubled.
    struct frame_area {
        GLfloat left, top, right, bottom;
        int x_adjust, y_adjust, x2_adjust, y2_adjust;
    };

    explicit particle_animation(const ksn::node_ptr& node, const ksn::node& system);

    std::string id;
    graphics::texture texture;
    std::vector<frame_area> frames;
    // Cycles per picture; at least 1.
    int duration;
    // Drawn size, doubled.
    int width, height;
};

// Rejects a duration below 1 and an empty picture list, because draw divides by the first and uses
// the size of the second minus 1 as an index.
particle_animation::particle_animation(const ksn::node_ptr& node_ptr, const ksn::node& system) {
    const ksn::node& node = *node_ptr;
    id = node.attr("id").str();
    texture = graphics::texture::get(node.attr("image").str());
    duration = ksn::get_int(node, "duration", 0);
    // The picture shown is the age divided by the duration.
    if (duration < 1) {
        particle_system_factory::reject(
            system, "ANIMATION '" + id + "' HAS A DURATION OF " + std::to_string(duration) +
                        "; EACH PICTURE MUST SHOW FOR AT LEAST 1 CYCLE");
    }

    const rect area = node.has_attr("rect")
                          ? rect(node.attr("rect").str())
                          : rect(ksn::get_int(node, "x", 0), ksn::get_int(node, "y", 0),
                                 ksn::get_int(node, "w", 0), ksn::get_int(node, "h", 0));
    // One image pixel covers two level pixels: a 16 by 8 picture is drawn 32 by 16. The trims
    // below are doubled to match.
    width = area.w() * 2;
    height = area.h() * 2;
    const int nframes = std::max(1, ksn::get_int(node, "frames", 1));

    std::unique_ptr<frame> pictures;
    try {
        pictures.reset(new frame(node_ptr));
    } catch (const frame::error& e) {
        particle_system_factory::reject(system,
                                        "ANIMATION '" + id + "' CANNOT BE CUT: " + e.what());
    }
    // Divisors that turn pixels into fractions of the image: x 32 in a texture 128 wide becomes
    // 0.25. A size of 0 counts as 1 to avoid dividing by zero.
    const float tw = texture.width() > 0 ? float(texture.width()) : 1.0f;
    const float th = texture.height() > 0 ? float(texture.height()) : 1.0f;
    const std::vector<frame_info>& infos = pictures->frames();
    for (int i = 0; i < nframes && i < int(infos.size()); ++i) {
        const frame_info& f = infos[i];
        frames.push_back(frame_area{f.area.x() / tw, f.area.y() / th, f.area.x2() / tw,
                                    f.area.y2() / th, f.x_adjust * 2, f.y_adjust * 2,
                                    f.x2_adjust * 2, f.y2_adjust * 2});
    }
    if (frames.empty()) particle_system_factory::reject(system, "ANIMATION '" + id + "' IS EMPTY");
}

class simple_particle_system_factory : public particle_system_factory {
public:
    explicit simple_particle_system_factory(const ksn::node& node);
    particle_system_ptr create(const entity& e) const override;

    std::vector<particle_animation> frames_;
    simple_particle_system_info info_;
};

// Particles are stored oldest first, and the counts in generations_ add up to the size of
// particles_. Expiry and drawing walk the two queues in step and depend on that match.
class simple_particle_system : public particle_system {
public:
    simple_particle_system(const simple_particle_system_factory& factory);

    bool is_destroyed() const override {
        // The countdown ends the system when it reads exactly 0; another cycle would take it below
        // 0 and past this test, so the owner has to ask after each one. The default of -1 counts
        // away from 0 and sets no end. With a negative spawn rate the system lasts until its
        // remaining particles are gone.
        return info_.system_time_to_live == 0 || (info_.spawn_rate < 0 && particles_.empty());
    }
    bool should_save() const override { return info_.spawn_rate >= 0; }
    void process(const entity& e) override;
    void draw(const rect& screen_area, const entity& e) const override;

    variant get_value(const std::string& key) const override;
    void set_value(const std::string& key, const variant& value) override;

private:
    struct particle {
        float x, y;
        const particle_animation* animation;
        float velocity_x, velocity_y;
    };
    // The particles spawned in one cycle.
    struct generation {
        int count;
        int created;
    };

    void spawn(const entity& e);

    const simple_particle_system_factory& factory_;
    // A copy, so that set_value changes this system and not others from the same factory.
    simple_particle_system_info info_;
    int cycle_;
    std::deque<particle> particles_;
    std::deque<generation> generations_;
    // Thousandths of a particle.
    int spawn_carry_;
};

simple_particle_system_factory::simple_particle_system_factory(const ksn::node& node) {
    for (const simple_field& f : simple_fields)
        info_.*f.member = ksn::get_int(node, f.name, f.default_value);
    for (auto it = node.begin_child("animation"); it != node.end_child("animation"); ++it)
        frames_.emplace_back(it->second, node);
}

// Runs pre_pump_cycles cycles before handing the system over, so that the effect appears already
// developed. The smart pointer takes ownership first, so an exception from process frees the
// system.
particle_system_ptr simple_particle_system_factory::create(const entity& e) const {
    simple_particle_system* system = new simple_particle_system(*this);
    particle_system_ptr result(system);
    for (int n = 0; n < info_.pre_pump_cycles; ++n)
        system->process(e);
    return result;
}

simple_particle_system::simple_particle_system(const simple_particle_system_factory& factory)
    : factory_(factory), info_(factory.info_), cycle_(0), spawn_carry_(0) {}

void simple_particle_system::process(const entity& e) {
    --info_.system_time_to_live;
    ++cycle_;

    // A generation whose age has passed its time to live (the time to live lowered, or 0 or
    // less) goes too, so that it cannot hold back the younger ones.
    while (!generations_.empty() && cycle_ - generations_.front().created >= info_.time_to_live) {
        // The oldest generation's particles are the first ones in the deque and leave as a block.
        // With a time to live of 50, a generation made in cycle 1 has age 49 in cycle 50 and goes
        // in cycle 51.
        particles_.erase(particles_.begin(), particles_.begin() + generations_.front().count);
        generations_.pop_front();
    }

    if (!generations_.empty()) {
        const double accel_x = forward_accel(e, info_.accel_x);
        const double accel_y = info_.accel_y / 1000.0;
        // Position moves by the old velocity before the velocity changes: from 2 with an
        // acceleration of 0.5, a particle moves 2, then 2.5, then 3.
        for (particle& p : particles_) {
            p.x += p.velocity_x;
            p.y += p.velocity_y;
            p.velocity_x = float(p.velocity_x + accel_x);
            p.velocity_y = float(p.velocity_y + accel_y);
        }
    }

    // Counted in thousandths, with the part short of a whole particle carried over: a rate of 300
    // builds up 300, 600, 900 and then 1200, which spawns one and carries 200.
    int n = info_.spawn_rate;
    if (info_.spawn_rate_random > 0) n += rand() % info_.spawn_rate_random;
    if (n > 0) n += spawn_carry_;
    spawn_carry_ = n % 1000;
    n = n / 1000;
    // Limited to the room left, and to 0 for negative rates. The carry was taken before this, so
    // particles cut here are dropped and not owed to the next cycle.
    n = std::max(0,
                 std::min<int>(n, particle_system_factory::max_particles - int(particles_.size())));

    // Pushed even when n is 0. The count must equal the number of spawn calls, or later expiry
    // would erase the wrong particles.
    generations_.push_back(generation{n, cycle_});
    for (int i = 0; i < n; ++i)
        spawn(e);
}

void simple_particle_system::spawn(const entity& e) {
    const bool facing_right = graphics::entity_face_right(e);
    const point pos = graphics::entity_position(e);
    // Facing left mirrors the box within the object's width. With min_x 10, max_x 30 and a width
    // of 100, offsets run from 10 to 30 facing right and from 70 to 90 facing left.
    float x = float(facing_right ? pos.x + info_.min_x
                                 : pos.x + graphics::entity_frame_width(e) - info_.max_x);
    float y = float(pos.y + info_.min_y);

    float vx = float(info_.velocity_x / 1000.0);
    if (info_.velocity_x_random > 0) vx += float((rand() % info_.velocity_x_random) / 1000.0);
    float vy = float(info_.velocity_y / 1000.0);
    if (info_.velocity_y_random > 0) vy += float((rand() % info_.velocity_y_random) / 1000.0);

    int magnitude = info_.velocity_magnitude;
    if (info_.velocity_magnitude_random > 0) magnitude += rand() % info_.velocity_magnitude_random;
    if (magnitude != 0) {
        int rotate = info_.velocity_rotate;
        if (info_.velocity_rotate_random != 0) rotate += rand() % info_.velocity_rotate_random;
        // Sine goes to x and cosine to y, which grows downwards, so angle 0 points down the screen
        // and 90 points forward. A magnitude of 2000 at 90 degrees adds about 2 to vx and next to
        // nothing to vy.
        const float radians = float((rotate / 360.0) * 3.14f * 2);
        vx += float(std::sin(radians) * (magnitude / 1000.0));
        vy += float(std::cos(radians) * (magnitude / 1000.0));
    }

    // An element without animations still builds a factory and stops here at its first particle,
    // before the modulo below could divide by zero.
    FATAL_CHECK_GT(factory_.frames_.size(), 0);
    const particle_animation& animation = factory_.frames_[rand() % factory_.frames_.size()];

    // In wide types for the product, which a wide range overflows.
    const long long range_x = (static_cast<long long>(info_.max_x) - info_.min_x) * 1000;
    // The range is in thousandths of a pixel: min_x 0 and max_x 4 add 0 to 3.999. Equal or
    // reversed bounds add nothing.
    if (range_x > 0) x += float((rand() % range_x) / 1000.0);
    const long long range_y = (static_cast<long long>(info_.max_y) - info_.min_y) * 1000;
    if (range_y > 0) y += float((rand() % range_y) / 1000.0);

    // Flipped last, once the fixed, random and angular parts are summed, so that the whole forward
    // velocity mirrors.
    if (!facing_right) vx = -vx;
    particles_.push_back(particle{x, y, &animation, vx, vy});
}

void simple_particle_system::draw(const rect& /*screen_area*/, const entity& e) const {
    if (particles_.empty()) return;
    // One texture, that of the oldest particle, is bound for the whole strip, so the animations of
    // a system need to be cut from the same image.
    particles_.front().animation->texture.set_as_current_texture();

    std::vector<GLfloat>& vertices = graphics::global_vertex_array();
    std::vector<GLfloat>& texcoords = graphics::global_texcoords_array();
    std::vector<GLubyte>& colors = graphics::global_vertex_color_array();
    vertices.clear();
    texcoords.clear();
    colors.clear();

    const int facing = graphics::entity_face_right(e) ? 1 : -1;
    std::deque<particle>::const_iterator p = particles_.begin();
    for (const generation& g : generations_) {
        const int age = cycle_ - g.created;
        GLubyte alpha = 255;
        if (info_.delta_a != 0) {
            // Opacity falls by delta_a per cycle of age. With delta_a 4 it starts at 256, cut to
            // 255, is 216 at age 10 and stays 0 from age 64 on.
            const long long a = 256 - static_cast<long long>(age) * info_.delta_a;
            alpha = GLubyte(std::max(0LL, std::min(255LL, a)));
        }
        for (int n = 0; n < g.count; ++n, ++p) {
            const particle_animation& anim = *p->animation;
            // Holds the last picture once the animation has run through: with a duration of 5 and
            // 3 pictures, age 12 shows index 2 and so does age 40.
            const int index =
                std::min(std::max(0, age / anim.duration), int(anim.frames.size()) - 1);
            const particle_animation::frame_area& f = anim.frames[index];
            // Facing left, the quad extends leftwards from p->x. That also flips the picture,
            // since u0 stays with the edge called left.
            const GLfloat left = p->x + facing * f.x_adjust;
            const GLfloat right = p->x + facing * (anim.width - f.x2_adjust);
            const GLfloat top = p->y + f.y_adjust;
            const GLfloat bottom = p->y + anim.height - f.y2_adjust;
            const GLfloat u0 = graphics::texture::get_coord_x(f.left);
            const GLfloat u1 = graphics::texture::get_coord_x(f.right);
            const GLfloat v0 = graphics::texture::get_coord_y(f.top);
            const GLfloat v1 = graphics::texture::get_coord_y(f.bottom);
            // Repeated first and last corners join the quads into one strip.
            const GLfloat corners[6][4] = {{left, top, u0, v0},     {left, top, u0, v0},
                                           {right, top, u1, v0},    {left, bottom, u0, v1},
                                           {right, bottom, u1, v1}, {right, bottom, u1, v1}};
            for (const auto& c : corners) {
                vertices.push_back(c[0]);
                vertices.push_back(c[1]);
                texcoords.push_back(c[2]);
                texcoords.push_back(c[3]);
                if (info_.delta_a != 0) {
                    colors.push_back(255);
                    colors.push_back(255);
                    colors.push_back(255);
                    colors.push_back(alpha);
                }
            }
        }
    }

    if (info_.delta_a != 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    }
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertices.size() / 2));
    // Has no effect if the array was not enabled. Drawing from a colour array leaves the current
    // colour undefined, so white is set for whatever is drawn next.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
}

variant simple_particle_system::get_value(const std::string& key) const {
    const simple_field* f = find_simple_field(key);
    return f ? variant(info_.*f->member) : variant();
}

// Motion and spawning follow the new value from the next process call, and a new acceleration also
// reaches particles already in flight. Unknown keys are ignored.
void simple_particle_system::set_value(const std::string& key, const variant& value) {
    if (const simple_field* f = find_simple_field(key)) info_.*f->member = value.as_int();
}

// The point kind: coloured GL points in 1/1024 pixel, with colours of their own or a list.

struct point_particle_system_info {
    explicit point_particle_system_info(const ksn::node& node);

    // Thousandths of a particle per cycle.
    int generation_rate_millis;
    // Positions in 1/1024 pixel, velocities in 1/1024 pixel per cycle, accelerations in
    // thousandths of a velocity unit per cycle.
    int pos_x, pos_y, pos_x_rand, pos_y_rand;
    int velocity_x, velocity_y, velocity_x_rand, velocity_y_rand;
    int accel_x, accel_y;
    // In cycles. A particle lives from time_to_live to time_to_live_max minus 1, or exactly
    // time_to_live when the two are equal.
    int time_to_live, time_to_live_max;
    // Deltas work modulo 256: -4 is stored as 252, and 200 plus 252 wraps to 196, which is 4 less.
    // A channel wraps past 0 or 255 instead of stopping there.
    std::uint8_t rgba[4], rgba_rand[4], rgba_delta[4];
    int dot_size;
    bool dot_rounded;
    // Red, green, blue, alpha in memory, last defined first.
    std::vector<std::uint32_t> colors;
    // At least 1, so that a short life or a long list still picks an entry.
    int colors_divisor;
};

// Lays the channels out in memory order on any machine, because GL reads the colour array as
// bytes. 0xff8000ff becomes the bytes ff, 80, 00, ff.
std::uint32_t color_bytes(std::uint32_t rgba) {
    const std::uint8_t bytes[4] = {std::uint8_t(rgba >> 24), std::uint8_t(rgba >> 16),
                                   std::uint8_t(rgba >> 8), std::uint8_t(rgba)};
    std::uint32_t word;
    std::copy(bytes, bytes + 4, reinterpret_cast<std::uint8_t*>(&word));
    return word;
}

point_particle_system_info::point_particle_system_info(const ksn::node& node) {
    generation_rate_millis = ksn::get_int(node, "generation_rate_millis", 0);
    pos_x = ksn::get_int(node, "pos_x", 0) * 1024;
    pos_y = ksn::get_int(node, "pos_y", 0) * 1024;
    pos_x_rand = ksn::get_int(node, "pos_x_rand", 0) * 1024;
    pos_y_rand = ksn::get_int(node, "pos_y_rand", 0) * 1024;
    velocity_x = ksn::get_int(node, "velocity_x", 0);
    velocity_y = ksn::get_int(node, "velocity_y", 0);
    velocity_x_rand = ksn::get_int(node, "velocity_x_rand", 0);
    velocity_y_rand = ksn::get_int(node, "velocity_y_rand", 0);
    accel_x = ksn::get_int(node, "accel_x", 0);
    accel_y = ksn::get_int(node, "accel_y", 0);
    time_to_live = ksn::get_int(node, "time_to_live", 0);
    time_to_live_max = time_to_live + ksn::get_int(node, "time_to_live_rand", 0);
    static const char* const names[4] = {"red", "green", "blue", "alpha"};
    for (int n = 0; n != 4; ++n) {
        const std::string name = names[n];
        rgba[n] = std::uint8_t(ksn::get_int(node, name, n == 3 ? 255 : 0));
        rgba_rand[n] = std::uint8_t(ksn::get_int(node, name + "_rand", 0));
        rgba_delta[n] = std::uint8_t(ksn::get_int(node, name + "_delta", 0));
    }
    dot_size = ksn::get_int(node, "dot_size", 1) * (preferences::double_scale() ? 2 : 1);
    const std::string& rounded = node.attr("dot_rounded").str();
    dot_rounded = rounded == "yes" || rounded == "true";

    std::vector<std::string> pieces;
    // Entries need eight hex digits, red first: ff0000ff is opaque red, while a short ff0000 reads
    // as 00ff0000, green with alpha 0. Text that is not hex gives 0.
    util::split_into(node.attr("colors").str(), pieces);
    for (const std::string& piece : pieces)
        colors.push_back(color_bytes(std::uint32_t(std::strtoul(piece.c_str(), nullptr, 16))));

    const ksn::value& expression = node.attr("colors_expression");
    if (!expression.str().empty()) {
        const variant list = game_logic::formula(expression).execute();
        for (size_t n = 0; n != list.num_elements(); ++n) {
            const variant& c = list[n];
            FATAL_CHECK(c.num_elements() == 4,
                        "UNEXPECTED colors_expression: " << c.to_debug_string());
            // Channels have to lie within 0 to 255, since a larger one spills into its neighbour:
            // a blue of 256 adds 1 to green.
            const std::uint32_t packed =
                std::uint32_t(c[3].as_int()) + std::uint32_t(c[1].as_int()) * 65536u +
                std::uint32_t(c[0].as_int()) * 16777216u + std::uint32_t(c[2].as_int()) * 256u;
            colors.push_back(color_bytes(packed));
        }
    }
    // draw indexes by the life that is left, which is highest for a young particle, so the first
    // colour defined has to sit at the highest index.
    std::reverse(colors.begin(), colors.end());
    colors_divisor = 1;
    // 6 colours and a maximum life of 50 give 50 / 5 = 10: a life of 50 picks index 5, 49 to 40
    // pick index 4, and 9 to 0 pick index 0.
    if (colors.size() >= 2) colors_divisor = std::max(1, time_to_live_max / int(colors.size() - 1));
}

class point_particle_system_factory : public particle_system_factory {
public:
    explicit point_particle_system_factory(const ksn::node& node) : info_(node) {}
    particle_system_ptr create(const entity& e) const override;

private:
    point_particle_system_info info_;
};

// Refers to the factory's settings and copies just those that set_value can change. Particles have
// lives of their own and are not ordered by age, so expiry scans the whole vector.
class point_particle_system : public particle_system {
public:
    explicit point_particle_system(const point_particle_system_info& info)
        : info_(info),
          generation_accumulator_(0),
          generation_rate_millis_(info.generation_rate_millis),
          pos_x_(info.pos_x),
          pos_x_rand_(info.pos_x_rand),
          pos_y_(info.pos_y),
          pos_y_rand_(info.pos_y_rand) {}

    void process(const entity& e) override;
    void draw(const rect& screen_area, const entity& e) const override;

    variant get_value(const std::string& /*key*/) const override { return variant(); }
    void set_value(const std::string& key, const variant& value) override;

private:
    struct particle {
        // Sixteen bits, so a velocity has to stay below 32 pixels per cycle.
        std::int16_t velocity_x, velocity_y;
        // 1/1024 pixel.
        int x, y;
        std::uint8_t rgba[4];
        int time_to_live;
    };

    void spawn(const entity& e);

    const point_particle_system_info& info_;
    int generation_accumulator_;
    int generation_rate_millis_;
    int pos_x_, pos_x_rand_, pos_y_, pos_y_rand_;
    std::vector<particle> particles_;
};

particle_system_ptr point_particle_system_factory::create(const entity& /*e*/) const {
    return particle_system_ptr(new point_particle_system(info_));
}

// Cuts to whole units and drops the fraction: with 0.5, a velocity of 10 stays at 10 while -10
// becomes -9. An acceleration under 1000 thousandths therefore cannot speed a particle up.
std::int16_t velocity_after(int velocity, double accel) {
    return std::int16_t(int(velocity + accel));
}

// Removal comes before the lives are counted down, so a particle whose life reaches 0 in this call
// is still there for the next draw. A life of 3 can be drawn at 3, 2, 1 and 0.
void point_particle_system::process(const entity& e) {
    generation_accumulator_ += generation_rate_millis_;

    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const particle& p) { return p.time_to_live <= 0; }),
                     particles_.end());

    const double accel_x = forward_accel(e, info_.accel_x);
    const double accel_y = info_.accel_y / 1000.0;
    for (particle& p : particles_) {
        p.x += p.velocity_x;
        p.y += p.velocity_y;
        p.velocity_x = velocity_after(p.velocity_x, accel_x);
        p.velocity_y = velocity_after(p.velocity_y, accel_y);
        for (int n = 0; n != 4; ++n)
            p.rgba[n] = std::uint8_t(p.rgba[n] + info_.rgba_delta[n]);
        --p.time_to_live;
    }

    // A particle costs 1000. With a rate of 2500 the first cycle spawns two and keeps 500; the
    // next reaches 3000 and spawns three.
    while (generation_accumulator_ >= 1000 &&
           particles_.size() < size_t(particle_system_factory::max_particles)) {
        spawn(e);
        generation_accumulator_ -= 1000;
    }
    // A full system lets the particles it has no room for go.
    if (generation_accumulator_ >= 1000) generation_accumulator_ %= 1000;
}

// Position and starting velocity ignore the facing; in this kind the acceleration alone turns with
// the object.
void point_particle_system::spawn(const entity& e) {
    particle p;
    p.time_to_live = info_.time_to_live;
    // Equal bounds would make the modulo divide by zero; the tests on the ranges below serve the
    // same purpose.
    if (info_.time_to_live_max != info_.time_to_live)
        p.time_to_live += rand() % (info_.time_to_live_max - info_.time_to_live);
    p.velocity_x = std::int16_t(info_.velocity_x);
    p.velocity_y = std::int16_t(info_.velocity_y);
    if (info_.velocity_x_rand != 0)
        p.velocity_x = std::int16_t(info_.velocity_x + rand() % info_.velocity_x_rand);
    if (info_.velocity_y_rand != 0)
        p.velocity_y = std::int16_t(p.velocity_y + rand() % info_.velocity_y_rand);
    const point pos = graphics::entity_position(e);
    p.x = pos.x * 1024 + pos_x_;
    p.y = pos.y * 1024 + pos_y_;
    if (pos_x_rand_ != 0) p.x += rand() % pos_x_rand_;
    if (pos_y_rand_ != 0) p.y += rand() % pos_y_rand_;
    for (int n = 0; n != 4; ++n) {
        p.rgba[n] = info_.rgba[n];
        if (info_.rgba_rand[n] != 0)
            p.rgba[n] = std::uint8_t(p.rgba[n] + rand() % info_.rgba_rand[n]);
    }
    particles_.push_back(p);
}

void point_particle_system::draw(const rect& /*screen_area*/, const entity& /*e*/) const {
    if (particles_.empty()) return;
    // Shared by the point systems and kept between calls to reuse their memory. The loop below
    // overwrites the resized contents completely.
    static std::vector<GLshort> vertices;
    static std::vector<std::uint32_t> colors;
    vertices.resize(particles_.size() * 2);
    colors.resize(particles_.size());

    const std::vector<std::uint32_t>& list = info_.colors;
    const int last = int(list.size()) - 1;
    for (size_t n = 0; n != particles_.size(); ++n) {
        const particle& p = particles_[n];
        // Cut to whole pixels, which must fit a GLshort, -32768 to 32767.
        vertices[n * 2] = GLshort(p.x / 1024);
        vertices[n * 2 + 1] = GLshort(p.y / 1024);
        // Two or more listed colours replace the particle's own; a single listed colour is not
        // used.
        if (list.size() >= 2) {
            // The limit matters when the divisor rounds down: 4 colours and a maximum life of 5
            // give 5 / 3 = 1, so a life of 5 would reach index 5, past the last index of 3.
            colors[n] = list[std::min(last, std::max(0, p.time_to_live / info_.colors_divisor))];
        } else {
            std::copy(p.rgba, p.rgba + 4, reinterpret_cast<std::uint8_t*>(&colors[n]));
        }
    }

    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    // Dots have no texture coordinates, and an enabled array would make GL read through whatever
    // pointer was set last. It goes back on afterwards because the simple kind's draw does not
    // enable it itself.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (info_.dot_rounded) glEnable(GL_POINT_SMOOTH);
    glPointSize(GLfloat(info_.dot_size));
    glVertexPointer(2, GL_SHORT, 0, vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    glDrawArrays(GL_POINTS, 0, GLsizei(particles_.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    if (info_.dot_rounded) glDisable(GL_POINT_SMOOTH);
    glColor4f(1, 1, 1, 1);
}

// generation_rate takes the same thousandths that the element calls generation_rate_millis.
// Positions arrive in pixels and are scaled as in the parser. Other keys are ignored, and
// particles already spawned keep their place.
void point_particle_system::set_value(const std::string& key, const variant& value) {
    if (key == "generation_rate") {
        generation_rate_millis_ = value.as_int();
    } else if (key == "pos_x") {
        pos_x_ = value.as_int() * 1024;
    } else if (key == "pos_x_rand") {
        pos_x_rand_ = value.as_int() * 1024;
    } else if (key == "pos_y") {
        pos_y_ = value.as_int() * 1024;
    } else if (key == "pos_y_rand") {
        pos_y_rand_ = value.as_int() * 1024;
    }
}

}  // namespace

const_particle_system_factory_ptr particle_system_factory::create_factory(
    ksn::const_node_ptr node) {
    const std::string& type = node->attr("type").str();
    if (type == "simple") return std::make_shared<simple_particle_system_factory>(*node);
    if (type == "weather") return std::make_shared<weather_particle_system_factory>(*node);
    if (type == "water") return std::make_shared<water_particle_system_factory>(*node);
    if (type == "point") return std::make_shared<point_particle_system_factory>(*node);
    // No return follows, so this must not come back. An element without a type ends here too.
    FATAL_ERROR("Unrecognized particle system type: " << type);
}
