// Assertion report of the thread and socket layer.
#include "pacc/PaccAssert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PACC {

void assertFailed(const char* file, int line, const char* text) {
    // Prints only the name after the last '/', so "src/pacc/SocketPort.cpp" shows as
    // "SocketPort.cpp"; a path without '/' prints whole.
    const char* slash = std::strrchr(file, '/');
    const char* name = slash != nullptr ? slash + 1 : file;
    std::fprintf(stderr,
                 "\n***** PACC assert failed *****\nin %s:%d\n%s\n"
                 "******************************\n",
                 name, line, text);
    // Flushed by hand, since _Exit below need not flush open streams.
    std::fflush(stderr);
    std::_Exit(255);
}

}  // namespace PACC
