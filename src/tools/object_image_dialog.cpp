/*
 * Edits the animations of an object node by picking frames from its image. The image widget finds
 * the bordered boxes in the sheet, turns a mouse drag into rows of boxes and hands them to the
 * dialog, which writes them into the current animation's attributes. The dialog's edits change the
 * node in place, then rebuild the preview frame from it, and most end in init, which builds all
 * widgets anew from the current state. Picking frames skips init, so the image widget that
 * reported the pick stays in place.
 */
#include "tools/object_image_dialog.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "graphics/surface_cache.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/input.hpp"
#include "gui/text_entry_widget.hpp"

namespace {

// Compared with the first three bytes of a pixel in memory order; the fourth is ignored.
const std::uint8_t border_color[3] = {249, 48, 61};
// Where the preview of the current animation plays, in screen pixels.
const int preview_x = 600, preview_y = 460;

gui::label_ptr make_label(const std::string& text, int size = 14,
                          const SDL_Color& color = graphics::color_white()) {
    return std::make_shared<gui::label>(text, color, size);
}

gui::widget_ptr make_button(const std::string& text, const std::function<void()>& on_click) {
    return std::make_shared<gui::button>(make_label(text), on_click, gui::BUTTON_STYLE_NORMAL,
                                         gui::BUTTON_SIZE_NORMAL_RESOLUTION);
}

std::shared_ptr<gui::grid> make_grid(int columns, const std::vector<gui::widget_ptr>& cells,
                                     int hpad = 10) {
    const auto grid = std::make_shared<gui::grid>(columns);
    grid->set_hpad(hpad);
    for (const gui::widget_ptr& cell : cells)
        grid->add_col(cell);
    grid->finish_row();
    return grid;
}

// "frames_per_row" as the frame lays its cells out: all frames in one row unless it is between
// 1 and the frame count.
int cells_per_row(const frame& f) {
    // With 8 frames, 3 asked gives 3, while 0, 8 or 12 asked gives 8. The result is 0 only for a
    // frame count of 0, where cells_of_frame never divides by it.
    const int n = f.num_frames(), asked = f.num_frames_per_row();
    return asked > 0 && asked < n ? asked : n;
}

// A decimal attribute; text that is no number reads as 0, and numbers beyond an int are cut.
int decimal_attr(const ksn::node& node, const std::string& name) {
    // strtol stops at the limits of long by itself, so the cut to int holds whatever the size of
    // long.
    const long v = std::strtol(node[name].str().c_str(), nullptr, 10);
    return int(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}

}  // namespace

bool is_border_pixel(const graphics::surface& s, int x, int y) {
    // Positions off the surface count as no border, which lets find_frame_boxes probe x - 1, y - 1
    // and r + 1 without checks of its own.
    if (s.null() || x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
    // Takes four bytes a pixel; rows are stepped by pitch, which may exceed 4 * w.
    const std::uint8_t* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
    return p[0] == border_color[0] && p[1] == border_color[1] && p[2] == border_color[2];
}

// Each border pixel is looked at a bounded number of times: a box's sides lie below its start,
// where no other box starts, so the scan is linear in the image's size.
std::vector<rect> find_frame_boxes(const graphics::surface& s) {
    std::vector<rect> boxes;
    if (s.null()) return boxes;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            // A box starts at a border pixel with no border to its left or above, its top-left
            // corner.
            if (!is_border_pixel(s, x, y) || is_border_pixel(s, x - 1, y) ||
                is_border_pixel(s, x, y - 1)) {
                continue;
            }
            int r = x;
            // Follows the top side to its right end. Boxes need a gap between them: top sides that
            // touch are read as one long side.
            while (is_border_pixel(s, r + 1, y))
                ++r;
            if (r == x) continue;
            int k = 0;
            // Goes down while both sides go on, so k counts the bottom side's row too. A corner at
            // (10, 20) with r = 27 and sides down to row 37 gives k = 17 and the interior (11, 21,
            // 16, 16).
            while (is_border_pixel(s, x, y + 1 + k) && is_border_pixel(s, r, y + 1 + k))
                ++k;
            if (k == 0) continue;
            const rect interior(x + 1, y + 1, r - x - 1, k - 1);
            if (interior.w() > 0 && interior.h() > 0) boxes.push_back(interior);
            // Goes on after the top side, whose other pixels have border to their left and start
            // nothing.
            x = r;
        }
    }
    return boxes;
}

