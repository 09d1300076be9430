// The object compiler: packs the image regions that object animations and GUI elements draw from
// into sprite sheets "images/compiled-N.png", each picture trimmed to its opaque part, and writes
// the definitions under "data/compiled/", rewritten to draw from the sheets, where the game reads
// them with compiled data selected.
#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "graphics/frame.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "objects/custom_object_type.hpp"
#include "tools/sprite_sheet_packer.hpp"

namespace {

constexpr int sheet_size = sprite_sheet_packer::sheet_size;
// The frame reader takes at most 1024 values of "frame_info", eight a picture.
const int max_compiled_frames = 128;

const char gui_config_path[] = "data/gui.cfg";
const char gui_folder[] = "data/gui/";
const char compiled_gui_config_path[] = "data/compiled/gui.cfg";
const char compiled_gui_folder[] = "data/compiled/gui/";
const char compiled_objects_folder[] = "data/compiled/objects/";
const char images_folder[] = "images/";

// One image region to pack, shared by every element that draws from the same region.
struct animation_area {
    std::shared_ptr<frame> anim;
    // The pictures as packed, in frame order: trimmed to their opaque part, or whole cells.
    std::vector<frame_info> frames;
    bool trimmed = true;
    // The trimmed pictures side by side: the sum of their widths, the tallest height.
    int width = 0;
    int height = 0;
    std::string src_image;
    int dst_image = -1;
    rect dst_area;
    bool is_particle_system = false;
};
typedef std::shared_ptr<animation_area> animation_area_ptr;

// Areas of particle systems first, then the taller first.
bool animation_area_compare(const animation_area_ptr& a, const animation_area_ptr& b) {
    if (a->is_particle_system != b->is_particle_system) return a->is_particle_system;
    return a->height > b->height;
}

int frames_per_row(const frame& f) {
    const int n = f.num_frames(), asked = f.num_frames_per_row();
    return asked > 0 && asked < n ? asked : n;
}

bool same_region(const animation_area& a, const animation_area& b) {
    return a.src_image == b.src_image && a.anim->area() == b.anim->area() &&
           a.anim->pad() == b.anim->pad() && a.anim->num_frames() == b.anim->num_frames() &&
           frames_per_row(*a.anim) == frames_per_row(*b.anim) && a.trimmed == b.trimmed;
}

// A framed element, and a section of several pictures, draw from "rect" alone: trimmed, the
// transparent edges of their cell would show whatever lies beside the packed area in the sheet.
bool drawn_from_rect_alone(const ksn::node& element, const frame& f) {
    return element.name() == "framed_gui_element" ||
           (element.name() == "section" && f.num_frames() != 1);
}

// Every picture's whole cell, nothing cut.
std::vector<frame_info> whole_cells(const frame& f) {
    const rect& cell = f.area();
    const int per_row = frames_per_row(f);
    std::vector<frame_info> cells(f.num_frames());
    for (int i = 0; i != f.num_frames(); ++i) {
        cells[i].area = rect(cell.x() + (cell.w() + f.pad()) * (i % per_row),
                             cell.y() + (cell.h() + f.pad()) * (i / per_row), cell.w(), cell.h());
    }
    return cells;
}

void add_no_compile_images(const ksn::node& node, std::vector<std::string>* images) {
    for (const std::string& image :
         util::split(node["no_compile_image"].str(), ',', util::REMOVE_EMPTY | util::STRIP_SPACES))
        images->push_back(image);
}

std::string sheet_path(int sheet) {
    return std::string(images_folder) + "compiled-" + std::to_string(sheet) + ".png";
}

// False after reporting.
bool save_file(const std::string& path, const std::string& text) {
    if (sys::write_file(path, text)) return true;
    diagnostics::out() << "ERROR: COULD NOT WRITE " << path << "\n";
    return false;
}

// A folder that cannot be made is reported; the files meant for it are reported as they fail.
void create_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        diagnostics::out() << "ERROR: COULD NOT CREATE THE FOLDER " << path << ": " << ec.message()
                           << "\n";
    }
}

