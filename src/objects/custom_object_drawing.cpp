// How a custom object puts itself on the screen: its frame turned, cut and tinted (with additive
// passes for components above 255), through its shader, with its blur trail, particle systems
// and text; the editor's label and group; and the trail's setter.
#include <GL/glew.h>

#include <algorithm>

#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "graphics/surface_formula.hpp"
#include "level/draw_scene.hpp"
#include "objects/custom_object.hpp"

namespace {

// Odd positions move one pixel toward zero: pictures are drawn at even positions.
int even(int v) {
    return v - v % 2;
}

const SDL_Color yellow = {255, 255, 0, 255};

}  // namespace

void custom_object::setup_drawing() {
    if (distortion_) graphics::add_raster_distortion(distortion_.get());
}

rect custom_object::draw_rect() const {
    if (draw_area_) return rect(x(), y(), draw_area_->w() * 2, draw_area_->h() * 2);
    return rect(x(), y(), frame_->width(), frame_->height());
}

void custom_object::draw() const {
    if (!frame_) return;

    // Linked once, on the first draw after the lists change.
    if (shader_program_ == 0 && !vertex_shaders_.empty() && !fragment_shaders_.empty()) {
        const_cast<custom_object*>(this)->shader_program_ =
            graphics::get_shader_program(vertex_shaders_, fragment_shaders_);
    }
    if (shader_program_ != 0) {
        glUseProgram(shader_program_);
        if (shader_) {
            // Uniforms are given in thousandths.
            for (const auto& entry : *shader_) {
                const GLint location = glGetUniformLocation(shader_program_, entry.first.c_str());
                glUniform1f(location, static_cast<GLfloat>(entry.second.as_int() / 1000.0));
            }
        }
    }

    if (driver_) driver_->draw();
    for (const entity_ptr& attached : attached_objects())
        attached->draw();

    if (draw_color_) draw_color_->to_color().set_as_current_color();

    const int px = even(x()), py = even(y());
    const GLfloat rotation = static_cast<GLfloat>(rotate_.value()) / 1000.0f;
    if (draw_area_) {
        frame_->draw(px, py, *draw_area_, face_right(), upside_down(), time_in_frame_, rotation);
    } else {
        frame_->draw(px, py, face_right(), upside_down(), time_in_frame_, rotation);
    }

    if (blur_) blur_->draw();

    if (draw_color_) {
        if (!draw_color_->fits_in_color()) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            graphics::color_transform rest = *draw_color_;
            while (!rest.fits_in_color()) {
                rest = rest - graphics::color_transform(rest.to_color());
                rest.to_color().set_as_current_color();
                frame_->draw(px, py, face_right(), upside_down(), time_in_frame_, rotation);
            }
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glColor4ub(255, 255, 255, 255);
    }

    draw_debug_solid();

    if (!particle_systems_.empty()) {
        const screen_position& camera = last_draw_position();
        const rect visible(camera.x / 100, camera.y / 100, graphics::screen_width(),
                           graphics::screen_height());
        for (const auto& system : particle_systems_)
            system.second->draw(visible, *this);
    }

    if (text_ && text_->font && text_->alpha != 0) {
        glColor4ub(255, 255, 255, static_cast<GLubyte>(std::max(0, std::min(255, text_->alpha))));
        const int left = text_->centered ? x() - text_->dimensions.w() / 2 : x();
        text_->font->draw(left, y(), text_->text, text_->size);
        glColor4ub(255, 255, 255, 255);
    }

    if (shader_program_ != 0) glUseProgram(0);
}

void custom_object::draw_label_and_group() const {
    if (!label().empty() && label()[0] != '_') {
        graphics::blit_texture(font::render_text(label(), yellow, 32), x(), y() + 26);
    }
    if (group() >= 0) {
        graphics::blit_texture(font::render_text(std::to_string(group()), yellow, 24), x(), y());
    }
}

void custom_object::set_blur(const blur_info* b) {
    if (!b) {
        blur_.reset();
    } else if (blur_) {
        blur_->copy_settings(*b);
    } else {
        blur_ = std::make_shared<blur_info>(*b);
    }
}
