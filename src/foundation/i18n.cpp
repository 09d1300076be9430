#include "foundation/i18n.hpp"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "foundation/filesystem.hpp"

namespace i18n {

namespace {

const std::string system_locale_root = "/usr/share/locale/";

// Both written only by init, on the main thread at start-up; read-only afterwards.
std::string locale;
std::unordered_map<std::string, std::string> catalogue;

std::uint32_t word_at(const std::string& data, std::uint64_t offset) {
    const auto byte = [&](std::uint64_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The GNU message-object format, little-endian only. A bad header loads nothing; an entry
// pointing outside the data ends loading and keeps the entries before it. Sums are 64-bit, so no
// offset can wrap around.
void load_catalogue(const std::string& data) {
    const std::uint64_t size = data.size();
    if (size < 20 || word_at(data, 0) != 0x950412de || word_at(data, 4) != 0) return;

    const std::uint64_t count = word_at(data, 8);
    const std::uint64_t ids = word_at(data, 12);
    const std::uint64_t translations = word_at(data, 16);
    if (ids + 8 * count > size || translations + 8 * count > size) return;

    catalogue.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t id_length = word_at(data, ids + 8 * i);
        const std::uint64_t id_offset = word_at(data, ids + 8 * i + 4);
        const std::uint64_t text_length = word_at(data, translations + 8 * i);
        const std::uint64_t text_offset = word_at(data, translations + 8 * i + 4);
        if (id_offset + id_length > size || text_offset + text_length > size) return;
        catalogue[data.substr(id_offset, id_length)] = data.substr(text_offset, text_length);
    }
}

std::string catalogue_path(const std::string& root) {
    return root + locale + "/LC_MESSAGES/velmorin.mo";
}

// Cuts the locale before the first c, when it has one, and gives the path for the rest.
void cut_locale_at(char c, const std::string& root, std::string& path) {
    const std::string::size_type pos = locale.find(c);
    if (pos == std::string::npos) return;
    locale.erase(pos);
    path = catalogue_path(root);
}

}  // namespace

void init() {
    init_from(system_locale_root);
}

void init_from(const std::string& locale_root) {
    locale.clear();
    catalogue.clear();

    if (const char* lang = std::getenv("LANG")) locale = lang;
    if (locale.size() < 2) {
        if (const char* all = std::getenv("LC_ALL")) locale = all;
    }
    if (locale == "zh-Hans") {
        locale = "zh_CN";
    } else if (locale == "zh-Hant") {
        locale = "zh_TW";
    }
    locale = locale.substr(0, locale.find('.'));
    // The locale becomes part of file paths (this catalogue, the per-locale fonts): a "/" could
    // lead them anywhere.
    if (locale.find('/') != std::string::npos) locale.clear();
    if (locale.size() <= 1) return;

    std::string path = catalogue_path(locale_root);
    if (!sys::file_exists(path)) cut_locale_at('@', locale_root, path);
    if (!sys::file_exists(path)) cut_locale_at('_', locale_root, path);
    if (sys::file_exists(path)) load_catalogue(sys::read_file(path));
}

const std::string& tr(const std::string& id) {
    if (catalogue.empty()) return id;
    const auto it = catalogue.find(id);
    return it != catalogue.end() ? it->second : id;
}

const std::string& get_locale() {
    return locale;
}

std::string locale_dir() {
    return system_locale_root + locale;
}

}  // namespace i18n