class object_compiler {
public:
    void gather();
    void collect_areas();
    void pack();
    // The number of files that could not be written.
    int write_sheets();
    void rewrite_elements();
    int write_definitions();

private:
    struct root_node {
        ksn::node_ptr node;
        // The file it was read from, for the reports.
        std::string file;
    };

    void add_root(const ksn::node_ptr& node, const std::string& file) {
        roots_.push_back(root_node{node, file});
    }
    void gather_object_types();
    // Null when the element is not packed.
    animation_area_ptr area_for(const ksn::node_ptr& element, const root_node& root);
    void check_sheets_and_images();
    static void blit(const animation_area* anim, SDL_Surface* sheet);

    std::vector<root_node> roots_;
    ksn::node_ptr gui_config_;
    // By name, the order they are written in.
    std::map<std::string, ksn::node_ptr> gui_files_;
    std::vector<std::pair<ksn::node_ptr, std::string>> object_outputs_;
    std::vector<std::string> no_compile_images_;
    // Distinct areas; sorted before packing.
    std::vector<animation_area_ptr> areas_;
    std::vector<std::pair<ksn::node_ptr, animation_area_ptr>> node_areas_;
    sprite_sheet_packer packer_;
};

void object_compiler::gather() {
    gui_config_ = ksn::parse_ksn_from_file(gui_config_path);
    add_root(gui_config_, gui_config_path);

    std::vector<std::string> files;
    sys::get_files_in_dir(gui_folder, &files, nullptr, true);
    for (const std::string& name : files) {
        const std::string path = gui_folder + name;
        const ksn::node_ptr node = ksn::parse_ksn_from_file(path);
        gui_files_[name] = node;
        add_root(node, path);
        add_no_compile_images(*node, &no_compile_images_);
    }
    gather_object_types();
}

// Each type of the object folder in order of file name, loaded as the game would load it, then
// read again with its prototypes merged in, so that its compiled file stands alone. Types under
// a path naming "experimental" are not even read.
void object_compiler::gather_object_types() {
    std::map<std::string, std::string> files;
    sys::get_unique_filenames_under_dir(object_file_directory(), &files);
    for (const auto& file : files) {
        const std::string& name = file.first;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".cfg") != 0) continue;
        const std::string* path = custom_object_type::get_object_path(name);
        if (!path || path->find("experimental") != std::string::npos) continue;
        const std::string id = name.substr(0, name.size() - 4);
        custom_object_type::get(id);
        diagnostics::out() << "OBJECT: " << id << " -> " << *path << "\n";

        const ksn::node_ptr node = merge_prototype(ksn::parse_ksn_from_file(*path));
        node->erase_attr("prototype");
        object_outputs_.emplace_back(node, compiled_objects_folder + id + ".cfg");
        add_no_compile_images(*node, &no_compile_images_);
        add_root(node, *path);
        for (auto c = node->begin_children(); c != node->end_children(); ++c) {
            if ((*c)->name() == "particle_system") add_root(*c, *path);
        }
    }
}

void object_compiler::collect_areas() {
    for (const root_node& root : roots_) {
        for (auto c = root.node->begin_children(); c != root.node->end_children(); ++c) {
            const std::string& name = (*c)->name();
            if (name != "animation" && name != "framed_gui_element" && name != "section") {
                continue;
            }
            const animation_area_ptr area = area_for(*c, root);
            if (area) node_areas_.emplace_back(*c, area);
        }
    }
}

