// An object of our own for the tests and benchmarks of the game objects and of what builds on
// them: it shows a frame (a blank one by default), may have a platform, records the events it
// gets, and answers the rest of the contract plainly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_node.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/frame.hpp"
#include "objects/entity.hpp"
#include "objects/object_events.hpp"
#include "objects/solid_map.hpp"

// Solids come from the frame and the platform from platform_, so whatever replaces either must
// call calculate_solid_rect afterwards, as the constructors and both setters do.
class test_entity : public entity {
public:
    // While the entity constructor runs, virtual calls do not reach the overrides of this class
    // and frame_ is not set yet, so the solid rect is worked out in the body.
    explicit test_entity(std::shared_ptr<const frame> f = nullptr, int x = 0, int y = 0,
                         bool face_right = true)
        : entity(x, y, face_right), frame_(f ? f : blank_frame()) {
        calculate_solid_rect();
    }
    // From a "character" node.
    explicit test_entity(ksn::const_node_ptr node, std::shared_ptr<const frame> f = nullptr)
        : entity(node), frame_(f ? f : blank_frame()) {
        calculate_solid_rect();
    }

    // An animation of the attributes, built once the hooks are installed.
    static std::shared_ptr<const frame> make_frame(const std::string& attributes) {
        return std::make_shared<frame>(
            ksn::parse_ksn("[animation]\n" + attributes + "\n[/animation]\n"));
    }

    const std::shared_ptr<const frame>& default_frame_ptr() const { return frame_; }
    // f must not be null: unlike the constructors, this puts no blank frame in its place, and
    // calculate_solid and current_frame dereference it.
    void set_frame(std::shared_ptr<const frame> f) {
        frame_ = f;
        calculate_solid_rect();
    }
    // An area that create_platform refuses throws before the assignment, which leaves the old
    // platform in place.
    void set_platform(const rect& image_area) {
        platform_ = solid_info::create_platform(image_area);
        calculate_solid_rect();
    }

    // Each event as its name and, with an argument, "(area,collide_with_area,other's label)";
    // into the shared log too, after the label and a space. Without recording, only counted.
    std::vector<std::string> events;
    // Not owned. Several objects may share one log, which then shows the order of events between
    // them.
    std::vector<std::string>* shared_log = nullptr;
    bool record = true;
    int events_handled = 0;
    // Runs after an event is recorded.
    std::function<void(test_entity& self, int id, const game_logic::formula_callable* arg)>
        on_event;
    // Owned here; null, the default, makes is_human answer null.
    std::unique_ptr<player_info> player;
    bool is_destroyed = false;
    bool image_collisions = false;
    int weight = 1;
    int time = 0;
    int friction = 0, traction = 0;

    using entity::handle_event;
    // Counts first, then returns if not recording, so on_event is skipped as well. An event "hit"
    // between the areas body and legs, with an object labelled ant, is stored as
    // "hit(body,legs,ant)".
    void handle_event(int id, const game_logic::formula_callable* arg = nullptr) override {
        ++events_handled;
        if (!record) return;
        std::string e = get_object_event_str(id);
        if (arg) {
            // Anything but an entity under collide_with leaves the label empty, while the brackets
            // and area names are still written.
            const variant other = arg->query_value("collide_with");
            const entity* with = other.is_callable() ? other.try_convert<entity>() : nullptr;
            e += "(" + arg->query_value("area").string_cast() + "," +
                 arg->query_value("collide_with_area").string_cast() + "," +
                 (with ? with->label() : std::string()) + ")";
        }
        events.push_back(e);
        if (shared_log) shared_log->push_back(label() + " " + e);
        // Runs last, so the callback finds the entry in both logs; events it sends to this object
        // are appended after it.
        if (on_event) on_event(*this, id, arg);
    }

    variant get_value(const std::string& key) const override {
        if (key == "x") return variant(x());
        if (key == "y") return variant(y());
        return variant();
    }
    ksn::node_ptr write() const override { return ksn::node_ptr(new ksn::node("character")); }
    void draw() const override {}
    void draw_label_and_group() const override {}
    player_info* is_human() override { return player.get(); }
    const player_info* is_human() const override { return player.get(); }
    bool execute_command(const variant&) override { return false; }
    void set_zsub_order(int) override {}
    bool destroyed() const override { return is_destroyed; }
    int surface_friction() const override { return friction; }
    int surface_traction() const override { return traction; }
    bool point_collides(int x, int y) const override { return !is_alpha(x, y); }
    bool rect_collides(const rect& r) const override { return rects_intersect(r, frame_rect()); }
    const frame& default_frame() const override { return *frame_; }
    const frame& current_frame() const override { return *frame_; }
    rect draw_rect() const override { return frame_rect(); }
    int time_in_frame() const override { return time; }
    void die_with_no_event() override { is_destroyed = true; }
    bool is_active(const rect&) const override { return true; }
    void set_sound_volume(int) override {}
    int mass() const override { return weight; }
    entity_ptr backup() const override { return nullptr; }
    std::string debug_description() const override { return "test_entity " + label(); }
    const std::vector<light_ptr>& lights() const override { return lights_; }
    void swap_lights(std::vector<light_ptr>& l) override { lights_.swap(l); }
    bool appears_at_difficulty(int) const override { return true; }
    bool use_image_for_collisions() const override { return image_collisions; }
    // The pointer is owned by the frame's solid and is null if the frame has none, so it must not
    // be kept past a change of frame.
    const solid_info* calculate_solid() const override { return frame_->solid().get(); }
    const solid_info* calculate_platform() const override { return platform_.get(); }

private:
    // Built on first use, not at program start, because a frame needs the hooks installed first;
    // then shared by all objects that are given no frame.
    static std::shared_ptr<const frame> blank_frame() {
        static const std::shared_ptr<const frame> blank = make_frame("id=blank");
        return blank;
    }

    std::shared_ptr<const frame> frame_;
    const_solid_info_ptr platform_;
    std::vector<light_ptr> lights_;
};

// The count lives in the object itself, so an object held this way must be made with new.
typedef boost::intrusive_ptr<test_entity> test_entity_ptr;
