// The one lock of the process-wide tile tables: tile definitions by id and their palette users,
// the regex pool, the match memo, the tile pattern lists and the multi-tile pattern list. The main
// thread, the level preload threads and the editor's tile-rebuild worker all reach them.
#pragma once

namespace tiles {

// Taken by every operation that reads or writes those tables: loading pattern files, building
// and destroying tile definitions, opening a palette scope, pool look-ups, candidate refreshes
// and whole tile builds. A thread that already holds it may take it again (a build refreshes,
// a pattern load builds definitions), so nesting never deadlocks.
class tile_tables_lock {
public:
    tile_tables_lock();
    ~tile_tables_lock();
    tile_tables_lock(const tile_tables_lock&) = delete;
    tile_tables_lock& operator=(const tile_tables_lock&) = delete;
};

}  // namespace tiles
