#include "level/load_level.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/preprocessor.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"
#include "graphics/texture.hpp"
#include "level/level.hpp"
#include "level/package.hpp"

namespace {

struct cache_entry {
    ksn::const_node_ptr doc;
    // A thread is reading the file; others wait for it instead of reading it again.
    bool loading = false;
};

// The cache and the read-ahead threads. The mutex guards both maps and is taken by every
// loading thread; threads are joined with it released. Kept until exit and never destroyed, so
// that no thread still running at exit stores into a destroyed map; the program entry joins them.
struct level_ksn_cache {
    threading::mutex mutex;
    threading::condition loaded;
    std::map<std::string, cache_entry> docs;
    std::map<std::string, std::unique_ptr<threading::thread>> loader_threads;
    int parse_count = 0;

    void join_all() {
        for (;;) {
            std::unique_ptr<threading::thread> t;
            {
                threading::lock l(mutex);
                if (loader_threads.empty()) return;
                t = std::move(loader_threads.begin()->second);
                loader_threads.erase(loader_threads.begin());
            }
            t->join();
        }
    }
};

level_ksn_cache& cache() {
    static level_ksn_cache* c = new level_ksn_cache;
    return *c;
}

bool is_saved_game(const std::string& name) {
    return name == "save.cfg" || name == "autosave.cfg";
}

const std::string& base_folder() {
    static const std::string base =
        preferences::load_compiled() ? "data/compiled/level/" : preferences::level_path();
    return base;
}

std::string level_file_path(const std::string& name) {
    const std::vector<std::string> parts = util::split(name, '/');
    if (parts.size() == 1) return base_folder() + name;
    FATAL_CHECK(parts.size() == 2, "UNRECOGNIZED LEVEL PATH FORMAT: " << name);
    return std::string(preferences::user_data_path()) + "/packages/" + parts[0] + "/level/" +
           parts[1];
}

ksn::node_ptr parse_level_text(const std::string& text, const std::string& path) {
    return ksn::parse_ksn(preprocess(text, path), true, nullptr);
}

// Reads the file unless another thread is reading it; then waits for that one's result. A
// read-ahead that fails only reports it and leaves the name unread, so that the level fails
// where it is loaded, not while the player is still in its neighbour.
ksn::const_node_ptr load_into_cache(const std::string& name, bool read_ahead = false) {
    level_ksn_cache& c = cache();
    {
        threading::lock l(c.mutex);
        for (;;) {
            cache_entry& e = c.docs[name];
            if (e.doc) return e.doc;
            if (!e.loading) {
                e.loading = true;
                break;
            }
            c.loaded.wait(c.mutex);
        }
    }
    // Left by an exception (memory running out, a harness that turns fatal reports into
    // exceptions), the name is no longer being read, so that no waiter waits for ever.
    struct unread_on_unwind {
        level_ksn_cache& c;
        const std::string& name;
        bool done = false;
        ~unread_on_unwind() {
            if (done) return;
            threading::lock l(c.mutex);
            c.docs.erase(name);
            c.loaded.notify_all();
        }
    } unwind{c, name};
    const std::string path = level_file_path(name);
    ksn::node_ptr doc;
    std::string failure;
    try {
        doc = parse_level_text(sys::read_file(path), path);
    } catch (const ksn::parse_error& e) {
        if (!read_ahead) FATAL_ERROR("ERROR PARSING LEVEL KSN: " << e.message);
        failure = e.message;
    } catch (const std::exception& e) {
        if (!read_ahead) {
            diagnostics::out() << "FAILED TO LOAD " << path << "\n";
            FATAL_ERROR("FAILED TO LOAD");
        }
        failure = e.what();
    }
    unwind.done = true;
    threading::lock l(c.mutex);
    if (doc) {
        ++c.parse_count;
        c.docs[name].doc = doc;
        c.docs[name].loading = false;
    } else {
        diagnostics::out() << "ERROR: COULD NOT READ AHEAD LEVEL '" << name << "': " << failure
                           << "\n";
        c.docs.erase(name);
    }
    c.loaded.notify_all();
    return doc;
}

}  // namespace

std::string level_name_problem(const std::string& name) {
    if (name.find('\0') != std::string::npos) return "it holds a NUL character";
    if (!name.empty() && name[0] == '/') return "it is an absolute path";
    const std::vector<std::string> parts = util::split(name, '/');
    for (const std::string& p : parts) {
        if (p == "..") return "it has a \"..\" part";
    }
    if (parts.empty() || parts.size() > 2) return "it has neither one part nor two";
    return std::string();
}

void check_level_name(const std::string& name) {
    const std::string problem = level_name_problem(name);
    // The count of parts has fatal checks of its own.
    if (!problem.empty() && problem != "it has neither one part nor two") {
        throw level_name_error("ILLEGAL LEVEL NAME '" + name + "': " + problem);
    }
}

void check_package_name(const std::string& pkg) {
    std::string trimmed = pkg;
    util::strip(trimmed);
    if (trimmed.empty() || trimmed[0] == '.' || pkg.find('/') != std::string::npos ||
        pkg.find('\0') != std::string::npos) {
        throw level_name_error("ILLEGAL PACKAGE NAME '" + pkg + "'");
    }
}

ksn::const_node_ptr load_level_ksn(const std::string& name) {
    if (is_saved_game(name)) {
        const std::string path =
            name == "save.cfg" ? preferences::save_file_path() : preferences::auto_save_file_path();
        return parse_level_text(sys::read_file(path), path);
    }
    check_level_name(name);
    level_ksn_cache& c = cache();
    std::unique_ptr<threading::thread> reader;
    {
        threading::lock l(c.mutex);
        auto t = c.loader_threads.find(name);
        if (t != c.loader_threads.end()) {
            reader = std::move(t->second);
            c.loader_threads.erase(t);
        }
    }
    if (reader) reader->join();
    return load_into_cache(name);
}

