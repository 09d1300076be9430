/*
 * Builds an animation from an element's attributes and answers, for a time in cycles, which
 * picture shows, where it lies in the texture, which pixels are transparent and which events, hits
 * and pivots apply. The constructor reads the sizes first, then fills frames_ with each picture's
 * trimmed box and alpha_ with the transparency bits, from the frame_info text or by scanning the
 * texture. Drawing and pixel tests turn the time into a picture number through frame_number and
 * index those tables with it. Frames that name palettes also join a registry under a lock, through
 * which set_color_palette swaps their textures.
 */
#include "graphics/frame.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"
#include "graphics/graphics_hooks.hpp"
#include "graphics/surface_palette.hpp"

namespace {

// Every live frame with palettes, and the palette mask (bit n allows palette id n) that frames
// built later apply at once. Frames are built and destroyed on level loader threads too; the
// lock is taken by whoever reads or changes either, also while a frame applies the mask.
struct palette_registry {
    threading::mutex mutex;
    std::set<frame*> frames;
    unsigned int mask = 0;
};

palette_registry& registry() {
    // Left alive at exit: frames held by other statics (the object type cache) leave it after it
    // would be destroyed.
    static palette_registry* r = new palette_registry;
    return *r;
}

bool flag_attr(const ksn::node& node, const char* key) {
    const std::string& text = node[key].str();
    return text == "yes" || text == "true";
}

std::string str_attr(const ksn::node& node, const char* key) {
    return node[key].str();
}

// From the rectangle text of key when it is not empty, else from the four integer keys.
rect rect_attr(const ksn::node& node, const char* key, const char* x, const char* y, const char* w,
               const char* h) {
    // str_attr returns by value; binding the result to a const reference keeps that string alive
    // until the function returns.
    const std::string& text = str_attr(node, key);
    if (!text.empty()) return rect(text);
    // A null h means that the box has no height key, as for platforms, and its height is then 1.
    return rect(ksn::get_int(node, x, 0), ksn::get_int(node, y, 0), ksn::get_int(node, w, 0),
                h ? ksn::get_int(node, h, 0) : 1);
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A whole decimal integer with an optional sign, nothing before or after it, within the int range.
bool whole_int(const std::string& text, int* value) {
    const char* const end = text.data() + text.size();
    const char* begin = text.data();
    // std::from_chars refuses a leading '+' but takes a '-', so the plus is skipped by hand and
    // "+-5" has to be refused here, as is a lone "+".
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin == end || *begin == '-') return false;
    }
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    // The end test refuses trailing text such as "12a"; the error code covers empty text and
    // values that do not fit an int.
    return r.ec == std::errc() && r.ptr == end;
}

// Gives -1 when no object_event_id hook is set, so the hooks must be in place before frames are
// built for their events to get ids.
int event_id(const std::string& name) {
    const graphics_hooks& hooks = get_graphics_hooks();
    return hooks.object_event_id ? hooks.object_event_id(name) : -1;
}

}  // namespace

