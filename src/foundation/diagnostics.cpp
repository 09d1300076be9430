#include "foundation/diagnostics.hpp"

#include <atomic>
#include <iostream>
#include <streambuf>

#include "foundation/threading.hpp"

namespace diagnostics {

namespace {

// Null: standard error.
std::atomic<std::ostream*> redirected{nullptr};

// Taken around every write into a redirected stream and around changing or reading it, so that
// loader threads and the main thread can report into one capture at once. Never destroyed:
// threads may still report while statics are torn down.
threading::mutex& redirect_mutex() {
    static threading::mutex* m = new threading::mutex;
    return *m;
}

// Each thread formats into a stream of its own (a shared stream's state would be written by
// all of them) and hands every piece of text to the redirected stream under the mutex.
class forwarding_buffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        forward(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        forward(s, n);
        return n;
    }
    int sync() override {
        threading::lock l(redirect_mutex());
        if (std::ostream* target = redirected.load()) target->flush();
        return 0;
    }

private:
    static void forward(const char* s, std::streamsize n) {
        threading::lock l(redirect_mutex());
        std::ostream* target = redirected.load();
        (target ? *target : std::cerr).write(s, n);
    }
};

std::ostream& forwarding_stream() {
    thread_local forwarding_buffer buffer;
    thread_local std::ostream stream(&buffer);
    return stream;
}

}  // namespace

std::ostream& out() {
    return redirected.load() ? forwarding_stream() : std::cerr;
}

void redirect(std::ostream* stream) {
    threading::lock l(redirect_mutex());
    redirected.store(stream);
}

capture::capture() {
    threading::lock l(redirect_mutex());
    previous_ = redirected.exchange(&collected_);
}

capture::~capture() {
    threading::lock l(redirect_mutex());
    redirected.store(previous_);
}

std::string capture::take() {
    threading::lock l(redirect_mutex());
    std::string text = collected_.str();
    collected_.str(std::string());
    return text;
}

}  // namespace diagnostics
