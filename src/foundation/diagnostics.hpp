// The one stream the system writes its reports, warnings and errors to: standard error, unless a
// test or a harness redirects it.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace diagnostics {

std::ostream& out();

// Null puts standard error back. Any thread may write: text meant for a redirected stream is
// handed to it under a lock, so a capture may collect reports of loader threads too. The stream
// must live until it is replaced.
void redirect(std::ostream* stream);

// Collects what is written to the stream while it lives, then puts the previous stream back.
class capture {
public:
    capture();
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // What was written since the capture began or since the last take.
    std::string take();

private:
    std::ostringstream collected_;
    std::ostream* previous_;
};

}  // namespace diagnostics
