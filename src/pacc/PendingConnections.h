// Accepted connections whose request is not in yet, oldest first, with the bytes each has sent
// so far, and the one poll that waits for any of them together with the listening socket and a
// wake-up.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace PACC {
namespace Socket {

// Holds at most `capacity` descriptors with the time each arrived, the time of its last bytes
// and a fixed room of `requestBytes` for what it has sent. wait() polls them with the
// listening and wake descriptors and reads, without blocking, what the readable ones have
// waiting. A connection becomes due when its bytes are a whole request (the owner's test),
// fill its room, or its peer ends or fails; markStalled() makes the others due on time. The
// release calls give a descriptor back to the caller, who closes it from then on. Whatever is
// still held on destruction is closed. Not thread-safe: one thread uses it (the listener's,
// under the accept lock). Every room is allocated once, here.
class PendingConnections {
  public:
    using Clock = std::chrono::steady_clock;
    // True when the length bytes a connection has sent are a whole request: none is waited
    // for after them.
    using CompleteTest = std::function<bool(const char* bytes, std::size_t length)>;

    // What one wait() saw beside the held connections.
    struct Activity {
        bool incoming = false;  // the listening socket has a connection to accept
        bool woken = false;     // the wake descriptor is readable
    };

    // A capacity of 0 holds one; a room of 0 holds one byte; without a test, only a full room,
    // an ended peer or markStalled() make a connection due.
    PendingConnections(std::size_t capacity, std::size_t requestBytes, CompleteTest complete);
    ~PendingConnections();
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    std::size_t size() const { return mHeld.size(); }
    std::size_t capacity() const { return mCapacity; }
    std::size_t requestBytes() const { return mRoom; }
    bool full() const { return mHeld.size() >= mCapacity; }

    // Takes descriptor over; false (and the descriptor left to the caller) when full.
    bool hold(int descriptor, Clock::time_point arrival);

    // One poll of up to `seconds` over listening, wake (either ignored below 0) and every held
    // connection that is not due; then reads what each readable one has waiting, as far as its
    // room goes, and makes it due where the rule above says so.
    Activity wait(int listening, int wake, double seconds);

    // Makes due every connection that has sent part of a request and then nothing since
    // pauseCutoff, or that has sent part and arrived before arrivalCutoff.
    void markStalled(Clock::time_point pauseCutoff, Clock::time_point arrivalCutoff);

    // The oldest due connection; its bytes are copied into out (outSize characters: as many as
    // fit, the rest of out cleared) and their count stored in *length. -1 when none is due.
    int releaseDue(char* out, std::size_t outSize, std::size_t* length);
    // The oldest connection that arrived before cutoff and has still sent nothing; -1 when none.
    int releaseSilentSince(Clock::time_point cutoff);
    // The oldest connection that has still sent nothing; -1 when every held one has.
    int releaseOldestSilent();
    // The connection whose begun request has waited longest (it arrived first) and is not due;
    // -1 when no held connection is such.
    int releaseLongestWaiting();
    // Any held connection, oldest first; -1 when none is held.
    int releaseAny();

    // True when a held connection has sent nothing so far (as of the last wait()).
    bool anySilent() const;
    // Arrival of the oldest held connection; only when size() > 0.
    Clock::time_point oldestArrival() const { return mHeld.front().arrival; }
    // The first moment a held connection reaches a limit: its arrival plus silence, and for one
    // that has sent part of a request also its last bytes plus pause; now for a due one;
    // Clock::time_point::max() when none is held.
    Clock::time_point nextLimit(Clock::duration silence, Clock::duration pause) const;

  private:
    struct Held {
        int descriptor;
        Clock::time_point arrival;
        Clock::time_point lastBytes;
        std::size_t room;    // index of its room in mBytes
        std::size_t length;  // bytes received so far
        bool due;
    };

    void gather(Held& held, Clock::time_point now);
    bool silent(const Held& held) const;
    int releaseAt(std::size_t index);

    std::size_t mCapacity;
    std::size_t mRoom;
    CompleteTest mComplete;
    std::vector<Held> mHeld;              // oldest first; never grows past mCapacity
    std::vector<pollfd> mEntries;         // listening, wake, then the held ones; mCapacity + 2
    std::vector<char> mBytes;             // mCapacity rooms of mRoom bytes
    std::vector<std::size_t> mFreeRooms;  // rooms no held connection uses
};

}  // namespace Socket
}  // namespace PACC
