// What the content fuzz targets share: the system's own fatal reports end only the current input,
// reports go nowhere, and the inputs are read as files of a scratch world whose "data/" and
// "images/" reach the shipped content.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/texture.hpp"

namespace fuzz_support {

// Thrown by the stop handler: a fatal report, an ordinary outcome of hostile content.
struct fatal_reported {};

[[noreturn]] inline void stop_input() {
    throw fatal_reported();
}

inline std::filesystem::path& world_folder() {
    static std::filesystem::path folder;
    return folder;
}

inline void remove_world() {
    std::error_code ignored;
    std::filesystem::remove_all(world_folder(), ignored);
}

// Links every entry of the repository's folder into the world's folder of that name.
inline void link_entries(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::initializer_list<const char*> real, const std::string& prefix) {
    std::filesystem::create_directories(to);
    if (!std::filesystem::is_directory(from)) return;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const std::string relative = prefix + entry.path().filename().string();
        bool is_real = false;
        for (const char* r : real)
            is_real = is_real || relative == r;
        if (is_real) {
            link_entries(entry.path(), to / entry.path().filename(), {}, relative + "/");
        } else {
            std::filesystem::create_symlink(entry.path(), to / entry.path().filename());
        }
    }
}

// Starts from the repository: makes a folder of its own holding "data/" and "images/" in which
// each shipped entry is a link to the repository's, and the per-user folder "user/", and works
// there. Inputs go into the folders named real, which are made real folders holding links to
// the shipped files instead.
inline void enter_world(std::initializer_list<const char*> real) {
    fatal::set_stop_handler(stop_input);
    // The system's reports would drown the fuzzer's; a stream without a buffer drops them.
    static std::ostream discard(nullptr);
    diagnostics::redirect(&discard);

    const std::filesystem::path repository = std::filesystem::current_path();
    char pattern[] = "/tmp/velmorin-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    world_folder() = pattern;
    std::atexit(remove_world);
    for (const char* top : {"data", "images"})
        link_entries(repository / top, world_folder() / top, real, std::string(top) + "/");
    for (const char* r : real)
        std::filesystem::create_directories(world_folder() / r);
    std::filesystem::create_directories(world_folder() / "user");
    if (::chdir(world_folder().c_str()) != 0) {
        std::perror("chdir");
        std::exit(1);
    }
    preferences::set_preferences_path((world_folder() / "user").string());
}

// Images become textures with no window: no GL name is ever asked for.
inline void textures_without_window() {
    static std::unique_ptr<graphics::texture::manager> textures(new graphics::texture::manager);
}

// The input as the whole of the file at path, below the world folder.
inline void write_input(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
