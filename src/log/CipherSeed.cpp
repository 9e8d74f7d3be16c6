// Per-process seeding of the generator of the log cipher's initial blocks.
#include "log/CipherSeed.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Log {

namespace {

constexpr char URANDOM[] = "/dev/urandom";
constexpr unsigned PID_SHIFT = 16;

// The process that seeded last (0: none yet).
std::atomic<pid_t> seededProcess{0};

std::mutex& seedMutex() {
    static std::mutex mutex;
    return mutex;
}

bool kernelSeed(unsigned& seed) {
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
        return true;
    }
    const int fd = ::open(URANDOM, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::read(fd, &seed, sizeof seed) == static_cast<ssize_t>(sizeof seed);
    ::close(fd);
    return read;
}

// Clock and process id, for a system without a readable random source.
unsigned fallbackSeed() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<unsigned>(now.tv_sec) ^ static_cast<unsigned>(now.tv_nsec) ^
           (static_cast<unsigned>(::getpid()) << PID_SHIFT);
}

}  // namespace

void seedInitialBlocks() {
    const pid_t self = ::getpid();
    if (seededProcess.load(std::memory_order_acquire) == self) return;
    std::lock_guard<std::mutex> lock(seedMutex());
    if (seededProcess.load(std::memory_order_relaxed) == self) return;
    unsigned seed = 0;
    if (!kernelSeed(seed)) seed = fallbackSeed();
    std::srand(seed);
    seededProcess.store(self, std::memory_order_release);
}

}  // namespace Log
