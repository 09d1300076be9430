/*
 * Writes a fatal report as one line to the diagnostics stream, then ends the program: through the
 * stop handler, which leaves by throwing, or by aborting when none is set.
 */
#include "foundation/asserts.hpp"

#include <cstdlib>
#include <iostream>

#include "foundation/diagnostics.hpp"

namespace fatal {

namespace {
stop_handler current_stop_handler = nullptr;
}

void report(const char* file, int line, const char* kind, const std::string& message) {
    report_only(file, line, kind, message);
    stop();
}

void report_only(const char* file, int line, const char* kind, const std::string& message) {
    diagnostics::out() << file << ":" << line << kind << message << std::endl;
}

void stop() {
    if (current_stop_handler) current_stop_handler();
    // Also reached if a handler returns, so stop still never does.
    std::abort();
}

void set_stop_handler(stop_handler handler) {
    current_stop_handler = handler;
}

}  // namespace fatal