frame::frame(ksn::const_node_ptr node_ptr) : current_palette_(-1) {
    FATAL_CHECK(node_ptr, "frame built from a null element");
    const ksn::node& node = *node_ptr;

    id_ = str_attr(node, "id");
    image_ = str_attr(node, "image");
    variant_id_ = variant(id_);
    enter_event_id_ = event_id("enter_" + id_ + "_anim");
    end_event_id_ = event_id("end_" + id_ + "_anim");
    leave_event_id_ = event_id("leave_" + id_ + "_anim");
    process_event_id_ = event_id("process_" + id_);

    // Loaded before the boxes are worked out, since both ways of filling frames_ check them
    // against the texture's size and read its alpha map.
    texture_ = graphics::texture::get(image_, str_attr(node, "image_formula"));
    const graphics_hooks& hooks = get_graphics_hooks();
    if (hooks.create_solid) {
        try {
            solid_ = hooks.create_solid(node_ptr);
        } catch (const std::runtime_error& e) {
            // Reported again through reject, so that the message names the animation and its
            // image.
            reject(e.what());
        }
    }

    collide_rect_ = rect_attr(node, "collide", "collide_x", "collide_y", "collide_w", "collide_h");
    hit_rect_ = rect_attr(node, "hit", "hit_x", "hit_y", "hit_w", "hit_h");
    img_rect_ = rect_attr(node, "rect", "x", "y", "w", "h");
    platform_rect_ = rect_attr(node, "platform", "platform_x", "platform_y", "platform_w", nullptr);

    feet_x_ = ksn::get_int(node, "feet_x", 0);
    feet_y_ = ksn::get_int(node, "feet_y", 0);
    // INT_MIN as the default keeps an absent key apart from a written 0, for this and the next
    // three values.
    accel_x_ = ksn::get_int(node, "accel_x", INT_MIN);
    accel_y_ = ksn::get_int(node, "accel_y", INT_MIN);
    velocity_x_ = ksn::get_int(node, "velocity_x", INT_MIN);
    velocity_y_ = ksn::get_int(node, "velocity_y", INT_MIN);
    nframes_ = ksn::get_int(node, "frames", 1);
    // Any value below 1 puts all pictures in a single row; see build_frame_rects.
    nframes_per_row_ = ksn::get_int(node, "frames_per_row", -1);
    // Without a duration the value stays below 1 and frame_number holds one picture: the first, or
    // the last when playing backwards.
    frame_time_ = ksn::get_int(node, "duration", -1);
    reverse_frame_ = flag_attr(node, "reverse");
    play_backwards_ = flag_attr(node, "play_backwards");
    scale_ = ksn::get_int(node, "scale", 2);
    pad_ = ksn::get_int(node, "pad", 0);
    rotate_ = ksn::get_int(node, "rotate", 0);
    blur_ = ksn::get_int(node, "blur", 0);
    rotate_on_slope_ = flag_attr(node, "rotate_on_slope");
    damage_ = ksn::get_int(node, "damage", 0);
    sounds_ = util::split(str_attr(node, "sound"));

    // Picture indexes and the transparency bits are sized by these.
    if (nframes_ < 1 || nframes_ > max_frames) {
        reject("HAS " + std::to_string(nframes_) + " FRAMES; FROM 1 TO " +
               std::to_string(max_frames) + " ARE ALLOWED");
    }
    if (img_rect_.w() > max_box_size || img_rect_.h() > max_box_size) {
        reject("HAS A PICTURE OF " + std::to_string(img_rect_.w()) + "x" +
               std::to_string(img_rect_.h()) + " PIXELS; AT MOST " + std::to_string(max_box_size) +
               " EACH WAY ARE ALLOWED");
    }

    for (const std::string& piece : util::split(str_attr(node, "hit_frames"))) {
        int value = 0;
        if (!whole_int(piece, &value)) {
            reject("HAS THE HIT FRAME '" + piece + "', WHICH IS NOT A WHOLE DECIMAL INTEGER");
        }
        hit_frames_.push_back(value);
    }

    const std::string& events = str_attr(node, "events");
    if (!events.empty()) {
        // The map sorts the events by time and lets a later piece replace an earlier one at the
        // same time. "3:7:step" followed by "7:land" leaves step at 3 and land at 7.
        std::map<int, std::string> schedule;
        for (const std::string& piece : util::split(events)) {
            const std::vector<std::string> parts = util::split(piece, ':');
            // A piece without a colon has no time to go with its name and is skipped.
            if (parts.size() < 2) continue;
            // Every part but the last is a time for the name in the last part. strtol gives 0 for
            // a part that does not start with a number.
            for (size_t n = 0; n + 1 < parts.size(); ++n) {
                schedule[static_cast<int>(std::strtol(parts[n].c_str(), nullptr, 10))] =
                    parts.back();
            }
        }
        for (const auto& e : schedule) {
            event_frames_.push_back(e.first);
            event_names_.push_back(e.second);
        }
    }

    static const std::string area_suffix = "_area", solid_prefix = "solid:";
    // Any attribute ending in "_area" with something before it becomes a collision area named by
    // that first part; the two keys excluded below do not. The loop needs img_rect_ and scale_,
    // which are set above.
    for (auto it = node.begin_attr(); it != node.end_attr(); ++it) {
        const std::string& key = it->first;
        if (key.size() <= area_suffix.size() || !ends_with(key, area_suffix) ||
            key == "solid_area" || key == "platform_area") {
            continue;
        }
        collision_area a;
        a.name = key.substr(0, key.size() - area_suffix.size());
        std::string value = it->second.str();
        // The size test leaves a bare "solid:" with nothing after it as an ordinary value. The
        // prefix is removed before the value is compared with "none" and "all", so "solid:all"
        // works too.
        a.solid = value.size() > solid_prefix.size() && value.compare(0, 6, solid_prefix) == 0;
        if (a.solid) value.erase(0, solid_prefix.size());
        if (value == "none") continue;
        if (value == "all") {
            a.area = rect(0, 0, img_rect_.w() * scale_, img_rect_.h() * scale_);
        } else {
            // The text is in picture pixels and the stored area in scaled ones: at scale 2, an x
            // of 4 and a width of 10 become 8 and 20.
            const rect r(value);
            a.area = rect(r.x() * scale_, r.y() * scale_, r.w() * scale_, r.h() * scale_);
        }
        collision_areas_.push_back(a);
    }

    const std::string& info = str_attr(node, "frame_info");
    // With frame_info the trimmed boxes are given and only the bits need copying; without it
    // build_frame_rects finds both from the texture.
    if (!info.empty()) {
        read_frame_info(info);
        build_alpha();
    } else {
        build_frame_rects();
    }

    for (const std::string& name : util::split(str_attr(node, "palettes"))) {
        palettes_recognized_.push_back(graphics::get_palette_id(name));
    }
    if (!palettes_recognized_.empty()) {
        palette_registry& r = registry();
        // Joining the set and reading the mask happen under one lock. A set_color_palette on
        // another thread therefore either finds this frame in the set or has already stored the
        // mask read here, and no change is missed.
        threading::lock l(r.mutex);
        r.frames.insert(this);
        // A mask of 0 asks for no palette, and the texture loaded above is already the plain one.
        if (r.mask) set_palettes(r.mask);
    }

    static const std::string pivot_prefix = "pivot_";
    for (auto it = node.begin_attr(); it != node.end_attr(); ++it) {
        const std::string& key = it->first;
        if (key.size() <= pivot_prefix.size() || key.compare(0, 6, pivot_prefix) != 0) continue;
        int values[1024];
        int count = 1024;
        util::split_into_ints(it->second.str().c_str(), values, count);
        FATAL_CHECK(count % 2 == 0, "PIVOT POINTS IN INCORRECT FORMAT, ODD NUMBER OF INTEGERS");
        // A longer list keeps its first 512 points.
        const int npoints = std::min(count, 1024) / 2;
        // Skipping an empty list avoids the division by zero below and guarantees that a stored
        // schedule has at least one point for at() to return.
        if (npoints == 0) continue;
        pivot_schedule p;
        p.name = key.substr(pivot_prefix.size());
        for (int n = 0; n != npoints; ++n)
            p.points.push_back(point(values[n * 2], values[n * 2 + 1]));
        // Each point is held for an equal share of one forward run, at least one cycle: 4 pictures
        // of 5 cycles with 10 points give 20 / 10 = 2. The product is taken in long long because
        // both factors come from the data, and a negative duration ends up as 1.
        const long long cycles = static_cast<long long>(frame_time_) * nframes_;
        p.repeat = static_cast<int>(std::max(1LL, std::min<long long>(cycles / npoints, INT_MAX)));
        p.reverse = reverse_frame_;
        pivots_.push_back(p);
    }
}

