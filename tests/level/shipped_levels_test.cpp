// The shipped levels and backgrounds: every level file constructs through the shipped tile rules
// and answers what it says (its tiles, solid ground, water, portals and exits, a clear start),
// and every level is drawn with its background at a few camera positions, once with a dialog of
// the shipped skin over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "gui/button.hpp"
#include "gui/checkbox.hpp"
#include "gui/dialog.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/graphical_font_label.hpp"
#include "gui/gui_algorithm.hpp"
#include "gui/gui_hooks.hpp"
#include "gui/gui_section.hpp"
#include "gui/scrollbar_widget.hpp"
#include "gui/slider.hpp"
#include "gui/text_entry_widget.hpp"
#include "level/background.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_round_trip_support.hpp"
#include "level/load_level.hpp"
#include "shipped_content_support.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"

namespace {

class ShippedLevels : public in_test_folder {
protected:
    void SetUp() override {
        const std::string root = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        manager_.reset(new graphics::texture::manager);
        use_shipped_content(root);
    }
    void TearDown() override {
        forget_shipped_content();
        manager_.reset();
        in_test_folder::TearDown();
    }

    static level_ptr load(const std::string& name) {
        return level_ptr(new level(name, level::from_file()));
    }

private:
    std::unique_ptr<graphics::texture::manager> manager_;
};

bool solid_somewhere_in(const level& lvl, const rect& r) {
    for (int y = r.y(); y < r.y2(); y += 4) {
        for (int x = r.x(); x < r.x2(); x += 4) {
            if (lvl.solid(x, y) || lvl.standable(x, y)) return true;
        }
    }
    return false;
}

struct shipped_level {
    const char* file;
    rect dimensions;
    const char* background;
    const char *previous, *next;
    int segment_width;
    bool dark;
    // Open air where the player starts, with ground right under it.
    rect start;
    // Rock overhead: the top of the screen above the start is not open.
    bool roofed = false;
};

const shipped_level shipped[] = {
    {"titlescreen.cfg", rect(0, 0, 800, 600), "sky", "", "meadow.cfg", 0, false,
     rect(288, 320, 160, 128)},
    {"meadow.cfg", rect(0, 0, 1600, 640), "sky", "", "cave.cfg", 0, false, rect(32, 352, 256, 128)},
    {"cave.cfg", rect(0, 0, 2048, 640), "cave", "meadow.cfg", "", 512, true,
     rect(32, 352, 256, 128)},
    // The networked game's: the start is slot 0's.
    {"waiting-room.cfg", rect(0, 0, 800, 600), "sky", "", "", 0, false, rect(96, 408, 80, 72),
     true},
    {"duel.cfg", rect(0, 0, 1280, 640), "sky", "", "", 0, false, rect(64, 312, 80, 72)},
    {"gathering.cfg", rect(0, 0, 2048, 640), "sky", "", "", 0, false, rect(64, 408, 80, 72)},
};

TEST_F(ShippedLevels, EachLevelIsItsFileThroughTheShippedRules) {
    for (const shipped_level& s : shipped) {
        SCOPED_TRACE(s.file);
        const level_ptr lvl = load(s.file);
        EXPECT_EQ(lvl->id(), s.file);
        EXPECT_EQ(lvl->boundaries(), s.dimensions);
        EXPECT_EQ(lvl->previous_level(), s.previous);
        EXPECT_EQ(lvl->next_level(), s.next);
        EXPECT_EQ(lvl->segment_width(), s.segment_width);
        EXPECT_EQ(lvl->dark(), s.dark);
        ASSERT_TRUE(lvl->get_background());
        EXPECT_EQ(lvl->get_background()->id(), s.background);

        // Every painted cell of every map has its tile: the rules cover all ground shapes.
        std::map<int, std::set<std::pair<int, int>>> placed;
        for (const level_tile& t : lvl->tiles()) {
            ASSERT_TRUE(t.object) << t.x << "," << t.y;
            placed[t.base_zorder].insert({t.x, t.y});
        }
        int painted = 0;
        for (const auto& m : lvl->tile_maps()) {
            for (int row = 0; row < 20; ++row) {
                for (int col = 0; col < 64; ++col) {
                    const std::string id = m.second.get_tile_id(row, col);
                    if (id.empty()) continue;
                    ++painted;
                    EXPECT_TRUE(placed[m.first].count({col * 32, row * 32}))
                        << id << " at column " << col << ", row " << row << " has no tile";
                    // Ground is solid through the middle of every cell (slopes included); the
                    // wall behind never is.
                    if (id == "grs") {
                        EXPECT_TRUE(lvl->solid(col * 32 + 16, row * 32 + 31))
                            << "ground at column " << col << ", row " << row;
                    }
                    if (id == "wal" && m.second.get_tile_id(row, col) == "wal" &&
                        lvl->tile_maps().at(0).get_tile_id(row, col).empty()) {
                        EXPECT_FALSE(lvl->solid(col * 32 + 16, row * 32 + 16))
                            << "wall at column " << col << ", row " << row;
                    }
                }
            }
        }
        EXPECT_GT(painted, 100);
        // Flowers grow in front of the ground.
        EXPECT_TRUE(lvl->layers().count(10));

        EXPECT_FALSE(solid_somewhere_in(*lvl, s.start)) << "the start is not clear";
        EXPECT_TRUE(lvl->solid(s.start.x() + s.start.w() / 2, s.start.y2() + 8))
            << "no ground under the start";
        // Nothing solid at the top of the screen above the start either, in the open levels.
        if (!s.dark && !s.roofed) {
            EXPECT_FALSE(solid_somewhere_in(*lvl, rect(s.start.x(), 0, s.start.w(), 64)));
        }
    }
}

TEST_F(ShippedLevels, EachLevelWritesTheSameTextAfterConstructingWhatItWrote) {
    for (const shipped_level& s : shipped) {
        SCOPED_TRACE(s.file);
        const std::string text = expect_round_trip(s.file);
        EXPECT_NE(text.find("[tile_map]"), std::string::npos);
    }
}

// Each construction starts the shared HUD again with a new scratch object, which "gui" reads.
TEST_F(ShippedLevels, EachLevelTakesTheDefaultHudAndItsKeyGuiReadsTheHudObject) {
    const gui_algorithm_ptr hud = gui_algorithm::get("default");
    const game_logic::formula_callable_ptr no_level(new game_logic::map_formula_callable);
    game_logic::formula_callable_ptr previous;
    for (const shipped_level& s : shipped) {
        SCOPED_TRACE(s.file);
        hud->process(*no_level);
        const level_ptr lvl = load(s.file);
        EXPECT_EQ(lvl->gui_algorithm_name(), "default");
        EXPECT_EQ(lvl->gui(), hud);
        EXPECT_EQ(hud->cycle(), 0);
        const variant object = lvl->query_value("gui");
        ASSERT_TRUE(object.is_callable());
        EXPECT_EQ(object.as_callable(), hud->get_value("object").as_callable());
        EXPECT_NE(object.as_callable(), previous.get());
        previous = const_cast<game_logic::formula_callable*>(object.as_callable());
    }
}

TEST_F(ShippedLevels, TheMeadowHasItsLayersWaterWallDoorAndBridge) {
    const level_ptr lvl = load("meadow.cfg");
    EXPECT_EQ(lvl->title(), "The Meadow");
    ASSERT_EQ(lvl->tile_maps().count(-5), 1u);
    EXPECT_EQ(lvl->tile_maps().at(-5).x_speed(), 50);
    EXPECT_EQ(lvl->tile_maps().at(0).x_speed(), 100);

    // The pond: under water below its surface, not above it, and on ground at its bottom.
    ASSERT_TRUE(lvl->get_water());
    EXPECT_TRUE(lvl->is_underwater(rect(800, 540, 16, 16)));
    EXPECT_FALSE(lvl->is_underwater(rect(800, 470, 16, 16)));
    EXPECT_TRUE(lvl->solid(800, 18 * 32 + 8));
    EXPECT_FALSE(lvl->solid(800, 17 * 32 + 8));

    // The left edge is a wall all the way up; the right edge leads on.
    for (int y : {0, 300, 630})
        EXPECT_TRUE(lvl->solid(-10, y)) << y;
    EXPECT_EQ(lvl->right_portal().dest_str, "left");
    EXPECT_TRUE(lvl->right_portal().automatic);
    EXPECT_TRUE(lvl->left_portal().level_dest.empty());

    // The door on the island leads into the cave, taken on request.
    ASSERT_EQ(lvl->portals().size(), 1u);
    const level::portal& door = lvl->portals()[0];
    EXPECT_EQ(door.level_dest, "cave.cfg");
    EXPECT_EQ(door.area, rect(1216, 160, 64, 64));
    EXPECT_EQ(door.dest, point(1700, 416));
    EXPECT_FALSE(door.automatic);
    EXPECT_EQ(door.transition, "fade");
    // The door stands on the island.
    EXPECT_TRUE(lvl->solid(1248, 7 * 32 + 8));
    EXPECT_FALSE(solid_somewhere_in(*lvl, door.area));

    // The bridge over the pond carries from above and lets through from below.
    EXPECT_TRUE(lvl->standable(24 * 32 + 16, 12 * 32));
    EXPECT_FALSE(lvl->solid(24 * 32 + 16, 12 * 32));
    EXPECT_FALSE(lvl->standable(24 * 32 + 16, 12 * 32 + 24));
}

TEST_F(ShippedLevels, TheCaveIsDarkAndClosedBesideItsWayBack) {
    const level_ptr lvl = load("cave.cfg");
    EXPECT_EQ(lvl->dark_color().to_string(), "12,10,32,140");
    EXPECT_EQ(lvl->left_portal().dest_str, "right");
    // A ceiling over the whole cave, and rock at the far end.
    for (int x = 16; x < 2048; x += 64)
        EXPECT_TRUE(lvl->solid(x, 40)) << x;
    for (int y = 0; y < 640; y += 32)
        EXPECT_TRUE(lvl->solid(2040, y)) << y;
    // The widths of the segments the level is cut into divide it.
    EXPECT_EQ(lvl->boundaries().w() % lvl->segment_width(), 0);
}

// The levels of a networked game: the entry plays a level of more than one player over the
// network and the waiting room meanwhile, whose one player must be slot 0. A portal or an exit
// into a level of another player count would end the game, so they have none.
TEST_F(ShippedLevels, NetworkedLevelsHoldTheirPlayersApartAndNameTheirMusic) {
    // The levels are linked from the repository, where the music is.
    const std::filesystem::path root =
        std::filesystem::canonical("data/level").parent_path().parent_path();
    const struct {
        const char* file;
        size_t players;
        const char* music;
    } networked[] = {
        {"waiting-room.cfg", 1, "waiting-room.wav"},
        {"duel.cfg", 2, "multiplayer.wav"},
        {"gathering.cfg", 8, "multiplayer.wav"},
    };
    // The hero's frame on screen.
    const int hero_w = 80, hero_h = 72;
    for (const auto& n : networked) {
        SCOPED_TRACE(n.file);
        const file_characters_scope characters;
        const level_ptr lvl = construct_with_characters(n.file);
        ASSERT_EQ(lvl->players().size(), n.players);
        EXPECT_EQ(lvl->player(), lvl->players()[0]);
        for (size_t slot = 0; slot < n.players; ++slot) {
            EXPECT_TRUE(lvl->players()[slot]->is_human()) << slot;
            EXPECT_EQ(lvl->players()[slot]->get_player_info()->player_slot(), int(slot));
        }
        EXPECT_EQ(lvl->music(), n.music);
        EXPECT_TRUE(lvl->portals().empty());
        EXPECT_TRUE(lvl->left_portal().level_dest.empty());
        EXPECT_TRUE(lvl->right_portal().level_dest.empty());

        // Each start is clear with ground under it, and well away from every other.
        std::vector<rect> starts;
        const ksn::const_node_ptr doc = load_level_ksn(n.file);
        for (auto c = doc->begin_child("character"); c != doc->end_child("character"); ++c) {
            if (c->second->attr("is_human").str() != "yes") continue;
            EXPECT_EQ(c->second->attr("type").str(), "velmorin_playable");
            const rect r(ksn::get_int(*c->second, "x", -1), ksn::get_int(*c->second, "y", -1),
                         hero_w, hero_h);
            EXPECT_FALSE(solid_somewhere_in(*lvl, r)) << r.to_string();
            EXPECT_TRUE(lvl->solid(r.x() + hero_w / 2, r.y2() + 8)) << r.to_string();
            EXPECT_EQ(intersection_rect(r, lvl->boundaries()), r) << r.to_string();
            for (const rect& other : starts) {
                EXPECT_GE(std::abs(r.x() - other.x()) + std::abs(r.y() - other.y()), 128)
                    << r.to_string() << " beside " << other.to_string();
            }
            starts.push_back(r);
        }
        EXPECT_EQ(starts.size(), n.players);
    }

    // Every level that names music names a track that is there.
    for (const auto& f : std::filesystem::directory_iterator("data/level")) {
        SCOPED_TRACE(f.path().filename().string());
        const std::string music = ksn::parse_ksn_from_file(f.path().string())->attr("music").str();
        if (!music.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(root / "music" / music)) << music;
        }
    }
}

