// The level-changing side of the play loop: the return to the checkpoint, portals, the
// transitions that run over a level change, and the closing of a finished game.
#include <GL/glew.h>

#include <array>
#include <cmath>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "level/level_utilities.hpp"
#include "level/load_level.hpp"
#include "objects/collision_utils.hpp"
#include "objects/entity.hpp"
#include "objects/object_events.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/sound.hpp"
#include "runtime/stats.hpp"

namespace {

// A transition has this many frames, one frame time apart.
const int transition_steps = 20;

// The level a checkpoint was saved in, which the player record does not keep yet: the level the
// runner was started with or last changed to.
const std::string& checkpoint_level(const entity&, const std::string& level_cfg) {
    return level_cfg;
}

// Where the player arrives at a labelled object, in pixels: at its position, shifted by its
// teleport offsets (the horizontal one mirrored when it faces left).
point arrival_at(const level_entity& target) {
    // A target that is not an entity is used at its own position. With x 200 and an offset of 30,
    // the player arrives at 230 when the target faces right and at 170 when it faces left.
    const entity* e = dynamic_cast<const entity*>(&target);
    const int dx = e ? e->teleport_offset_x() : 0, dy = e ? e->teleport_offset_y() : 0;
    return point(target.x() + (target.face_right() ? dx : -dx), target.y() + dy);
}

void place_at(entity& player, const point& p) {
    player.set_centi_x(p.x * 100);
    player.set_centi_y(p.y * 100);
    player.calculate_solid_rect();
}

void start_level_music(const level& lvl) {
    if (!lvl.music().empty()) sound::play_music(lvl.music());
}

entity* human_player_of(const level& lvl) {
    const level_entity_ptr& p = lvl.player();
    if (!p || !p->is_human()) return nullptr;
    return dynamic_cast<entity*>(p.get());
}

void reset_camera() {
    last_draw_position() = screen_position();
}

}  // namespace

// A death is noted first and acted on later: with death_cycle_ set at 100, calls return false
// until cycle 130. Values of 0 or less mean that no death is pending, and only a level with a
// single player starts the count. When the checkpoint's level is loaded, *result is left
// untouched.
bool level_runner::return_to_checkpoint(bool* result) {
    entity* player = human_player();
    if (death_cycle_ <= 0 && level_->players().size() == 1 && player && player->hitpoints() <= 0) {
        death_cycle_ = cycle_;
    }
    if (death_cycle_ <= 0 || death_cycle_ + 29 >= cycle_) return false;

    death_cycle_ = -1;
    // A handler may change the list.
    const std::vector<level_entity_ptr> chars = level_->get_chars();
    for (const level_entity_ptr& c : chars)
        c->handle_event(OBJECT_EVENT_PLAYER_DEATH);
    if (player) {
        stats::record_event(level_->id(), std::make_shared<stats::die_record>(player->midpoint()));
    }
    last_move_level_.clear();

    const entity_ptr checkpoint = player ? player->saved_game() : entity_ptr();
    if (!checkpoint) {
        *result = false;
        return true;
    }
    // Both buffers must hold the scene before the fade, because fade_transition only darkens what
    // it finds and each swap brings up the other buffer.
    show_current_frame_twice();
    const std::string checkpoint_cfg = checkpoint_level(*checkpoint, level_cfg_);
    preload_level(checkpoint_cfg);
    run_transition(*level_, last_draw_position(), true, fade_transition);
    sound::stop_looped_sounds(nullptr);

    const level_ptr lvl(load_level(checkpoint_cfg));
    start_level_music(*lvl);
    set_scene_title(lvl->title(), 150);
    lvl->add_player(checkpoint);
    lvl->set_as_current_level();
    checkpoint->save_game();
    checkpoint->handle_event(OBJECT_EVENT_LOAD_CHECKPOINT);
    place_entity_in_level(*lvl, *checkpoint);
    // level_ refers to the program entry's pointer, so the entry sees the new level too. The raw
    // player pointer came from the old level and must not be used after this.
    level_ = lvl;
    reset_camera();
    // The cycle goes on with the portals of the new level.
    return false;
}