frame::~frame() {
    // Only frames that recognize palettes were registered, so this list must not change after
    // construction; the others leave without taking the lock.
    if (palettes_recognized_.empty()) return;
    palette_registry& r = registry();
    threading::lock l(r.mutex);
    r.frames.erase(this);
}

void frame::reject(const std::string& problem) const {
    fail("ANIMATION '" + id_ + "' IN IMAGE '" + image_ + "' " + problem);
}

// Prints the report before throwing it, so it is seen even if the exception is handled quietly.
void frame::fail(const std::string& report) {
    diagnostics::out() << report << "\n";
    throw error(report);
}

// Returns a copy taken under the lock, so callers can walk it without holding the mutex; each
// pointer in it is good only while its frame lives.
std::set<frame*> frame::all_frames() {
    palette_registry& r = registry();
    threading::lock l(r.mutex);
    return r.frames;
}

// Keeps the mask for frames built later and applies it to the registered ones. The lock is held
// throughout, so no frame can leave the set in the middle of the loop. set_palettes takes no lock
// itself and relies on its callers for that.
void frame::set_color_palette(unsigned int palettes) {
    palette_registry& r = registry();
    threading::lock l(r.mutex);
    r.mask = palettes;
    for (frame* f : r.frames)
        f->set_palettes(palettes);
}