// Returns the picked boxes as equal rows, or nothing when a corner of the drag lies outside the
// boxes or the picked ones do not form a regular grid.
frame_rows pick_frame_boxes(const std::vector<rect>& boxes, const point& from, const point& to) {
    const rect drag = rect::from_coordinates(from.x, from.y, to.x, to.y);
    const auto containing = [&boxes](const point& p) {
        return std::find_if(boxes.begin(), boxes.end(),
                            [&p](const rect& box) { return point_in_rect(p, box); });
    };
    const auto first = containing(point(drag.x(), drag.y()));
    const auto last = containing(point(drag.x2(), drag.y2()));
    if (first == boxes.end() || last == boxes.end()) return frame_rows();

    std::vector<rect> rects;
    // Keeps the order of boxes, which find_frame_boxes fills top to bottom and left to right. The
    // row detection below relies on it.
    for (const rect& box : boxes) {
        if (box.x() >= first->x() && box.y() >= first->y() && box.x2() <= last->x2() &&
            box.y2() <= last->y2()) {
            rects.push_back(box);
        }
    }
    if (rects.empty()) return frame_rows();
    for (const rect& box : rects) {
        if (box.w() != rects.front().w() && box.h() != rects.front().h()) return frame_rows();
    }

    size_t row_length = rects.size();
    const int gap = rects.size() > 1 ? rects[1].x() - rects[0].x2() : 0;
    // The first box that breaks the gap or the vertical extent begins the second row. Six boxes in
    // two rows of three stop at i = 3; a single column stops at 1, and boxes all in one row leave
    // row_length at their count.
    for (size_t i = 1; i < rects.size(); ++i) {
        if (rects[i].x() - rects[i - 1].x2() != gap || rects[i].y() != rects[i - 1].y() ||
            rects[i].y2() != rects[i - 1].y2()) {
            row_length = i;
            break;
        }
    }
    if (rects.size() > row_length) {
        if (rects.size() % row_length != 0) return frame_rows();
        // An animation has one pad for both directions, so the space between rows must equal the
        // gap between columns. A single column has no such gap and takes its first vertical
        // distance instead.
        const int spacing = row_length > 1 ? gap : rects[1].y() - rects[0].y2();
        for (size_t j = row_length; j < rects.size(); ++j) {
            const rect& above = rects[j - row_length];
            if (rects[j].x() != above.x() || rects[j].y() - above.y2() != spacing) {
                return frame_rows();
            }
        }
    }

    frame_rows rows;
    for (size_t n = 0; n < rects.size(); n += row_length) {
        FATAL_CHECK_LE(n + row_length, rects.size());
        rows.emplace_back(rects.begin() + n, rects.begin() + n + row_length);
    }
    return rows;
}

object_image_widget::object_image_widget(const std::string& image, const select_callback& on_select)
    : on_select_(on_select) {
    const graphics::surface source = graphics::surface_cache::get(image);
    if (source.null()) {
        diagnostics::out() << "OBJECT EDITOR: COULD NOT LOAD IMAGE '" << image << "'\n";
        set_dim(0, 0);
        return;
    }
    surf_ = graphics::create_gl_surface(source->w, source->h);
    if (surf_.null()) {
        set_dim(0, 0);
        return;
    }
    // An exact copy, alpha included, of the surface every other user of the image shares.
    const Uint32 flags = source->flags & (SDL_SRCALPHA | SDL_RLEACCEL);
    const Uint8 alpha = source->format->alpha;
    // With source alpha off, the blit copies the alpha channel instead of blending with it. The
    // surface is shared, so its flags and alpha are saved before this and put back right after the
    // blit.
    SDL_SetAlpha(source.get(), 0, 255);
    SDL_BlitSurface(source.get(), nullptr, surf_.get(), nullptr);
    SDL_SetAlpha(source.get(), flags, alpha);

    boxes_ = find_frame_boxes(surf_);
    texture_ = graphics::texture(graphics::texture::key(1, surf_));
    // Shown at twice the image's size; drawing multiplies box coordinates by 2 and the mouse code
    // divides by 2 to match.
    set_dim(texture_.width() * 2, texture_.height() * 2);
}

