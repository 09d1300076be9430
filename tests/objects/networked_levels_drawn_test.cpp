// The levels of a networked game drawn as their players see them: the objects they place, of
// the shipped types, over the shipped tiles and background, every view saved as a PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ksn_utils.hpp"
#include "foundation/test_support.hpp"
#include "level/level_hooks.hpp"
#include "level/shipped_content_support.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"

namespace {

// While it lives, levels place their characters as objects of the named type where the type
// is shipped, and leave out the others; or leave out every one.
class placed_objects_scope {
public:
    explicit placed_objects_scope(bool place) : saved_(get_level_hooks()) {
        level_hooks hooks = saved_;
        hooks.build_character = place ? &build : &leave_out;
        set_level_hooks(hooks);
    }
    ~placed_objects_scope() { set_level_hooks(saved_); }

private:
    static level_entity_ptr leave_out(ksn::const_node_ptr) { return nullptr; }
    static level_entity_ptr build(ksn::const_node_ptr node) {
        const std::string type = node->attr("type").str();
        if (!custom_object_type::get_if_exists(type)) return nullptr;
        return level_entity_ptr(new custom_object(type, ksn::get_int(*node, "x", 0),
                                                  ksn::get_int(*node, "y", 0),
                                                  node->attr("face_right").str() == "yes"));
    }

    level_hooks saved_;
};

// The shipped data and images whole, for the object types and their pictures, at the game's
// own screen size. The window must be the first of its process: the case runs in a process of
// its own, set up there only.
class NetworkedLevelsDrawn : public shipped_window<800, 600> {
protected:
    void SetUp() override {
        if (own_process::runs_here()) shipped_window::SetUp();
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        custom_object_type::invalidate_all_objects();
        shipped_window::TearDown();
    }
    void take_content(const std::string& root) override {
        for (const char* part : {"data", "images"})
            std::filesystem::create_symlink(root + "/" + part, part);
        read_shipped_rules(root);
        custom_object_type::invalidate_all_objects();
    }
};

struct placed {
    std::string type;
    rect area;
};

TEST_F(NetworkedLevelsDrawn, EachLevelShowsItsPlayersAndObjectsWhereItPlacesThem) {
    RUN_IN_OWN_PROCESS();
    const struct {
        const char* file;
        int x, y;
        const char* label;
    } views[] = {
        {"waiting-room.cfg", 0, 0, "waiting-room"},
        {"duel.cfg", 0, 40, "duel-start"},
        {"duel.cfg", 480, 40, "duel-end"},
        {"gathering.cfg", 0, 40, "gathering-start"},
        {"gathering.cfg", 624, 0, "gathering-tower"},
        {"gathering.cfg", 1248, 40, "gathering-end"},
    };
    int players_seen = 0;
    for (const auto& v : views) {
        SCOPED_TRACE(v.label);
        // The same level without its objects, and with them.
        level_ptr bare, with;
        for (level_ptr* lvl : {&bare, &with}) {
            const placed_objects_scope objects(lvl == &with);
            lvl->reset(new level(v.file, level::from_file()));
            (*lvl)->finish_loading();
        }
        std::vector<placed> shown;
        const ksn::const_node_ptr doc = load_level_ksn(v.file);
        for (auto c = doc->begin_child("character"); c != doc->end_child("character"); ++c) {
            const std::string type = c->second->attr("type").str();
            const const_custom_object_type_ptr t = custom_object_type::get_if_exists(type);
            if (!t) continue;
            const frame& f = t->default_frame();
            shown.push_back(
                {type, rect(ksn::get_int(*c->second, "x", 0) - v.x,
                            ksn::get_int(*c->second, "y", 0) - v.y, f.width(), f.height())});
        }
        EXPECT_EQ(with->get_chars().size(), shown.size());

        make_current(*bare);
        const std::vector<std::uint32_t> without =
            draw(*bare, v.x, v.y, std::string(v.label) + "-bare");
        make_current(*with);
        // Drawn before any cycle picks the active ones from around the camera.
        with->set_active_chars(with->get_chars());
        const std::vector<std::uint32_t> frame = draw(*with, v.x, v.y, v.label);

        // Each object on screen is drawn over its area; nothing else changed.
        const rect screen(0, 0, width, height);
        for (const placed& p : shown) {
            const rect visible = intersection_rect(p.area, screen);
            if (visible.w() * visible.h() < p.area.w() * p.area.h()) continue;
            int changed = 0;
            for (int y = visible.y(); y < visible.y2(); ++y)
                for (int x = visible.x(); x < visible.x2(); ++x)
                    changed += frame[size_t(y) * width + x] != without[size_t(y) * width + x];
            EXPECT_GT(changed, visible.w() * visible.h() / 5) << p.type << " at " << p.area;
            players_seen += p.type == "velmorin_playable";
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bool inside = false;
                for (const placed& p : shown)
                    inside = inside || point_in_rect(point(x, y), p.area);
                if (!inside) {
                    ASSERT_EQ(frame[size_t(y) * width + x], without[size_t(y) * width + x])
                        << x << "," << y;
                }
            }
        }
    }
    // The one of the waiting room, both of the duel and the eight, some in two views.
    EXPECT_GE(players_seen, 11);
}

}  // namespace
