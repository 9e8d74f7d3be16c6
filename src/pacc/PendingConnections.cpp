// Accepted connections waiting for the rest of their request (see PendingConnections.h).
#include "pacc/PendingConnections.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace PACC {
namespace Socket {

namespace {
// Fixed layout of mEntries: the listening socket, then the wake descriptor, then held connection i
// at kFirstHeldEntry + i.
constexpr std::size_t kListeningEntry = 0;
constexpr std::size_t kWakeEntry = 1;
constexpr std::size_t kFirstHeldEntry = 2;
// Hang-up and error count as readable, so a closed or failed peer is read, meets its end and
// becomes due.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr double kNanosPerSecond = 1e9;
constexpr int kNotPolled = -1;  // poll() skips an entry with a negative descriptor

// Negative seconds become 0, a poll that does not wait; 1.25 gives 1 s and 250000000 ns.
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

PendingConnections::PendingConnections(std::size_t capacity, std::size_t requestBytes,
                                       CompleteTest complete)
    : mCapacity(capacity > 0 ? capacity : 1),
      mRoom(requestBytes > 0 ? requestBytes : 1),
      mComplete(std::move(complete)) {
    mHeld.reserve(mCapacity);
    mEntries.resize(mCapacity + kFirstHeldEntry);
    mBytes.resize(mCapacity * mRoom);
    mFreeRooms.reserve(mCapacity);
    // Rooms are pushed from the highest index down, so back() hands out room 0 first; a capacity
    // of 3 gives {2, 1, 0}.
    for (std::size_t i = mCapacity; i > 0; --i) mFreeRooms.push_back(i - 1);
}

PendingConnections::~PendingConnections() {
    // Released descriptors are no longer in mHeld, so only those still held are closed.
    for (const Held& held : mHeld) ::close(held.descriptor);
}

bool PendingConnections::hold(int descriptor, Clock::time_point arrival) {
    if (full()) return false;
    const std::size_t room = mFreeRooms.back();
    mFreeRooms.pop_back();
    // lastBytes starts at arrival and length at 0; appending keeps mHeld oldest first as long as
    // arrivals are held in order.
    mHeld.push_back(Held{descriptor, arrival, arrival, room, 0, false});
    return true;
}

PendingConnections::Activity PendingConnections::wait(int listening, int wake, double seconds) {
    mEntries[kListeningEntry] = pollfd{listening, POLLIN, 0};
    mEntries[kWakeEntry] = pollfd{wake, POLLIN, 0};
    // Rebuilt on every call, since holds and releases change mHeld between waits.
    const std::size_t count = kFirstHeldEntry + mHeld.size();
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        // A due connection is left out; otherwise its unread bytes or hang-up would end every poll
        // at once.
        const int polled = mHeld[i].due ? kNotPolled : mHeld[i].descriptor;
        mEntries[kFirstHeldEntry + i] = pollfd{polled, POLLIN, 0};
    }
    const timespec limit = toTimespec(seconds);
    Activity activity;
    // A time-out, an interrupting signal or a failure all give an Activity with both flags false
    // and nothing read.
    if (::ppoll(mEntries.data(), count, &limit, nullptr) <= 0) return activity;
    activity.incoming = (mEntries[kListeningEntry].revents & POLLIN) != 0;
    activity.woken = (mEntries[kWakeEntry].revents & POLLIN) != 0;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if ((mEntries[kFirstHeldEntry + i].revents & kReadable) != 0) gather(mHeld[i], now);
    }
    return activity;
}

// Reads what the connection has waiting until none is left, its room is full or its peer ended
// or failed; then tests whether the bytes are a whole request.
void PendingConnections::gather(Held& held, Clock::time_point now) {
    // Room n starts at n * mRoom, e.g. room 2 of 512-byte rooms starts at byte 1024.
    char* room = &mBytes[held.room * mRoom];
    for (;;) {
        // Checked before each recv, since a recv of zero bytes returns 0 and would look like an
        // ended peer.
        if (held.length >= mRoom) {
            held.due = true;
            return;
        }
        const ssize_t got = ::recv(held.descriptor, room + held.length, mRoom - held.length,
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
        if (got > 0) {
            held.length += static_cast<std::size_t>(got);
            held.lastBytes = now;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        held.due = true;  // the peer ended (0) or the connection failed
        return;
    }
    // The test runs once per wait, after draining, and only on a non-empty room.
    if (held.length > 0 && mComplete && mComplete(room, held.length)) held.due = true;
}

void PendingConnections::markStalled(Clock::time_point pauseCutoff,
                                     Clock::time_point arrivalCutoff) {
    for (Held& held : mHeld) {
        // Connections that have sent nothing are left to the silent release calls.
        if (held.length == 0) continue;
        if (held.lastBytes < pauseCutoff || held.arrival < arrivalCutoff) held.due = true;
    }
}

int PendingConnections::releaseDue(char* out, std::size_t outSize, std::size_t* length) {
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (!mHeld[i].due) continue;
        // E.g. 300 bytes held and an outSize of 1024 copy 300 and clear 724; bytes beyond outSize
        // are dropped and *length becomes outSize.
        const std::size_t copied = mHeld[i].length < outSize ? mHeld[i].length : outSize;
        std::memcpy(out, &mBytes[mHeld[i].room * mRoom], copied);
        std::memset(out + copied, 0, outSize - copied);
        *length = copied;
        return releaseAt(i);
    }
    return -1;
}

bool PendingConnections::silent(const Held& held) const {
    // Unlike anySilent(), this asks the socket now, so bytes or a hang-up that came after the last
    // wait() keep a connection from counting as silent.
    return held.length == 0 && !held.due && !readableNow(held.descriptor);
}

bool PendingConnections::anySilent() const {
    for (const Held& held : mHeld) {
        if (held.length == 0 && !held.due) return true;
    }
    return false;
}

int PendingConnections::releaseSilentSince(Clock::time_point cutoff) {
    // The loop stops at the first connection that arrived at or after cutoff, relying on mHeld
    // being oldest first.
    for (std::size_t i = 0; i < mHeld.size() && mHeld[i].arrival < cutoff; ++i) {
        if (silent(mHeld[i])) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseOldestSilent() {
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (silent(mHeld[i])) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseLongestWaiting() {
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        // Connections that have sent nothing, and due ones, are skipped.
        if (mHeld[i].length > 0 && !mHeld[i].due) return releaseAt(i);
    }
    return -1;
}

int PendingConnections::releaseAny() {
    return mHeld.empty() ? -1 : releaseAt(0);
}

PendingConnections::Clock::time_point PendingConnections::nextLimit(Clock::duration silence,
                                                                    Clock::duration pause) const {
    Clock::time_point first = Clock::time_point::max();
    for (const Held& held : mHeld) {
        // E.g. arrival at 10 s, silence 5 s, last bytes at 12 s and pause 1 s give 13 s; a
        // connection that has sent nothing gives 15 s.
        Clock::time_point limit = held.due ? Clock::now() : held.arrival + silence;
        if (held.length > 0 && held.lastBytes + pause < limit) limit = held.lastBytes + pause;
        if (limit < first) first = limit;
    }
    return first;
}

int PendingConnections::releaseAt(std::size_t index) {
    // The descriptor is not closed here; erasing keeps the others in arrival order but shifts
    // their indexes.
    const int descriptor = mHeld[index].descriptor;
    mFreeRooms.push_back(mHeld[index].room);
    mHeld.erase(mHeld.begin() + static_cast<std::ptrdiff_t>(index));
    return descriptor;
}

}  // namespace Socket
}  // namespace PACC
