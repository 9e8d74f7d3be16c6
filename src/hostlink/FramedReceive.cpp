// The one receive loop of a framed host answer.
#include "hostlink/FramedReceive.h"

#include <algorithm>
#include <cstring>

namespace FramedReceive {

namespace {

void run(const std::function<void(const Progress&)>& step, const Progress& progress) {
    if (step) step(progress);
}

// Bytes the next receive asks for: one chunk at most, never past the room, and never past the
// total when the plan says so.
unsigned askFor(const Plan& plan, const Progress& p, std::size_t room) {
    std::size_t ask = std::min<std::size_t>(plan.chunkBytes, room - p.received);
    if (plan.askWithinTotal && p.known) ask = std::min<std::size_t>(ask, p.total - p.received);
    return static_cast<unsigned>(ask);
}

// Judges the header after a receive: Complete while the read goes on, or the end it makes.
End judgeHeader(const Plan& plan, const HeaderReader& header, Result& r, std::size_t room) {
    Progress& p = r.progress;
    unsigned long total = 0;
    switch (header(r.data, p.received, &total)) {
        case HostFrame::HEADER_OK:
            break;
        case HostFrame::HEADER_INCOMPLETE:
            if (plan.headerOnFirstReceive) return End::HeaderIncomplete;
            if (!plan.unreadableHeaderIsWhole || p.received < room) return End::Complete;
            total = p.received;
            break;
        case HostFrame::HEADER_INVALID:
            if (!plan.unreadableHeaderIsWhole) return End::HeaderInvalid;
            total = p.received;
            break;
    }
    p.known = true;
    p.total = total;
    return End::Complete;
}

// Takes the total in: the caller's step, the size check and the move to the caller's buffer.
bool takeTotal(const Plan& plan, const Steps& steps, Result& r, std::size_t* room) {
    Progress& p = r.progress;
    run(steps.announced, p);
    if (p.total > plan.maxTotal) return false;
    char* moved = steps.moveTo ? steps.moveTo(p) : nullptr;
    if (moved != nullptr) {
        std::memcpy(moved, r.data, std::min<std::size_t>(p.received, p.total));
        r.data = moved;
        *room = p.total;
    }
    return true;
}

Result& ended(Result& r, End end) {
    r.end = end;
    return r;
}

constexpr int kDecimal = 10;

// The value of the leading decimal digits of the n characters at data (0 when there are none).
unsigned long leadingDecimal(const char* data, std::size_t n) {
    unsigned long value = 0;
    for (std::size_t i = 0; i < n && data[i] >= '0' && data[i] <= '9'; ++i) {
        value = value * kDecimal + static_cast<unsigned long>(data[i] - '0');
    }
    return value;
}

// Index just after the (field - 1)-th separator within the count bytes, or count when it is
// not in yet.
std::size_t fieldStart(const char* data, std::size_t count, int field, char sep) {
    int passed = 0;
    std::size_t i = 0;
    while (passed < field - 1 && i < count) {
        if (data[i] == sep) ++passed;
        ++i;
    }
    return passed == field - 1 ? i : count;
}

}  // namespace

HeaderReader merchantHeader(std::size_t merchantLen) {
    return [merchantLen](const char* data, std::size_t count, unsigned long* total) {
        return HostFrame::announcedTotal(data, count, merchantLen, total);
    };
}

HeaderReader decimalAt(std::size_t offset, std::size_t digits) {
    return [offset, digits](const char* data, std::size_t count, unsigned long* total) {
        if (count < offset + digits) return HostFrame::HEADER_INCOMPLETE;
        *total = leadingDecimal(data + offset, digits);
        return HostFrame::HEADER_OK;
    };
}

HeaderReader decimalField(int field, std::size_t maxChars, char sep) {
    return [field, maxChars, sep](const char* data, std::size_t count, unsigned long* total) {
        const std::size_t start = fieldStart(data, count, field, sep);
        std::size_t end = start;
        while (end < count && end - start < maxChars && data[end] != sep) ++end;
        const bool ended = end < count && data[end] == sep;
        if (!ended && end - start < maxChars) return HostFrame::HEADER_INCOMPLETE;
        *total = leadingDecimal(data + start, end - start);
        return HostFrame::HEADER_OK;
    };
}

Result receive(PACC::Socket::TCP& socket, const Plan& plan, const HeaderReader& header,
               const Steps& steps) {
    Result r;
    r.data = plan.data;
    Progress& p = r.progress;
    std::size_t room = plan.room;
    for (;;) {
        if (plan.maxReceives > 0 && p.receives >= plan.maxReceives) {
            return ended(r, End::ReceiveLimit);
        }
        if (!plan.fullOnlyWhenMoreArrives && p.received >= room) return ended(r, End::BufferFull);
        if (!socket.RecvDataReady(plan.waitSeconds)) return ended(r, End::TimedOut);
        if (plan.fullOnlyWhenMoreArrives && p.received >= room) return ended(r, End::BufferFull);
        run(steps.beforeReceive, p);
        unsigned count = 0;
        try {
            socket.receiveMessage(r.data + p.received, &count, askFor(plan, p, room));
        } catch (const PACC::Socket::Exception& e) {
            r.error.emplace(e);
            return ended(r, End::SocketError);
        }
        p.received += count;
        ++p.receives;
        run(steps.afterReceive, p);
        if (!p.known) {
            const End end = judgeHeader(plan, header, r, room);
            if (end != End::Complete) return ended(r, end);
            if (!p.known) continue;
            if (!takeTotal(plan, steps, r, &room)) return ended(r, End::TooLong);
        }
        run(steps.counted, p);
        if (p.received >= p.total) return ended(r, End::Complete);
    }
}

}  // namespace FramedReceive
