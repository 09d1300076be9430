#include "foundation/asserts.hpp"

#include <cstdlib>
#include <iostream>

namespace fatal {

void report(const char* file, int line, const char* kind, const std::string& message) {
    std::cerr << file << ":" << line << kind << message << std::endl;
    std::abort();
}

}  // namespace fatal