typedef shipped_frames ShippedLevelsDrawn;

TEST_F(ShippedLevelsDrawn, EveryLevelWithItsBackgroundAtSeveralViews) {
    std::map<std::string, level_ptr> levels;
    for (const shipped_view& v : shipped_views()) {
        SCOPED_TRACE(v.label);
        level_ptr& lvl = levels[v.level];
        if (!lvl) lvl.reset(new level(v.level, level::from_file()));
        const std::vector<std::uint32_t> frame = draw(*lvl, v.x, v.y, v.label);

        int keyed = 0, sky = 0, grass = 0, earth = 0, lit = 0, stone = 0;
        std::set<std::uint32_t> colours;
        for (const std::uint32_t p : frame) {
            const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
            colours.insert(p);
            lit += r + g + b > 90;
            if ((r == 111 && g == 109 && b == 81) || (r == 249 && g == 48 && b == 61)) ++keyed;
            if (b > r + 40 && b > g) ++sky;
            if (g > r + 20 && g > b) ++grass;
            if (r > g && g > b && r > 60) ++earth;
            if (b >= r && b >= g && b <= r + 40 && r > 40) ++stone;
        }
        EXPECT_EQ(keyed, 0) << "colour-key pixels";
        const bool dark = lvl->dark();
        bool roofed = false;
        for (const shipped_level& s : shipped)
            roofed = roofed || (s.roofed && v.level == std::string(s.file));
        // A picture, not a few flat fills (darkness and a wall behind leave fewer colours).
        EXPECT_GT(colours.size(), dark || roofed ? 80u : 500u);
        // Inside a hall the wall behind fills the view where the sky would.
        if (roofed) {
            EXPECT_GT(stone, width * height / 4) << "no wall behind";
            EXPECT_GT(sky, width * height / 50) << "no window";
            EXPECT_GT(earth, width * height / 20) << "no ground";
        } else if (!dark) {
            EXPECT_GT(sky, width * height / 10) << "too little sky";
            EXPECT_GT(grass, 1000) << "no grass";
            EXPECT_GT(earth, width * height / 20) << "no ground";
        } else {
            // Darkened, yet the terrain still reads.
            EXPECT_GT(lit, width * height / 10) << "the cave is too dark to read";
            EXPECT_LT(lit, width * height * 9 / 10) << "the cave is not dark";
        }
    }
}

