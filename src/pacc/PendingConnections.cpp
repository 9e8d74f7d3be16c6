// Accepted connections waiting for their first bytes (see PendingConnections.h).
#include "pacc/PendingConnections.h"

#include <unistd.h>

#include <ctime>

namespace PACC {
namespace Socket {

namespace {
constexpr std::size_t kListeningEntry = 0;
constexpr std::size_t kWakeEntry = 1;
constexpr std::size_t kFirstHeldEntry = 2;
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr double kNanosPerSecond = 1e9;

timespec toTimespec(double seconds) {
    if (seconds < 0) seconds = 0;
    timespec limit{};
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_nsec =
        static_cast<long>((seconds - static_cast<double>(limit.tv_sec)) * kNanosPerSecond);
    return limit;
}

// True when the connection has bytes to read, or its peer closed or failed, right now.
bool readableNow(int descriptor) {
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & kReadable) != 0;
}
}  // namespace

PendingConnections::PendingConnections(std::size_t capacity)
    : mCapacity(capacity > 0 ? capacity : 1) {
    mHeld.reserve(mCapacity);
    mEntries.resize(mCapacity + kFirstHeldEntry);
}

PendingConnections::~PendingConnections() {
    for (const Held& held : mHeld) ::close(held.descriptor);
}

bool PendingConnections::hold(int descriptor, Clock::time_point arrival) {
    if (full()) return false;
    mHeld.push_back(Held{descriptor, arrival, false});
    return true;
}

PendingConnections::Activity PendingConnections::wait(int listening, int wake, double seconds) {
    mEntries[kListeningEntry] = pollfd{listening, POLLIN, 0};
    mEntries[kWakeEntry] = pollfd{wake, POLLIN, 0};
    const std::size_t count = kFirstHeldEntry + mHeld.size();
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        mEntries[kFirstHeldEntry + i] = pollfd{mHeld[i].descriptor, POLLIN, 0};
        mHeld[i].ready = false;
    }
    const timespec limit = toTimespec(seconds);
    Activity activity;
    if (::ppoll(mEntries.data(), count, &limit, nullptr) <= 0) return activity;
    activity.incoming = (mEntries[kListeningEntry].revents & POLLIN) != 0;
    activity.woken = (mEntries[kWakeEntry].revents & POLLIN) != 0;
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        mHeld[i].ready = (mEntries[kFirstHeldEntry + i].revents & kReadable) != 0;
    }
    return activity;
}

int PendingConnections::releaseReady() {
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (mHeld[i].ready) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseSilentSince(Clock::time_point cutoff) {
    for (std::size_t i = 0; i < mHeld.size() && mHeld[i].arrival < cutoff; ++i) {
        if (!mHeld[i].ready && !readableNow(mHeld[i].descriptor)) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseOldestSilent() {
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (!mHeld[i].ready && !readableNow(mHeld[i].descriptor)) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseAny() {
    return mHeld.empty() ? -1 : releaseAt(0);
}

int PendingConnections::releaseAt(std::size_t index) {
    const int descriptor = mHeld[index].descriptor;
    mHeld.erase(mHeld.begin() + static_cast<std::ptrdiff_t>(index));
    return descriptor;
}

}  // namespace Socket
}  // namespace PACC