animation_area_ptr object_compiler::area_for(const ksn::node_ptr& element, const root_node& root) {
    const ksn::node& e = *element;
    const animation_area_ptr area = std::make_shared<animation_area>();
    try {
        area->anim = std::make_shared<frame>(element);
    } catch (const frame::error&) {
        // The frame has said what is wrong with it.
        throw test::utility_error("AN [" + e.name() + "] OF " + root.file +
                                  " CANNOT BE CUT; NOTHING WAS WRITTEN");
    } catch (const std::exception& x) {
        throw test::utility_error("AN [" + e.name() + "] OF " + root.file +
                                  " CANNOT BE READ: " + x.what() + "; NOTHING WAS WRITTEN");
    }
    const frame& f = *area->anim;
    area->src_image = e["image"].str();
    if (area->src_image.empty() || e.has_attr("palettes") ||
        std::find(no_compile_images_.begin(), no_compile_images_.end(), area->src_image) !=
            no_compile_images_.end()) {
        return nullptr;
    }
    // Its compiled "rect" would read back as another size.
    if (f.area().w() == 0 || f.area().h() == 0) return nullptr;
    if (f.num_frames() > max_compiled_frames) {
        diagnostics::out() << "[" << e.name() << "] '" << e["id"].str() << "' OF " << root.file
                           << " HAS " << f.num_frames() << " FRAMES; AT MOST "
                           << max_compiled_frames
                           << " CAN BE COMPILED, SO IT DRAWS FROM ITS OWN IMAGE\n";
        return nullptr;
    }

    area->trimmed = !drawn_from_rect_alone(e, f);
    area->frames = area->trimmed ? f.frames() : whole_cells(f);
    for (const frame_info& info : area->frames) {
        area->width += info.area.w();
        area->height = std::max(area->height, info.area.h());
    }

    animation_area_ptr shared = area;
    for (const animation_area_ptr& earlier : areas_) {
        if (same_region(*earlier, *area)) {
            shared = earlier;
            break;
        }
    }
    if (shared == area) areas_.push_back(area);
    if (root.node->name() == "particle_system") shared->is_particle_system = true;
    return shared;
}

// A stable sort and the sorted listings make two runs over the same files write the same bytes.
void object_compiler::pack() {
    std::stable_sort(areas_.begin(), areas_.end(), animation_area_compare);
    for (const animation_area_ptr& anim : areas_) {
        FATAL_CHECK_LE(anim->width, sheet_size);
        FATAL_CHECK_LE(anim->height, sheet_size);
        const sprite_sheet_packer::free_area place = packer_.place(anim->width, anim->height);
        anim->dst_image = place.image;
        anim->dst_area = place.area;
    }
}

// Everything that could stop the run is checked before the first file is written.
void object_compiler::check_sheets_and_images() {
    for (size_t i = 0; i != areas_.size(); ++i) {
        const animation_area& a = *areas_[i];
        for (size_t j = i + 1; j != areas_.size(); ++j) {
            const animation_area& b = *areas_[j];
            FATAL_CHECK(
                a.dst_image != b.dst_image || !rects_intersect(a.dst_area, b.dst_area),
                "RECTANGLES CLASH: " << a.dst_image << " " << a.dst_area << " vs " << b.dst_area);
        }
        FATAL_CHECK(
            a.dst_image >= 0 && a.dst_image < packer_.sheet_count(),
            "anim->dst_image = " << a.dst_image << ", surfaces.size() = " << packer_.sheet_count());
        FATAL_CHECK(!graphics::surface_cache::get(a.src_image).null(),
                    "COULD NOT LOAD IMAGE: '" << a.src_image << "'");
    }
}

// The pictures side by side from the left edge of the area, along its top.
void object_compiler::blit(const animation_area* anim, SDL_Surface* sheet) {
    const graphics::surface source = graphics::surface_cache::get(anim->src_image);
    // Copies pixels and alpha as they are instead of blending them onto the empty sheet.
    SDL_SetAlpha(source.get(), 0, 255);
    int x = anim->dst_area.x();
    for (const frame_info& info : anim->frames) {
        SDL_Rect blit_src = info.area.sdl_rect();
        SDL_Rect blit_dst = rect(x, anim->dst_area.y(), info.area.w(), info.area.h()).sdl_rect();
        FATAL_CHECK_GE(blit_dst.x, anim->dst_area.x());
        FATAL_CHECK_GE(blit_dst.y, anim->dst_area.y());
        FATAL_CHECK_LE(blit_dst.x + blit_dst.w, anim->dst_area.x() + anim->dst_area.w());
        FATAL_CHECK_LE(blit_dst.y + blit_dst.h, anim->dst_area.y() + anim->dst_area.h());
        SDL_UpperBlit(source.get(), &blit_src, sheet, &blit_dst);
        x += info.area.w();
    }
}