// Picks the lowest id that is both set in the mask and recognized by this frame. With bits 1 and 3
// set, a frame knowing 3 takes 3, and one knowing both takes 1. Only the texture changes: the
// boxes and alpha_ stay as read from the image at construction.
void frame::set_palettes(unsigned int palettes) {
    // Saves fetching the same texture again. The shift is defined because current_palette_ is set
    // only from an id below 32.
    if (current_palette_ >= 0 && palettes == 1u << current_palette_) return;
    // Stops once no higher bit is left; the limit of 32 keeps the shift within the width of the
    // mask.
    for (int id = 0; id < 32 && (palettes >> id) != 0; ++id) {
        if (!(palettes & (1u << id))) continue;
        for (int recognized : palettes_recognized_) {
            if (recognized != id) continue;
            texture_ = graphics::texture::get(image_, id);
            current_palette_ = id;
            return;
        }
    }
    // No bit matched: a frame already showing its plain image has nothing to do, and one with a
    // palette goes back to the plain image.
    if (current_palette_ == -1) return;
    texture_ = graphics::texture::get(image_);
    current_palette_ = -1;
}

// Fills frames_ from groups of eight integers: the left, top, right and bottom margins trimmed off
// the picture, then the rectangle of what remains in the texture.
void frame::read_frame_info(const std::string& text) {
    int values[1024];
    int num_values = 1024;
    // num_values goes in as the room in the array and comes out as the count found. The loop below
    // steps by eight until it equals that count, so it has to be a multiple of eight and no more
    // than the array holds.
    util::split_into_ints(text.c_str(), values, num_values);
    // The report quotes the check without spaces.
    // clang-format off
    FATAL_CHECK_EQ(num_values%8, 0);
    // clang-format on
    FATAL_CHECK_LE(num_values, 1024);
    for (int n = 0; n != num_values; n += 8) {
        frame_info info;
        info.x_adjust = values[n];
        info.y_adjust = values[n + 1];
        info.x2_adjust = values[n + 2];
        info.y2_adjust = values[n + 3];
        info.area = rect(values[n + 4], values[n + 5], values[n + 6], values[n + 7]);
        frames_.push_back(info);
        // A box equal to its own intersection with the texture lies wholly inside it.
        FATAL_CHECK_EQ(
            intersection_rect(info.area, rect(0, 0, texture_.width(), texture_.height())),
            info.area);
        const int w = info.area.w(), h = info.area.h();
        // Margins and box must add up to the full picture: a width of 32 can be 5 and 7 trimmed
        // off around 20. The mirrored drawing and the copy in build_alpha both depend on this.
        FATAL_CHECK_EQ(w + (info.x_adjust + info.x2_adjust), img_rect_.w());
        FATAL_CHECK_EQ(h + (info.y_adjust + info.y2_adjust), img_rect_.h());
    }
    FATAL_CHECK_EQ(int(frames_.size()), nframes_);
}

void frame::build_alpha() {
    // alpha_ stays empty without a texture, which is_alpha takes as transparent everywhere.
    if (!texture_.valid()) return;
    const int w = img_rect_.w(), h = img_rect_.h();
    const int tw = texture_.width();
    const std::vector<bool>& map = *texture_.alpha_map();
    // Starts all transparent, so the trimmed margins, which the loop never writes, read as
    // transparent.
    alpha_.assign(size_t(nframes_) * w * h, true);
    for (int i = 0; i != nframes_; ++i) {
        const frame_info& info = frames_[i];
        for (int r = 0; r != info.area.h(); ++r) {
            FATAL_CHECK_LT(info.area.x(), tw);
            FATAL_CHECK_LE(info.area.x() + info.area.w(), tw);
            FATAL_CHECK_LT(info.area.y() + r, texture_.height());
            const size_t from = size_t(info.area.y() + r) * tw + info.area.x();
            // The bits are laid out as if all pictures stood side by side in one strip, row by
            // row. With 3 pictures 10 wide, column 4 of row 2 in picture 1 is (2 * 3 + 1) * 10 + 4
            // = 74. is_alpha uses the same formula.
            const size_t to = size_t((info.y_adjust + r) * nframes_ + i) * w + info.x_adjust;
            for (int x = 0; x != info.area.w(); ++x)
                alpha_[to + x] = map[from + x];
        }
    }
}