void load_level_ksn_nowait(const std::string& name) {
    check_level_name(name);
    load_into_cache(name);
}

void preload_level_ksn(const std::string& name) {
    if (is_saved_game(name)) return;
    if (!level_name_problem(name).empty()) {
        diagnostics::out() << "ERROR: NOT READING AHEAD LEVEL '" << name
                           << "': " << level_name_problem(name) << "\n";
        return;
    }
    level_ksn_cache& c = cache();
    threading::lock l(c.mutex);
    if (c.docs.count(name) || c.loader_threads.count(name)) return;
    c.loader_threads[name].reset(new threading::thread([name] { load_into_cache(name, true); }));
}

void clear_level_ksn_cache() {
    level_ksn_cache& c = cache();
    threading::lock l(c.mutex);
    // A document still being read stays, so that its waiters find it.
    for (auto i = c.docs.begin(); i != c.docs.end();) {
        if (i->second.loading) {
            ++i;
        } else {
            i = c.docs.erase(i);
        }
    }
}

void wait_for_level_ksn_loaders() {
    cache().join_all();
}

std::vector<std::string> get_known_levels() {
    std::vector<std::string> names;
    sys::get_files_in_dir(preferences::level_path(), &names, nullptr, true);
    for (const std::string& pkg : package::get_packages()) {
        const std::vector<std::string> ids = package::load_package(pkg);
        names.insert(names.end(), ids.begin(), ids.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int level_ksn_parse_count() {
    threading::lock l(cache().mutex);
    return cache().parse_count;
}

namespace {

// One preloaded level. The entry owns its thread and, until load_level takes it, its level.
struct preload_entry {
    std::unique_ptr<threading::thread> thread;
    // Null until the thread stores its level, and for good when the thread needed the main
    // thread.
    level* result = nullptr;
    // Any other failure of the construction, thrown again by load_level.
    std::exception_ptr error;
};

typedef std::map<std::string, preload_entry> preload_table;

// Guards level_preloads. Taken by load_level, preload_level and each preload thread at its end;
// it may be held while the document cache's mutex is taken, never the other way round. Never
// destroyed, so that no thread still storing its result meets a destroyed mutex.
threading::mutex& level_preload_mutex() {
    static threading::mutex* m = new threading::mutex;
    return *m;
}

// Only the main thread adds or removes entries; a preload thread touches only its own entry's
// result and error, under level_preload_mutex.
preload_table& level_preloads() {
    static preload_table* table = new preload_table;
    return *table;
}

thread_local bool preload_thread = false;

// The body of a preload thread.
struct level_loader {
    std::string name;

    void operator()() const {
        preload_thread = true;
        level* lvl = nullptr;
        std::exception_ptr error;
        try {
            lvl = new level(name, level::from_file());
        } catch (const graphics::texture::worker_thread_error&) {
            diagnostics::out() << "LOAD LEVEL FAILURE: 0 MUST LOAD IN MAIN THREAD\n";
        } catch (...) {
            error = std::current_exception();
        }
        threading::lock l(level_preload_mutex());
        preload_entry& e = level_preloads()[name];
        e.result = lvl;
        e.error = error;
    }
};

std::string address_of(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

}  // namespace

bool on_level_preload_thread() {
    return preload_thread;
}

level* load_level(const std::string& name) {
    diagnostics::out() << "START LOAD LEVEL\n";
    preload_table& preloads = level_preloads();
    std::unique_ptr<level> lvl;
    std::exception_ptr error;
    std::unique_ptr<threading::thread> loader;
    {
        threading::lock l(level_preload_mutex());
        auto found = preloads.find(name);
        if (found == preloads.end()) {
            // Held while constructing, so that no preload of the name starts meanwhile.
            lvl.reset(new level(name, level::from_file()));
            lvl->finish_loading();
            diagnostics::out() << "LOADED LEVEL: " << address_of(lvl.get()) << "\n";
            return lvl.release();
        }
        loader = std::move(found->second.thread);
    }
    // Joined with the mutex released: the thread takes it to store its level.
    if (loader) loader->join();
    loader.reset();
    {
        threading::lock l(level_preload_mutex());
        auto found = preloads.find(name);
        lvl.reset(found->second.result);
        error = found->second.error;
        // Taken out at once, so that a failure below leaves nothing for the exit to delete twice.
        preloads.erase(found);
    }
    if (error) std::rethrow_exception(error);
    if (lvl) {
        lvl->read_deferred();
    } else {
        lvl.reset(new level(name, level::from_file()));
    }
    lvl->finish_loading();
    diagnostics::out() << "FINISH LOAD LEVEL\n";
    return lvl.release();
}

void preload_level(const std::string& lvl) {
    FATAL_CHECK(!lvl.empty(), "!lvl.empty()");
    threading::lock l(level_preload_mutex());
    preload_table& preloads = level_preloads();
    if (preloads.count(lvl)) return;
    // The entry is added before the mutex is released, so the thread always finds it.
    std::unique_ptr<threading::thread> t(new threading::thread(level_loader{lvl}));
    preloads[lvl].thread = std::move(t);
}

void wait_for_level_loaders() {
    // No lock: only the main thread changes the table, and the threads still running take the
    // mutex only to store their own entry's result.
    preload_table& preloads = level_preloads();
    for (auto& p : preloads) {
        if (p.second.thread) p.second.thread->join();
        p.second.thread.reset();
        delete p.second.result;
        p.second.result = nullptr;
    }
    preloads.clear();
}

load_level_manager::~load_level_manager() {
    wait_for_level_loaders();
}
