// Level documents: level names turned into level files, the process-wide cache of parsed
// documents, the read-ahead of documents on threads of their own, and the known levels.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"

// A level or package name that would lead outside the level folders.
class level_name_error : public std::runtime_error {
public:
    explicit level_name_error(const std::string& message) : std::runtime_error(message) {}
};

// Empty when the name is safe to turn into a path (relative, no ".." part, no NUL) and has one
// or two parts; else what is wrong with it.
std::string level_name_problem(const std::string& name);
// Throws level_name_error for a name that is absolute or has a ".." part. The count of parts is
// left to the callers' own checks.
void check_level_name(const std::string& name);
// Throws level_name_error for a package name that is empty, holds a "/" or begins with ".".
void check_package_name(const std::string& pkg);

// The document of a level name, shared with the cache: never change it. "save.cfg" and
// "autosave.cfg" are read anew each time and throw ksn::parse_error when they do not parse.
// Waits for a read-ahead of the name that is still running, so a document is parsed once.
ksn::const_node_ptr load_level_ksn(const std::string& name);
// Reads and parses the level file now and stores it in the cache.
void load_level_ksn_nowait(const std::string& name);
// Starts reading the document ahead on a thread of its own. Main thread.
void preload_level_ksn(const std::string& name);
void clear_level_ksn_cache();
// Joins every read-ahead thread; the program entry calls it before exit. Main thread.
void wait_for_level_ksn_loaders();
// Every level name of the level folder and of the packages, sorted.
std::vector<std::string> get_known_levels();

// How many times a level file was read and parsed in this run (tests and benchmarks).
int level_ksn_parse_count();

// Whole levels by name, and the next levels built ahead on threads of their own. Kept apart
// from the documents above: a preload constructs a whole level, and reaches the documents only
// through the level constructor.
class level;

// A level constructed and finished (new to the caller, who holds it through a level_ptr): the
// finished preload of the name when there is one, else constructed now. A preload that failed
// because it needed the main thread is constructed again here; any other failure of a preload
// is thrown here, as if the level had been constructed here. Main thread.
level* load_level(const std::string& name);
// Starts constructing the level on a thread of its own unless the name is already being
// preloaded or waits to be taken. An empty name ends the program. Main thread.
void preload_level(const std::string& lvl);
// Joins every preload thread and deletes the levels nobody took. Main thread, at exit.
void wait_for_level_loaders();
// True on a preload thread: what must happen on the main thread (taking the shared HUD, reading
// variables that may name serialized objects) waits for load_level.
bool on_level_preload_thread();

// Held by the program entry for the whole run, so that the preload threads are joined on every
// way out, exceptions included.
class load_level_manager {
public:
    load_level_manager() = default;
    ~load_level_manager();
    load_level_manager(const load_level_manager&) = delete;
    load_level_manager& operator=(const load_level_manager&) = delete;
};