// A portal without a level name moves the player within this level and lets the cycle go on; one
// with a name loads that level and ends the cycle. A label that matches nothing leaves the
// portal's own dest in force.
bool level_runner::take_portal(bool* result) {
    const level::portal* active = level_->get_active_portal();
    if (!active) return false;
    // Copied, since the active portal belongs to the level that is replaced below and
    // dest_starting_pos is changed on the way.
    level::portal portal = *active;
    point dest = portal.dest;

    if (portal.level_dest.empty()) {
        if (!portal.dest_label.empty()) {
            if (const level_entity_ptr target = level_->get_entity_by_label(portal.dest_label)) {
                dest = arrival_at(*target);
                portal.dest_starting_pos = false;
            }
        }
        reset_camera();
        if (entity* player = human_player()) {
            place_at(*player, dest);
            if (!player->no_move_to_standing()) player->move_to_standing(*level_);
        }
        return false;
    }

    level_cfg_ = portal.level_dest;
    const bool compiled = preferences::load_compiled();
    if (compiled) {
        // With compiled levels the summary tells the music before the level is loaded, so the
        // track changes ahead of the transition; otherwise it starts only after the load.
        const level_summary summary = get_level_summary(level_cfg_);
        if (!summary.music.empty()) sound::play_music(summary.music);
    }
    show_current_frame_twice();
    // A name that is none of "flip", "fade" and "instant", an empty one included, gives the iris.
    if (portal.transition == "flip") {
        run_transition(*level_, last_draw_position(), true, flip_transition);
    } else if (portal.transition == "fade") {
        preload_level(level_cfg_);
        run_transition(*level_, last_draw_position(), true, fade_transition);
    } else if (portal.transition != "instant") {
        run_transition(*level_, last_draw_position(), true, iris_transition);
    }
    sound::stop_looped_sounds(nullptr);

    const level_ptr lvl(load_level(level_cfg_));
    if (!compiled) start_level_music(*lvl);
    if (!portal.dest_label.empty()) {
        if (const level_entity_ptr target = lvl->get_entity_by_label(portal.dest_label)) {
            dest = arrival_at(*target);
            portal.dest_starting_pos = false;
        }
    }
    lvl->set_as_current_level();
    set_scene_title(lvl->title(), 150);
    // dest_str wins over a label, a label that was found wins over the starting position, and the
    // portal's plain dest stays when none applies. The level's own player is read here, before the
    // arriving one is added.
    if (!portal.dest_str.empty()) {
        dest = lvl->get_dest_from_str(portal.dest_str);
    } else if (portal.dest_starting_pos) {
        if (const entity* own = human_player_of(*lvl)) dest = point(own->x(), own->y());
    }
    entity* player = human_player();
    if (player && !portal.saved_game) {
        place_at(*player, dest);
        lvl->add_player(level_entity_ptr(player));
        if (!player->no_move_to_standing()) player->move_to_standing(*lvl);
        player->handle_event("enter_level");
    }

    const bool same_players = level_->players().size() == lvl->players().size();
    level_ = lvl;
    if (!same_players) {
        done_ = true;
        throw multiplayer_exception();
    }
    reset_camera();
    if (portal.transition == "flip") {
        run_transition(*level_, last_draw_position(), false, flip_transition);
    }
    *result = !done_;
    return true;
}

// Deadlines count from the start and not from the last frame, so a slow frame is made up by
// shorter waits after it. With a frame time of 20 ms, frame 3 is held until 80 ms and the last
// until 420 ms.
void level_runner::run_transition(const level& lvl, screen_position& pos, bool rising,
                                  const transition_effect& effect) {
    play_clock& clock = get_play_clock();
    const Uint32 start = clock.ticks();
    const int frame_time = preferences::frame_time_millis();
    for (int i = 0; i <= transition_steps; ++i) {
        const double step = double(i) / transition_steps;
        effect(lvl, pos, float(rising ? step : 1 - step));
        clock.swap_buffers();
        // The unsigned difference read as signed stays right across the wrap of the ticks. It is
        // negative when the frame is late, and then there is no wait.
        const int delay = int(start + Uint32((i + 1) * frame_time) - clock.ticks());
        if (delay > 0) clock.delay(delay);
    }
}

void level_runner::flip_transition(const level& lvl, screen_position& pos, float fraction) {
    pos.flip_rotate = int(fraction * 1000);
    draw_level(lvl, pos);
}

// Draws no scene, so the black layers pile up on the buffers and the picture darkens even while
// the fraction falls, as in play_closing_sequence. Half way, alpha 64 takes about a quarter of the
// brightness left.
void level_runner::fade_transition(const level&, screen_position&, float fraction) {
    graphics::draw_rect(rect(0, 0, graphics::screen_width(), graphics::screen_height()),
                        graphics::color(0, 0, 0, int(fraction * 128)));
}

