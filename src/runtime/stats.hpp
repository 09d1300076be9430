// Play statistics sent to the statistics server. So far only the HTTP upload exists.
#pragma once

#include <string>

namespace stats {

// Posts the body to "/cgi-bin/" + command on the statistics server (port 80), synchronously.
// True when the whole request was sent; a failure is printed ("STATS ERROR: ...") and gives
// false. No reply is read.
bool upload(const std::string& body, const std::string& command);

}  // namespace stats