object_image_widget::~object_image_widget() = default;

bool object_image_widget::on_widget(int px, int py) const {
    return px >= x() && px <= x() + width() && py >= y() && py <= y() + height();
}

// The polled mouse position is in window pixels, so it is converted to virtual ones and moved by
// the dispatch origin before the widget's own position is taken off. Event coordinates in
// handle_event need only the last step.
point object_image_widget::mouse_in_image(Uint8* buttons) const {
    int mx = 0, my = 0;
    const Uint8 held = input::get_mouse_state(&mx, &my);
    if (buttons) *buttons = held;
    gui::window_to_virtual(&mx, &my);
    return point((mx - gui::dispatch_origin_x() - x()) / 2,
                 (my - gui::dispatch_origin_y() - y()) / 2);
}

void object_image_widget::handle_draw() const {
    graphics::blit_texture(texture_, x(), y(), width(), height(), 0, 0, 0, 1, 1);
    const point m = mouse_in_image(nullptr);
    // One pulse takes about 1.26 seconds, and the hover alpha swings between 0 and 128.
    const double pulse = std::sin(SDL_GetTicks() / 200.0);
    const graphics::color hover(255, 255, 0, int(64 * pulse + 64));
    const graphics::color plain(255, 255, 255, 64);
    const auto fill = [this](const rect& box, const graphics::color& c) {
        graphics::draw_rect(rect(x() + 2 * box.x(), y() + 2 * box.y(), 2 * box.w(), 2 * box.h()),
                            c);
    };
    for (const rect& box : boxes_)
        fill(box, point_in_rect(m, box) ? hover : plain);
    // Drawn over the first pass, so a selected box carries both fills.
    for (const std::vector<rect>& row : selection_) {
        for (const rect& box : row)
            fill(box, hover);
    }
}

// Returns false on every path, so a press or drag used here is not claimed from other widgets.
bool object_image_widget::handle_event(const SDL_Event& event, bool claimed) {
    (void)claimed;
    const bool press = event.type == SDL_MOUSEBUTTONDOWN;
    if (press && on_widget(event.button.x, event.button.y)) {
        anchor_ = point((event.button.x - x()) / 2, (event.button.y - y()) / 2);
    }
    const bool drag = event.type == SDL_MOUSEMOTION && input::get_mouse_state(nullptr, nullptr);
    if (!press && !drag) return false;
    const int ex = press ? event.button.x : event.motion.x;
    const int ey = press ? event.button.y : event.motion.y;
    if (!on_widget(ex, ey)) return false;

    Uint8 buttons = 0;
    const point m = mouse_in_image(&buttons);
    // A plain click picks too: anchor and mouse then lie in the same box, giving one row of one.
    // If the button is already up when polled, nothing is picked.
    const frame_rows picked = buttons ? pick_frame_boxes(boxes_, anchor_, m) : frame_rows();
    // Nothing picked leaves the last pick as it was.
    if (!picked.empty() && picked != selection_) {
        selection_ = picked;
        // Hands over a copy, so the callback's argument does not change if selection_ does.
        if (on_select_) on_select_(frame_rows(selection_));
    }
    return false;
}

object_image_dialog::object_image_dialog(const ksn::node_ptr& obj, const std::string& image)
    : gui::dialog(0, 0, graphics::screen_width(), graphics::screen_height()),
      image_(image),
      obj_(obj),
      duration_(1),
      reverse_(false) {
    for (const ksn::node_ptr& anim : ksn::child_nodes(obj_, "animation"))
        animations_.emplace(anim->attr("id").str(), anim);
    const ksn::node_ptr first = obj_->get_child("animation");
    // The object must have at least one animation, since the rest of the dialog works on a current
    // one.
    FATAL_CHECK(first, "COULD NOT FIND ANIMATION");
    set_animation(first);
}

object_image_dialog::~object_image_dialog() = default;

void object_image_dialog::read_duration_and_reverse() {
    // A missing duration reads as 1, the same lower bound that change_duration keeps.
    duration_ = anim_->has_attr("duration") ? decimal_attr(*anim_, "duration") : 1;
    const std::string& reverse = anim_->attr("reverse").str();
    reverse_ = reverse == "yes" || reverse == "true";
}

