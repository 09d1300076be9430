#include "tiles/regex_pool.hpp"

#include <deque>
#include <map>

#include "foundation/diagnostics.hpp"
#include "tiles/tile_tables_lock.hpp"

namespace {

// Guarded by the tile tables lock. A deque keeps every expression where it was made, so a handle
// never dangles; nothing is ever removed.
struct pool_record {
    std::deque<boost::regex> expressions;
    std::map<std::string, regex_handle> handles;
};

pool_record& pool() {
    // Never destroyed: definitions that other objects free at exit still reach it.
    static pool_record& record = *new pool_record;
    return record;
}

std::uintptr_t address_of(const boost::regex& r) {
    return reinterpret_cast<std::uintptr_t>(&r);
}

}  // namespace

regex_handle empty_regex() {
    tiles::tile_tables_lock lock;
    static const regex_handle handle = [] {
        pool().expressions.emplace_back("^$");
        return regex_handle(address_of(pool().expressions.back()));
    }();
    return handle;
}

regex_handle get_regex_from_pool(const std::string& text) {
    if (text.empty()) return empty_regex();
    tiles::tile_tables_lock lock;
    pool_record& p = pool();
    regex_handle& stored = p.handles[text];
    if (stored.null()) {
        const bool negated = text[0] == '!';
        // Compiled first, so that an expression that throws leaves no half-made entry behind.
        boost::regex compiled(negated ? text.substr(1) : text);
        p.expressions.push_back(std::move(compiled));
        stored = regex_handle(address_of(p.expressions.back()) | (negated ? 1 : 0));
    }
    return stored;
}

regex_handle get_cell_regex(const std::string& text) {
    try {
        return get_regex_from_pool(text);
    } catch (const boost::regex_error& e) {
        throw cell_expression_error{text, e.what()};
    }
}

void report_cell_expression_error(const std::string& file, const cell_expression_error& e) {
    diagnostics::out() << "ERROR: IN TILE PATTERN FILE " << file << " THE CELL EXPRESSION '"
                       << e.cell << "' DOES NOT COMPILE (" << e.reason
                       << "); THE RULE IS LEFT OUT\n";
}
