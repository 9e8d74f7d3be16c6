// Wake-up of poll() waiters through an eventfd.
#include "pacc/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace PACC {

WakeSignal::WakeSignal() : mDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
    if (mDescriptor >= 0) ::close(mDescriptor);
}

void WakeSignal::raise() {
    if (mDescriptor < 0) return;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is raised already.
    if (::write(mDescriptor, &one, sizeof one) < 0) return;
}

void WakeSignal::clear() {
    if (mDescriptor < 0) return;
    std::uint64_t count = 0;
    // Nothing to read (EAGAIN) is cleared already.
    if (::read(mDescriptor, &count, sizeof count) < 0) return;
}

}  // namespace PACC