void object_image_dialog::rebuild_frame() {
    // Cleared first, so an animation that cannot be read leaves no frame rather than the previous
    // one's. handle_draw and cells_of_frame both test for that.
    frame_.reset();
    try {
        frame_ = std::make_shared<const frame>(anim_);
    } catch (const frame::error&) {
        // The frame has said why; the animation has no preview until its frames are picked.
    } catch (const std::exception& e) {
        diagnostics::out() << "ANIMATION '" << anim_->attr("id").str()
                           << "' CANNOT BE READ: " << e.what() << "\n";
    }
}

// The order matters: the fields and the frame are read from anim_, and init shows them. The
// argument may live in a button's callback that init clears away, so it is not used after the
// first line.
void object_image_dialog::set_animation(const ksn::node_ptr& anim) {
    anim_ = anim;
    read_duration_and_reverse();
    rebuild_frame();
    init();
}

void object_image_dialog::append_animation_copy() {
    // Copies the object's first animation, whichever one is being edited. The copy is deep, so
    // later edits do not reach the original, and it keeps the original's id until renamed.
    anim_ = ksn::deep_copy(obj_->get_child("animation"));
    read_duration_and_reverse();
    anim_->set_attr("duration", ksn::value(std::to_string(duration_)));
    obj_->add_child(anim_);
    animations_.emplace(anim_->attr("id").str(), anim_);
    // The preview and the picked boxes show the copy, which is current now.
    rebuild_frame();
}

void object_image_dialog::new_animation() {
    append_animation_copy();
    init();
}

void object_image_dialog::toggle_reverse() {
    reverse_ = !reverse_;
    anim_->set_attr("reverse", ksn::value(reverse_ ? "yes" : "no"));
    rebuild_frame();
    init();
}

void object_image_dialog::change_duration(int delta) {
    // The wider type lets the sum pass INT_MAX before it is cut back. From 1, a delta of -1 gives
    // 0, which becomes 1 again.
    const long long d = static_cast<long long>(duration_) + delta;
    duration_ = d <= 0 ? 1 : int(std::min<long long>(d, INT_MAX));
    anim_->set_attr("duration", ksn::value(std::to_string(duration_)));
    rebuild_frame();
    init();
}

void object_image_dialog::delete_animation(const ksn::node_ptr& anim) {
    // Taken out of the object first, so that get_child below cannot return the animation being
    // deleted.
    obj_->erase_child(anim);
    for (auto i = animations_.begin(); i != animations_.end(); ++i) {
        if (i->second == anim) {
            animations_.erase(i);
            break;
        }
    }
    // Deleting the current animation makes the first remaining one current; deleting another
    // leaves the current one and only needs the list redrawn.
    if (anim == anim_) {
        const ksn::node_ptr first = obj_->get_child("animation");
        FATAL_CHECK(first, "COULD NOT FIND ANIMATION");
        set_animation(first);
    }
    init();
}

void object_image_dialog::change_name() {
    gui::dialog prompt(0, 0, graphics::screen_width(), graphics::screen_height());
    prompt.add_widget(make_label("Name"));
    const auto entry = std::make_shared<gui::text_entry_widget>();
    prompt.add_widget(entry);
    // Without this a closed window would not count as cancelled, and the text typed so far would
    // become the name.
    prompt.set_on_quit([&prompt] { prompt.cancel(); });
    prompt.show_modal();
    // Escape, like closing the window, keeps the old name.
    if (!prompt.cancelled() && !entry->text().empty()) {
        anim_->set_attr("id", ksn::value(entry->text()));
        // The id attribute already holds the new name here, so the old entry is found by its node.
        // It must be replaced because the list shows the map's keys.
        for (auto i = animations_.begin(); i != animations_.end(); ++i) {
            if (i->second == anim_) {
                animations_.erase(i);
                break;
            }
        }
        animations_.emplace(entry->text(), anim_);
    }
    init();
}