// One sheet at a time, so that the run holds one sheet's pixels however many there are.
int object_compiler::write_sheets() {
    check_sheets_and_images();
    for (const char* folder : {images_folder, compiled_objects_folder, compiled_gui_folder})
        create_folder(folder);
    int failed = 0;
    for (int n = 0; n != packer_.sheet_count(); ++n) {
        const graphics::surface sheet = graphics::create_gl_surface(sheet_size, sheet_size);
        FATAL_CHECK(!sheet.null(), "NO SURFACE FOR A SHEET: " << SDL_GetError());
        for (const animation_area_ptr& anim : areas_) {
            if (anim->dst_image == n) blit(anim.get(), sheet.get());
        }
        graphics::set_alpha_for_transparent_colors(sheet);
        if (graphics::save_png(sheet_path(n), sheet.get(), -1) != 0) {
            diagnostics::out() << "ERROR: COULD NOT WRITE " << sheet_path(n) << "\n";
            ++failed;
        }
    }
    return failed;
}

void object_compiler::rewrite_elements() {
    for (const auto& entry : node_areas_) {
        ksn::node& element = *entry.first;
        const animation_area* anim = entry.second.get();
        const rect& cell = anim->anim->area();
        element.set_attr("image",
                         ksn::value("compiled-" + std::to_string(anim->dst_image) + ".png"));
        for (const char* key : {"x", "y", "w", "h", "pad"})
            element.erase_attr(key);
        const frame_info& first = anim->frames.front();
        element.set_attr("rect",
                         ksn::value(rect(anim->dst_area.x() - first.x_adjust,
                                         anim->dst_area.y() - first.y_adjust, cell.w(), cell.h())
                                        .to_string()));
        std::vector<std::string> values;
        int x = anim->dst_area.x();
        for (const frame_info& f : anim->frames) {
            FATAL_CHECK_EQ(f.area.w() + f.x_adjust + f.x2_adjust, anim->anim->area().w());
            FATAL_CHECK_EQ(f.area.h() + f.y_adjust + f.y2_adjust, anim->anim->area().h());
            for (int v : {f.x_adjust, f.y_adjust, f.x2_adjust, f.y2_adjust, x, anim->dst_area.y(),
                          f.area.w(), f.area.h()})
                values.push_back(std::to_string(v));
            x += f.area.w();
        }
        element.set_attr("frame_info", ksn::value(util::join(values, ',')));
    }
}

int object_compiler::write_definitions() {
    int failed = 0;
    for (const auto& output : object_outputs_) {
        output.first->strip();
        failed += !save_file(output.second, ksn::output(output.first));
    }
    failed += !save_file(compiled_gui_config_path, ksn::output(gui_config_));
    for (const auto& file : gui_files_)
        failed += !save_file(compiled_gui_folder + file.first, ksn::output(file.second));
    return failed;
}

UTILITY(object_compiler) {
    (void)args;
    if (!graphics::open_window_for_registered_program("object_compiler")) {
        throw test::utility_error("THE IMAGES CANNOT BE READ WITHOUT A WINDOW");
    }
    // The compiler reads the source files, whatever the command line selected.
    if (preferences::load_compiled()) {
        preferences::set_load_compiled(false);
        custom_object_type::invalidate_all_objects();
    }
    object_compiler compiler;
    compiler.gather();
    compiler.collect_areas();
    compiler.pack();
    int failed = compiler.write_sheets();
    compiler.rewrite_elements();
    failed += compiler.write_definitions();
    if (failed) {
        throw test::utility_error(std::to_string(failed) + " COMPILED FILES COULD NOT BE WRITTEN");
    }
}

}  // namespace
