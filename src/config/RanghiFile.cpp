// Replacement of the card-range file Ranghi.ini through a temporary file and a rename.
#include "config/RanghiFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/WorkDir.h"

namespace RanghiFile {

namespace {

const char* const FILE_NAME = "Ranghi.ini";
const mode_t FILE_MODE = 0666;
const char* const OPEN_FAILED_TEXT =
    "Unable to open the file to write the ranghi Msg, check the log";
const char* const WRITE_FAILED_TEXT = "Unable to write the ranghi string";

// Writes every byte, retrying short writes; false on a failure.
bool writeAll(int fd, const char* text, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string path() {
    return WorkDir::file(FILE_NAME);
}

Outcome replace(const char* text, std::size_t len) {
    const std::string target = path();
    // One temporary name per process: the two servers may receive a file at the same time.
    const std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, FILE_MODE);
    if (fd < 0) return Outcome::OpenFailed;
    bool written = writeAll(fd, text, len) && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Outcome::WriteFailed;
    }
    return Outcome::Replaced;
}

const char* failureText(Outcome outcome) {
    switch (outcome) {
        case Outcome::OpenFailed:
            return OPEN_FAILED_TEXT;
        case Outcome::WriteFailed:
            return WRITE_FAILED_TEXT;
        case Outcome::Replaced:
            break;
    }
    return "";
}

}  // namespace RanghiFile
