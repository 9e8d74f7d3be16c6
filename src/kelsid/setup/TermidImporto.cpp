// kelsid's reader and writer of the last terminal id and the last amount: a missing or
// unusable file reads as its default, a save replaces the whole file.
#include "kelsid/setup/TermidImporto.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "base/TerminalFiles.h"
#include "base/WorkDir.h"
#include "kelsid/setup/KelsidConstants.h"

namespace {

// A file of this many bytes or more is no value: its default is used.
constexpr std::size_t READ_LIMIT = 1024;

// Reads at most READ_LIMIT bytes of the file into area (READ_LIMIT + 1 bytes), terminated
// after them; the number read (0 when the file is missing or unreadable).
std::size_t readFile(const char* name, char* area) {
    std::size_t got = 0;
    const int fd = ::open(WorkDir::file(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (got < READ_LIMIT) {
            const ssize_t n = ::read(fd, area + got, READ_LIMIT - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    area[got] = '\0';
    return got;
}

}  // namespace

int LeggiTermidImporto(bool termid, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return 1;
    char area[READ_LIMIT + 1];
    const std::size_t got = readFile(termid ? TERMIDLOGFILE : IMPORTOLOGFILE, area);
    const bool usable = got > 0 && got < READ_LIMIT;
    const char* value = usable ? area : (termid ? DEFAULT_TERMID : DEFAULT_IMPORTO);
    std::memset(out, 0, capacity);
    copyText(out, capacity, value);
    return 1;
}

void SalvaTermidImporto(const char* name, const char* value) {
    TerminalFiles::save(name, value);
}
