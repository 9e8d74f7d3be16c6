// The one-value files of the working directory (last terminal id, last amount): each save
// replaces the whole content.
#include "base/TerminalFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/WorkDir.h"

namespace TerminalFiles {

namespace {

constexpr mode_t FILE_MODE = 0666;

// Writes every byte, retrying short and interrupted writes; stops at the first failure.
void writeAll(int fd, const char* text, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void save(const char* name, const char* value) {
    if (name == nullptr || *name == '\0') return;
    const std::string path = WorkDir::file(name);
    // Emptied on open: a shorter value never leaves the tail of a longer one behind.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FILE_MODE);
    if (fd < 0) return;
    if (value != nullptr) writeAll(fd, value, std::strlen(value));
    ::close(fd);
}

}  // namespace TerminalFiles
