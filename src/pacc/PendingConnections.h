// Accepted connections that have not sent yet, oldest first, and the one poll that waits for
// any of them together with the listening socket and a wake-up.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace PACC {
namespace Socket {

// Holds at most `capacity` descriptors with the time each arrived. wait() polls them with the
// listening and wake descriptors; the release calls give a descriptor back to the caller, who
// closes it from then on. Whatever is still held on destruction is closed. Not thread-safe:
// one thread uses it (the listener's, under the accept lock).
class PendingConnections {
  public:
    using Clock = std::chrono::steady_clock;

    // What one wait() saw beside the held connections.
    struct Activity {
        bool incoming = false;  // the listening socket has a connection to accept
        bool woken = false;     // the wake descriptor is readable
    };

    explicit PendingConnections(std::size_t capacity);  // capacity 0 holds one
    ~PendingConnections();
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    std::size_t size() const { return mHeld.size(); }
    std::size_t capacity() const { return mCapacity; }
    bool full() const { return mHeld.size() >= mCapacity; }

    // Takes descriptor over; false (and the descriptor left to the caller) when full.
    bool hold(int descriptor, Clock::time_point arrival);

    // One poll of up to `seconds` over listening, wake (either ignored below 0) and every held
    // connection. Afterwards releaseReady() gives the connections found readable or hung up.
    Activity wait(int listening, int wake, double seconds);

    // The oldest connection the last wait() found readable; -1 when none is left.
    int releaseReady();
    // The oldest connection that arrived before cutoff and has still sent nothing; -1 when none.
    int releaseSilentSince(Clock::time_point cutoff);
    // The oldest connection that has still sent nothing; -1 when every held one has.
    int releaseOldestSilent();
    // Any held connection, oldest first; -1 when none is held.
    int releaseAny();

    // Arrival of the oldest held connection; only when size() > 0.
    Clock::time_point oldestArrival() const { return mHeld.front().arrival; }

  private:
    struct Held {
        int descriptor;
        Clock::time_point arrival;
        bool ready;
    };

    int releaseAt(std::size_t index);

    std::size_t mCapacity;
    std::vector<Held> mHeld;       // oldest first; never grows past mCapacity
    std::vector<pollfd> mEntries;  // listening, wake, then the held ones; mCapacity + 2
};

}  // namespace Socket
}  // namespace PACC
