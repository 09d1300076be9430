#include "foundation/diagnostics.hpp"

#include <atomic>
#include <iostream>

namespace diagnostics {

namespace {

// Null: standard error.
std::atomic<std::ostream*> redirected{nullptr};

}  // namespace

std::ostream& out() {
    std::ostream* stream = redirected.load();
    return stream ? *stream : std::cerr;
}

void redirect(std::ostream* stream) {
    redirected.store(stream);
}

capture::capture() : previous_(redirected.exchange(&collected_)) {}

capture::~capture() {
    redirected.store(previous_);
}

std::string capture::take() {
    std::string text = collected_.str();
    collected_.str(std::string());
    return text;
}

}  // namespace diagnostics