void frame::build_frame_rects() {
    // Sized before the texture test, so that get_rect_in_frame_number has an entry for each
    // picture even without a valid texture.
    frames_.resize(nframes_);
    if (!texture_.valid()) return;
    const int w = img_rect_.w(), h = img_rect_.h();
    const int tw = texture_.width(), th = texture_.height();

    // Every box is checked before the bits are sized by them.
    std::vector<point> corners;
    for (int i = 0; i != nframes_; ++i) {
        // With 4 pictures per row, number 6 is in row 1, column 2. If the first box starts at x 3,
        // is 16 wide and has a pad of 2, its x is 3 + 2 * 18 = 39.
        const int row = nframes_per_row_ < 1 ? 0 : i / nframes_per_row_;
        const int column = nframes_per_row_ < 1 ? i : i % nframes_per_row_;
        const int x = img_rect_.x() + column * (w + pad_);
        const int y = img_rect_.y() + row * (h + pad_);
        if (x < 0 || y < 0 || x + w > tw || y + h > th) {
            std::ostringstream report;
            report << "IMAGE RECT FOR FRAME '" << id_ << "' #" << i << ": " << img_rect_.x()
                   << " + " << column << " * (" << w << "+" << pad_ << ") IS INVALID: " << x << ", "
                   << y << ", " << (x + w) << ", " << (y + h) << " / " << tw << "," << th;
            fail(report.str());
        }
        corners.push_back(point(x, y));
    }

    const std::vector<bool>& map = *texture_.alpha_map();
    alpha_.assign(size_t(nframes_) * w * h, true);
    for (int i = 0; i != nframes_; ++i) {
        const int x = corners[i].x, y = corners[i].y;
        for (int r = 0; r != h; ++r) {
            const size_t from = size_t(y + r) * tw + x;
            const size_t to = size_t(r * nframes_ + i) * w;
            for (int c = 0; c != w; ++c)
                alpha_[to + c] = map[from + c];
        }

        // Counts the fully transparent rows from the top, ending at h if the whole picture is
        // clear.
        int top = 0;
        while (top < h) {
            bool clear = true;
            for (int c = 0; c != w && clear; ++c)
                clear = map[size_t(y + top) * tw + x + c];
            if (!clear) break;
            ++top;
        }
        // These start inverted so that the first opaque pixel sets them; bottom and right are one
        // past the last opaque pixel. In a picture 8 high with opaque rows 3 to 5, top is 3,
        // bottom 6, the area 3 high and the lower margin 2.
        int bottom = 0, left = w, right = 0;
        for (int r = 0; r != h; ++r) {
            for (int c = 0; c != w; ++c) {
                if (map[size_t(y + r) * tw + x + c]) continue;
                bottom = r + 1;
                left = std::min(left, c);
                right = std::max(right, c + 1);
            }
        }
        // Matters only for a picture with no opaque pixel, where left is w and top is h: it gets
        // an area of size 0 instead of a negative one, and margins and area still add up to the
        // full size.
        right = std::max(right, left);
        bottom = std::max(bottom, top);

        frame_info& info = frames_[i];
        info.x_adjust = left;
        info.y_adjust = top;
        info.x2_adjust = w - right;
        info.y2_adjust = h - bottom;
        info.area = rect(x + left, y + top, right - left, bottom - top);
    }
}

// A reversing animation runs there and back, which doubles its length. The result is negative if
// the duration was left at -1, so frame_number tests the duration first.
int frame::duration() const {
    return nframes_ * frame_time_ * (reverse_frame_ ? 2 : 1);
}

// Gives an index into frames_, from 0 to nframes_ - 1, for a time that is not negative; the
// constructor guarantees at least one picture.
int frame::frame_number(int time) const {
    const int n = nframes_, d = frame_time_;
    if (!play_backwards_) {
        if (d <= 0 || n <= 0) return 0;
        if (time >= duration()) return n - 1;
        const int k = time / d;
        // The way back of a reversing animation mirrors the index: with 4 pictures of 5 cycles,
        // time 22 gives k = 4 and picture 3, and time 39 gives k = 7 and picture 0.
        return k < n ? k : 2 * n - 1 - k;
    }
    if (d <= 0 || n <= 0) return n - 1;
    if (time >= duration()) return reverse_frame_ ? n - 1 : 0;
    // Counts down from the last picture. With 4 pictures of 5 cycles, time 12 gives 3 - 2 = 1; on
    // the way back, time 22 gives -1, which becomes picture 0, and time 27 gives -2, which becomes
    // 1.
    const int m = n - 1 - time / d;
    return m >= 0 ? m : -m - 1;
}