void level_runner::iris_transition(const level& lvl, screen_position& pos, float fraction) {
    const level_entity_ptr& player = lvl.player();
    // Without a human player nothing is drawn, but run_transition still swaps and waits for all
    // its frames.
    if (!player || !player->is_human()) return;
    const int w = graphics::screen_width(), h = graphics::screen_height();
    const graphics::color black(0, 0, 0, 255);
    if (fraction >= 0.99f) {
        graphics::draw_rect(rect(0, 0, w, h), black);
        return;
    }
    draw_level(lvl, pos);
    const point p = player->midpoint();
    const int cx = p.x - pos.x / 100, cy = p.y - pos.y / 100;
    // Squaring makes the hole close fast at first and slowly at the end: r is 500 at fraction 0
    // and already 125 at 0.5.
    const int r = int((1 - fraction) * (1 - fraction) * 500);
    if (cy - r > 0) graphics::draw_rect(rect(0, 0, w, cy - r), black);
    // This equals h - (cy + r), the space under the hole: with h 600, cy 300 and r 100 it is 200,
    // drawn from y 400. A bar of 0 or less is skipped, as the hole then reaches the edge or passes
    // it.
    const int bottom = h - 2 * r - (cy - r);
    if (bottom > 0) graphics::draw_rect(rect(0, h - bottom, w, bottom), black);
    if (cx - r > 0) graphics::draw_rect(rect(0, 0, cx - r, h), black);
    const int right = w - 2 * r - (cx - r);
    if (right > 0) graphics::draw_rect(rect(w - right, 0, right, h), black);

    // The ring from r to 3r that rounds off the square's corners.
    static const std::array<std::array<float, 2>, 32> directions = [] {
        std::array<std::array<float, 2>, 32> d;
        for (size_t i = 0; i < d.size(); ++i) {
            const double angle = 0.2 * double(i);
            d[i] = {float(std::cos(angle)), float(std::sin(angle))};
        }
        return d;
    }();
    std::array<GLfloat, 32 * 4> ring;
    // Inner and outer points alternate, as the triangle strip needs: 32 directions give 64
    // vertices of two floats. The square's corners lie about 1.41r from the centre, well inside
    // the outer edge at 3r.
    for (size_t i = 0; i < directions.size(); ++i) {
        ring[4 * i] = GLfloat(cx) + directions[i][0] * GLfloat(r);
        ring[4 * i + 1] = GLfloat(cy) + directions[i][1] * GLfloat(r);
        ring[4 * i + 2] = GLfloat(cx) + directions[i][0] * GLfloat(3 * r);
        ring[4 * i + 3] = GLfloat(cy) + directions[i][1] * GLfloat(3 * r);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4ub(0, 0, 0, 255);
    glVertexPointer(2, GL_FLOAT, 0, ring.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(ring.size() / 2));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    // The colour stays set in OpenGL, and black would darken the textures drawn later.
    glColor4ub(255, 255, 255, 255);
}

void level_runner::play_closing_sequence() {
    run_transition(*level_, last_draw_position(), false, fade_transition);
    play_clock& clock = get_play_clock();
    const std::string text = "to be continued...";
    try {
        const graphics::texture t = font::render_text(text, graphics::color_white(), 48);
        const int sw = graphics::screen_width(), sh = graphics::screen_height();
        const int x = sw / 2 - t.width() / 2, y = sh / 2 - t.height() / 2;
        const int n = int(text.size());
        for (int i = 0; i <= n; ++i) {
            const float f = float(i) / float(n);
            graphics::draw_rect(rect(0, 0, sw, sh), graphics::color(0, 0, 0, 255));
            // The width drawn and the right edge in the texture are scaled by the same f, so the
            // letters are uncovered and not squeezed.
            graphics::blit_texture(t, x, y, int(float(t.width()) * f), t.height(), 0, 0, 0, f, 1);
            clock.swap_buffers();
            clock.delay(40);
        }
    } catch (const font::error&) {
        diagnostics::out() << "ERROR: COULD NOT RENDER THE CLOSING TEXT\n";
    }
    for (bool waiting = true; waiting;) {
        SDL_Event event;
        // The queue is drained even after a key was found, so a window close behind it still
        // counts. A key pressed while the text was being written also ends the wait.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) waiting = false;
            // Closing the window ends the game rather than starting it again.
            if (event.type == SDL_QUIT) {
                record_quit();
                quit_ = true;
                waiting = false;
            }
        }
        joystick::update();
        for (int b = 0; b <= 5; ++b) {
            if (joystick::button(b)) waiting = false;
        }
    }
    done_ = true;
}
