// A directory under the test root that the process making it owns while it lives.
#include "support/owned_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

// A sweep may remove a directory between its making and its lock: a new name is tried then.
constexpr int ATTEMPTS = 8;
constexpr std::size_t MAX_PATTERN = 256;

// Locks the directory through a descriptor left open; false when the lock failed or the
// directory was removed before the lock was taken (a removed directory has no link).
bool holdLock(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return true;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
}

}  // namespace

bool makeOwnedDir(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    char original[MAX_PATTERN];
    if (length >= sizeof original) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(original, pattern, length + 1);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::memcpy(pattern, original, length + 1);
        if (::mkdtemp(pattern) == nullptr) return false;
        errno = 0;
        if (holdLock(pattern)) return true;
        if (errno != 0 && errno != ENOENT) return false;
    }
    errno = EAGAIN;
    return false;
}

}  // namespace testsupport