void object_image_dialog::set_rects(const frame_rows& rows) {
    if (rows.empty() || rows.front().empty() || !anim_) return;
    const std::vector<rect>& first_row = rows.front();
    const rect& first = first_row.front();
    // One distance is enough because pick_frame_boxes has checked that the others match. A single
    // column takes it from its first two rows, and a lone box leaves 0.
    int pad = 0;
    if (first_row.size() > 1) {
        pad = first_row[1].x() - first.x2();
    } else if (rows.size() > 1) {
        pad = rows[1].front().y() - first.y2();
    }
    anim_->set_attr("rect", ksn::value(first.to_string()));
    // Two rows of three boxes write 6 frames and 3 frames per row. The product is right only for
    // rows of equal length, as pick_frame_boxes returns them.
    anim_->set_attr("frames", ksn::value(std::to_string(rows.size() * first_row.size())));
    anim_->set_attr("frames_per_row", ksn::value(std::to_string(first_row.size())));
    anim_->set_attr("pad", ksn::value(std::to_string(pad)));
    rebuild_frame();
}

// The reverse of set_rects: works out each frame's cell from the first one. With the area (1, 1,
// 16, 16), a pad of 4 and 3 per row, frame 4 lies in column 1 of row 1, at (21, 21).
frame_rows object_image_dialog::cells_of_frame() const {
    frame_rows rows;
    if (!frame_) return rows;
    const rect& cell = frame_->area();
    const int per_row = cells_per_row(*frame_), pad = frame_->pad();
    for (int i = 0; i != frame_->num_frames(); ++i) {
        if (i % per_row == 0) rows.emplace_back();
        rows.back().push_back(rect(cell.x() + (i % per_row) * (cell.w() + pad),
                                   cell.y() + (i / per_row) * (cell.h() + pad), cell.w(),
                                   cell.h()));
    }
    return rows;
}

// Reads anim_, duration_, reverse_ and frame_, so callers update these first.
void object_image_dialog::init() {
    clear();
    const int screen_w = graphics::screen_width();

    add_widget(make_grid(2, {make_button("Ok", [this] { close(); }),
                             make_button("Cancel", [this] { cancel(); })}),
               screen_w - 140, 560);

    image_widget_ = std::make_shared<object_image_widget>(
        image_, [this](const frame_rows& rows) { set_rects(rows); });
    // Starts from the animation's present cells, so picking exactly those again changes nothing
    // and does not call set_rects.
    image_widget_->set_selection(cells_of_frame());
    add_widget(image_widget_, 0, 0);

    name_label_ = make_label(anim_->attr("id").str());
    add_widget(make_label(obj_->attr("id").str(), 16), screen_w - 220, 2);
    add_widget(make_grid(2, {name_label_, make_button("Change Name", [this] { change_name(); })}));
    add_widget(make_grid(4, {make_label("Duration:"), make_label(std::to_string(duration_)),
                             make_button("+", [this] { change_duration(1); }),
                             make_button("-", [this] { change_duration(-1); })}));
    add_widget(make_grid(3, {make_label("Reverse:"), make_label(reverse_ ? "yes" : "no"),
                             make_button("Toggle", [this] { toggle_reverse(); })}));

    std::vector<gui::widget_ptr> rows;
    for (const auto& entry : animations_) {
        // The callbacks capture this copy by value, which keeps the node alive after
        // delete_animation removes it from the object and the map.
        const ksn::node_ptr anim = entry.second;
        rows.push_back(make_label(
            entry.first, 14, anim == anim_ ? graphics::color_yellow() : graphics::color_white()));
        rows.push_back(make_button("Edit", [this, anim] { set_animation(anim); }));
        // The last animation gets no Delete button, which upholds the check in delete_animation
        // that one remains. The null widget fills the third column so that later rows stay
        // aligned.
        rows.push_back(animations_.size() > 1
                           ? make_button("Delete", [this, anim] { delete_animation(anim); })
                           : gui::widget_ptr());
    }
    add_widget(make_grid(3, rows, 0));
    add_widget(make_button("New animation", [this] { new_animation(); }));
}

void object_image_dialog::handle_draw() const {
    gui::dialog::handle_draw();
    if (!frame_) return;
    // One time unit a drawn frame, so the preview plays on.
    static unsigned counter = 0;
    // A length of 4 plays times 0, 1, 2, 3 and then 0 again; a length of 0 or less stays at time
    // 0, which avoids a modulo by zero.
    const int length = frame_->duration();
    frame_->draw(preview_x, preview_y, true, false,
                 length > 0 ? int(counter % unsigned(length)) : 0, 0);
    ++counter;
}