void frame::get_rect_in_texture(int time, GLfloat* output_rect, const frame_info** info) const {
    get_rect_in_frame_number(frame_number(time), output_rect, info);
}

void frame::get_rect_in_frame_number(int nframe, GLfloat* output_rect,
                                     const frame_info** info) const {
    const frame_info& f = frames_[nframe];
    // At least 1, so that an image without a size does not divide by zero.
    const GLfloat w = GLfloat(std::max(1, texture_.width()));
    const GLfloat h = GLfloat(std::max(1, texture_.height()));
    // Each edge is drawn in by a tenth of a pixel, so that rounding does not pick up a
    // neighbouring picture in the sheet. A box at x 10, 20 wide, spans 10.1 to 29.9.
    output_rect[0] = (f.area.x() + 0.1f) / w;
    output_rect[1] = (f.area.y() + 0.1f) / h;
    output_rect[2] = (f.area.x() + f.area.w() - 0.1f) / w;
    output_rect[3] = (f.area.y() + f.area.h() - 0.1f) / h;
    // Points into frames_, so it is good only as long as this frame lives.
    if (info) *info = &f;
}

void frame::draw(int x, int y, bool face_right, bool upside_down, int time, GLfloat rotate) const {
    GLfloat r[4];
    const frame_info* info = nullptr;
    get_rect_in_texture(time, r, &info);
    // x and y are the corner of the untrimmed picture. Mirrored, the right margin comes first:
    // with margins of 5 and 7 at scale 2, the offset is 10 facing right and 14 facing left. The
    // sign of w and h carries the mirroring.
    x += scale_ * (face_right ? info->x_adjust : info->x2_adjust);
    y += scale_ * (upside_down ? info->y2_adjust : info->y_adjust);
    int w = scale_ * info->area.w() * (face_right ? 1 : -1);
    int h = scale_ * info->area.h() * (upside_down ? -1 : 1);
    if (rotate == 0) {
        graphics::queue_blit_texture(texture_, x, y, w, h, r[0], r[1], r[2], r[3]);
    } else {
        graphics::queue_blit_texture(texture_, x, y, w, h, rotate, r[0], r[1], r[2], r[3]);
    }
    graphics::flush_blit_texture();
}

void frame::draw(int x, int y, const rect& area, bool face_right, bool upside_down, int time,
                 GLfloat rotate) const {
    GLfloat r[4];
    const frame_info* info = nullptr;
    get_rect_in_texture(time, r, &info);
    const GLfloat tw = GLfloat(std::max(1, texture_.width()));
    const GLfloat th = GLfloat(std::max(1, texture_.height()));
    const int w = img_rect_.w(), h = img_rect_.h();
    // Both edges move by what area cuts off its side. For a picture 32 wide and an area at x 4, 10
    // wide, the left edge moves by 4 and the right by 4 + 10 - 32 = -18. The drawn size below
    // loses the same 22 pixels, so the scale stays unchanged.
    r[0] += area.x() / tw;
    r[1] += area.y() / th;
    r[2] += (area.x() + area.w() - w) / tw;
    r[3] += (area.y() + area.h() - h) / th;
    const int width = scale_ * (info->area.w() + area.w() - w) * (face_right ? 1 : -1);
    const int height = scale_ * (info->area.h() + area.h() - h) * (upside_down ? -1 : 1);
    // A mirrored picture turns the other way, so the frame's own angle is subtracted: with rotate
    // 10 and rotate_ 30 the angle is 40 facing right and -20 facing left.
    const GLfloat angle = face_right ? rotate + rotate_ : rotate - rotate_;
    graphics::blit_texture(texture_, x, y, width, height, angle, r[0], r[1], r[2], r[3]);
}

