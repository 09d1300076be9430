/*
 * Gives widgets their rectangle, visibility and tooltip handling, and keeps the state they share:
 * the dispatch depth and origin, the current tooltip and the translations. An event passes through
 * process_event, which updates the tooltip, and then handle_event. Containers hold a
 * container_dispatch while passing events down, so that normalize_event scales window pixels only
 * once. A modal loop sets that state aside with top_level_events and puts it back when done.
 */
#include "gui/widget.hpp"

#include <map>

#include "foundation/preferences.hpp"
#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "graphics/texture.hpp"
#include "gui/gui_hooks.hpp"

namespace gui {

namespace {

// The containers handing the event now being dispatched to their children, and where on the
// virtual screen the innermost one's space begins.
struct dispatch_state {
    // Zero means that no container is dispatching, so mouse coordinates are still window pixels.
    int depth = 0;
    int origin_x = 0;
    int origin_y = 0;
};

dispatch_state& dispatching() {
    static dispatch_state state;
    return state;
}

struct tooltip_state {
    std::shared_ptr<std::string> text;
    graphics::texture texture;
};

tooltip_state& tooltip() {
    static tooltip_state state;
    return state;
}

std::map<std::string, std::string>& translations() {
    static std::map<std::string, std::string> map;
    return map;
}

bool is_mouse_event(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP;
}

}  // namespace

widget::widget() : x_(0), y_(0), w_(0), h_(0), tooltip_displayed_(false), visible_(true) {}

widget::~widget() {
    // The global tooltip shares ownership of the text, so it would stay on screen after the widget
    // is gone.
    if (tooltip_displayed_) remove_tooltip(tooltip_);
}

bool widget::process_event(const SDL_Event& event, bool claimed) {
    // A claimed motion neither shows nor hides the tooltip. The displayed flag keeps the text from
    // being rendered again at each motion inside.
    if (!claimed && tooltip_ && event.type == SDL_MOUSEMOTION) {
        const int px = event.motion.x, py = event.motion.y;
        const bool inside = px >= x_ && px <= x_ + w_ && py >= y_ && py <= y_ + h_;
        if (inside && !tooltip_displayed_) {
            gui::set_tooltip(tooltip_);
            tooltip_displayed_ = true;
        } else if (!inside && tooltip_displayed_) {
            remove_tooltip(tooltip_);
            tooltip_displayed_ = false;
        }
    }
    return handle_event(event, claimed);
}

void widget::set_loc(int x, int y) {
    x_ = x;
    y_ = y;
}

void widget::set_dim(int w, int h) {
    w_ = w;
    h_ = h;
}

bool widget::handle_event(const SDL_Event&, bool claimed) {
    return claimed;
}

void widget::draw() const {
    if (visible_) handle_draw();
}

void widget::set_tooltip(const std::string& text) {
    if (tooltip_displayed_) {
        // Must come before tooltip_ is replaced, because removal recognises the text by its
        // pointer.
        remove_tooltip(tooltip_);
        tooltip_displayed_ = false;
    }
    tooltip_ = std::make_shared<std::string>(translate_string(text));
}

bool strictly_inside(const widget& w, int px, int py) {
    return px > w.x() && px < w.x() + w.width() && py > w.y() && py < w.y() + w.height();
}

// Rewrites the event in place, so a container should pass a copy if it needs the original later.
// The fields are unsigned 16-bit: a pointer at 5 over a widget at 10 becomes 65531, which fails
// upper-bound tests instead of looking negative.
void widget::normalize_event(SDL_Event* event) const {
    if (!is_mouse_event(*event)) return;
    // Motion and button events keep their coordinates in the same place.
    Uint16* fx = event->type == SDL_MOUSEMOTION ? &event->motion.x : &event->button.x;
    Uint16* fy = event->type == SDL_MOUSEMOTION ? &event->motion.y : &event->button.y;
    int x = *fx, y = *fy;
    // Only where the event enters the widget tree is it in window pixels.
    if (dispatching().depth == 0) window_to_virtual(&x, &y);
    *fx = Uint16(x - x_);
    *fy = Uint16(y - y_);
}

// Positions are relative to the parent, so nested containers add up: one at (100, 50) holding one
// at (10, 5) gives the origin (110, 55) at depth 2.
container_dispatch::container_dispatch(const widget& container)
    : dx_(container.x()), dy_(container.y()) {
    dispatch_state& s = dispatching();
    ++s.depth;
    s.origin_x += dx_;
    s.origin_y += dy_;
}

container_dispatch::~container_dispatch() {
    // What was added, not the container's position now: a handler may have moved it.
    dispatch_state& s = dispatching();
    --s.depth;
    s.origin_x -= dx_;
    s.origin_y -= dy_;
}

top_level_events::top_level_events() {
    dispatch_state& s = dispatching();
    depth_ = s.depth;
    origin_x_ = s.origin_x;
    origin_y_ = s.origin_y;
    // Back to depth 0 and origin (0, 0), so the modal loop's first normalisation scales from
    // window pixels again. The saved values return in the destructor, so nested loops must end in
    // reverse order.
    s = dispatch_state();
}

top_level_events::~top_level_events() {
    dispatch_state& s = dispatching();
    s.depth = depth_;
    s.origin_x = origin_x_;
    s.origin_y = origin_y_;
}

int dispatch_origin_x() {
    return dispatching().origin_x;
}

int dispatch_origin_y() {
    return dispatching().origin_y;
}

// Multiplies before dividing to keep the fraction: 300 in a window 400 wide becomes 600 on a
// virtual screen of 800. The optional hook gets the scaled values.
void window_to_virtual(int* x, int* y) {
    *x = *x * preferences::virtual_screen_width() / preferences::actual_screen_width();
    *y = *y * preferences::virtual_screen_height() / preferences::actual_screen_height();
    if (get_gui_hooks().translate_mouse_coords) get_gui_hooks().translate_mouse_coords(x, y);
}

void set_tooltip(const std::shared_ptr<std::string>& text) {
    tooltip().text = text;
    tooltip().texture = font::render_text(*text, graphics::color_yellow(), 18);
}

void remove_tooltip(const std::shared_ptr<std::string>& text) {
    // Compares pointers, not wording, so a widget the pointer has left cannot remove a tooltip
    // that another widget has set since, even one with equal text.
    if (tooltip().text != text) return;
    tooltip().text.reset();
    tooltip().texture = graphics::texture();
}

void draw_tooltip() {
    const tooltip_state& t = tooltip();
    if (!t.text) return;
    int mx = 0, my = 0;
    input::get_mouse_state(&mx, &my);
    // Leaves 10 pixels of padding on each side of the text.
    const int w = t.texture.width() + 20, h = t.texture.height() + 20;
    int x = mx - w / 2;
    if (x < 0) x = 0;
    // With a screen 800 wide and a box of 120, a pointer at 790 gives 730, pushed back to 680.
    // This test comes second, so a box wider than the screen keeps its right edge in view.
    if (x > graphics::screen_width() - w) x = graphics::screen_width() - w;
    int y = my - h;
    if (y < 0) y = 0;
    if (y > graphics::screen_height() - h) y = graphics::screen_height() - h;
    SDL_Rect box = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    graphics::draw_rect(box, graphics::color_black(), 160);
    graphics::blit_texture(t.texture, x + 10, y + 10);
}

std::shared_ptr<const std::string> current_tooltip() {
    return tooltip().text;
}

// Returns a reference to the argument or to the map's entry, so copy the result if it must outlive
// a temporary argument or a later change to the map.
const std::string& translate_string(const std::string& text) {
    const auto i = translations().find(text);
    return i == translations().end() ? text : i->second;
}

void add_translation(const std::string& text, const std::string& translation) {
    // Replaces an earlier translation of the same text; tooltips already set keep their old
    // wording.
    translations()[text] = translation;
}

void clear_translations() {
    translations().clear();
}

}  // namespace gui