TEST_F(ShippedLevelsDrawn, ADialogOfTheShippedSkinOverTheMeadow) {
    gui_section::init(ksn::parse_ksn_from_file(root_ + "/data/gui.cfg"));
    framed_gui_element::init(ksn::parse_ksn_from_file(root_ + "/data/gui.cfg"));
    const level_ptr meadow(new level("meadow.cfg", level::from_file()));
    const std::vector<std::uint32_t> alone = draw(*meadow, 480, 160, "behind");

    const rect area(152, 104, 336, 336);
    gui::dialog d(area.x(), area.y(), area.w(), area.h());
    auto text = [](const std::string& s, const char* font = "default") {
        return std::make_shared<gui::graphical_font_label>(s, font, 2);
    };
    d.add_widget(text("Options"), 28, 24);
    d.add_widget(std::make_shared<gui::checkbox>("Music", true, nullptr), 28, 64);
    d.add_widget(std::make_shared<gui::checkbox>("Sound", false, nullptr), 28, 112);
    d.add_widget(text("Volume", "door_label"), 28, 166);
    d.add_widget(std::make_shared<gui::slider>(120, nullptr, 0.6f), 120, 162);
    auto name = std::make_shared<gui::text_entry_widget>();
    name->set_text("Wren");
    name->set_dim(200, 28);
    d.add_widget(name, 28, 206);
    auto bar = std::make_shared<gui::scrollbar_widget>(nullptr);
    bar->set_range(200, 80);
    bar->set_position(40);
    d.add_widget(bar, 292, 24);
    bar->set_dim(16, 220);
    d.add_widget(std::make_shared<gui::button>(text("Back"), nullptr), 28, 268);
    auto play = std::make_shared<gui::button>(text("Play"), nullptr, gui::BUTTON_STYLE_DEFAULT);
    d.add_widget(play, 196, 268);
    // The pointer rests on "Play", which shows its focus frame.
    SDL_Event over{};
    over.type = SDL_MOUSEMOTION;
    over.motion.x = Uint16(play->x() + 8);
    over.motion.y = Uint16(play->y() + 8);
    play->process_event(over, false);

    std::vector<std::uint32_t> frame;
    {
        // The meadow at the pond behind.
        const scene_behind_dialogs behind(*meadow, 480, 160);
        start_frame();
        d.draw();
        frame = finish_frame("dialog");
    }

    // Around the dialog the level is as it was; inside, it shows darkened behind the widgets;
    // the frame is the window piece of the skin at twice its size.
    const graphics::surface windows = read_image("images/gui/windows.png");
    ASSERT_FALSE(windows.null());
    const std::vector<std::uint32_t> piece = gl_words(windows);
    int keyed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = frame[size_t(y) * width + x],
                                was = alone[size_t(y) * width + x];
            if ((p & 0xffffff) == 0x3d30f9 || (p & 0xffffff) == 0x516d6f) ++keyed;
            if (!point_in_rect(point(x, y), area)) {
                ASSERT_EQ(p, was) << x << "," << y;
                continue;
            }
            const int fx = (x - area.x()) / 2, fy = (y - area.y()) / 2;
            if (fx < 8 && fy < 8 && (piece[size_t(fy) * windows->w + fx] >> 24) == 0xff) {
                EXPECT_EQ(p, piece[size_t(fy) * windows->w + fx]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(keyed, 0) << "colour-key pixels";
    auto light = [](std::uint32_t p) { return (p & 0xff) + (p >> 8 & 0xff) + (p >> 16 & 0xff); };
    const size_t middle = size_t(area.y() + 140) * width + area.x() + 250;
    EXPECT_LT(light(frame[middle]) * 4, light(alone[middle]));
}

}  // namespace