void frame::draw_into_blit_queue(graphics::blit_queue& q, int x, int y, bool face_right,
                                 bool upside_down, int time) const {
    GLfloat r[4];
    const frame_info* info = nullptr;
    get_rect_in_texture(time, r, &info);
    GLfloat x1 = texture_.translate_coord_x(r[0]), x2 = texture_.translate_coord_x(r[2]);
    GLfloat y1 = texture_.translate_coord_y(r[1]), y2 = texture_.translate_coord_y(r[3]);
    // Mirroring swaps the texture coordinates only; the corners keep their places, so the order in
    // which they are queued stays the same.
    if (!face_right) std::swap(x1, x2);
    if (upside_down) std::swap(y1, y2);
    // Clears position bits of every corner: a mask of ~1 would turn 7 into 6. It is applied last,
    // after each corner has been computed from unmasked values.
    const int mask = preferences::draw_position_mask;
    const int left = x + scale_ * (face_right ? info->x_adjust : info->x2_adjust);
    const int top = y + scale_ * (upside_down ? info->y2_adjust : info->y_adjust);
    const int right = left + scale_ * info->area.w();
    const int bottom = top + scale_ * info->area.h();
    q.set_texture(texture_.get_id());
    q.add(GLshort(left & mask), GLshort(top & mask), x1, y1);
    q.add(GLshort(right & mask), GLshort(top & mask), x2, y1);
    q.add(GLshort(left & mask), GLshort(bottom & mask), x1, y2);
    q.add(GLshort(right & mask), GLshort(bottom & mask), x2, y2);
}

// x and y are scaled pixels from the corner of the untrimmed picture; everything outside it counts
// as transparent.
bool frame::is_alpha(int x, int y, int time, bool face_right) const {
    if (alpha_.empty()) return true;
    const int w = img_rect_.w();
    // Mirrors within the scaled width: for a picture 16 wide at scale 2, x 3 becomes 28, which is
    // column 14 of the picture.
    if (!face_right) x = scale_ * w - 1 - x;
    // Also returns for any scale_ below 1, so the divisions below never meet a zero.
    if (x < 0 || y < 0 || x >= scale_ * w || y >= scale_ * img_rect_.h()) return true;
    const size_t index = size_t((y / scale_) * nframes_ + frame_number(time)) * w + x / scale_;
    FATAL_CHECK_INDEX(index, alpha_);
    return alpha_[index];
}

// Compares picture numbers, not times, so it holds for every cycle in which a listed picture
// shows, on the way back of a reversing animation too.
bool frame::hit(int time_in_frame) const {
    if (hit_frames_.empty()) return false;
    const int n = frame_number(time_in_frame);
    return std::find(hit_frames_.begin(), hit_frames_.end(), n) != hit_frames_.end();
}

// Matches the exact cycle, so a caller that skips a cycle misses its event. The times are
// distinct, and the pointer refers to this frame's own list; null means no event.
const std::string* frame::get_event(int time_in_frame) const {
    for (size_t n = 0; n != event_frames_.size(); ++n) {
        if (event_frames_[n] == time_in_frame) return &event_names_[n];
    }
    return nullptr;
}

const point& frame::pivot_schedule::at(int index) const {
    // The length of one forward run; later cycles walk the points back. With 3 points held for 4
    // cycles it is 12, so cycle 13 becomes 10 and gives point 2, and cycle 23 gives point 0. An
    // index past the end stays at the last cycle.
    const long long forward = static_cast<long long>(points.size()) * repeat;
    long long k = std::min<long long>(index, size() - 1);
    if (k >= forward) k = forward * 2 - 1 - k;
    return points[size_t(k / repeat)];
}

point frame::pivot(const std::string& name, int time_in_frame) const {
    if (time_in_frame >= 0) {
        for (const pivot_schedule& p : pivots_) {
            if (p.name == name) return p.at(time_in_frame);
        }
    }
    // A negative time or an unknown name falls back to the feet, which are kept in picture pixels
    // and scaled here.
    return point(feet_x_ * scale_, feet_y_ * scale_);
}

int frame::pivot_length(const std::string& name) const {
    for (const pivot_schedule& p : pivots_) {
        if (p.name == name) return int(std::min<long long>(p.size(), INT_MAX));
    }
    return 0;
}

void frame::play_sound(const entity& object) const {
    // Also keeps the remainder below from dividing by zero; one of the listed sounds is chosen at
    // random on each call.
    if (sounds_.empty()) return;
    const std::string& name = sounds_[std::rand() % sounds_.size()];
    const graphics_hooks& hooks = get_graphics_hooks();
    if (!name.empty() && hooks.play_sound) hooks.play_sound(name, object);
}

void frame::set_image_as_solid() {
    const graphics_hooks& hooks = get_graphics_hooks();
    // Replaces any solid made by the constructor, and leaves none when the hook is not set.
    solid_ = hooks.solid_from_texture ? hooks.solid_from_texture(texture_, img_rect_) : nullptr;
}
