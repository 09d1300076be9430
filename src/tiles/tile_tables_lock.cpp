#include "tiles/tile_tables_lock.hpp"

#include <mutex>

namespace tiles {

namespace {

std::recursive_mutex& tables_mutex() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static std::recursive_mutex& m = *new std::recursive_mutex;
    return m;
}

}  // namespace

tile_tables_lock::tile_tables_lock() {
    tables_mutex().lock();
}

tile_tables_lock::~tile_tables_lock() {
    tables_mutex().unlock();
}

}  // namespace tiles
