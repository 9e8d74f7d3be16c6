// The PIN pad frame, its check byte and its check.
#include "terminal/TerminalFrame.h"

#include <cstring>

namespace TerminalFrame {

// Example: ACK's check byte is 0x7F ^ 0x06 ^ 0x03 = 0x7A, matching its third byte.
unsigned char lrc(const unsigned char* data, std::size_t len) {
    unsigned char value = LRC_SEED;
    for (std::size_t i = 0; i < len; ++i) value ^= data[i];
    return value;
}

std::size_t build(const char* body, std::size_t len, unsigned char* out, std::size_t capacity) {
    // Testing capacity first keeps capacity - OVERHEAD from wrapping; a null body is accepted only
    // when len is 0.
    if (out == nullptr || (body == nullptr && len > 0) || capacity < OVERHEAD ||
        len > capacity - OVERHEAD)
        return 0;
    out[0] = STX;
    if (len > 0) std::memcpy(out + 1, body, len);
    out[len + 1] = ETX;
    // The LRC covers STX, body and ETX, the len + 2 bytes written so far.
    out[len + 2] = lrc(out, len + 2);
    return len + OVERHEAD;
}

std::size_t lastOutcomeRequest(unsigned char* out, std::size_t capacity) {
    // sizeof counts the terminator, hence the - 1: 22 body bytes, 25 framed.
    static constexpr char kBody[] = "000000000G000000000000";
    return build(kBody, sizeof kBody - 1, out, capacity);
}

bool isControl(const unsigned char* data, std::size_t len,
               const unsigned char (&control)[CONTROL_LENGTH]) {
    return data != nullptr && len == CONTROL_LENGTH &&
           std::memcmp(data, control, CONTROL_LENGTH) == 0;
}

namespace {

// Length of the received text: up to its first NUL, or every byte.
std::size_t textLength(const unsigned char* frame, std::size_t len, Extent extent) {
    // With Extent::Text an early NUL shortens the searched text, so an ETX behind it is not found.
    if (extent == Extent::Received) return len;
    return strnlen(reinterpret_cast<const char*>(frame), len);
}

}  // namespace

bool framed(const unsigned char* frame, std::size_t len, Extent extent) {
    if (frame == nullptr || len < 2) return false;
    if (std::memchr(frame, ETX, textLength(frame, len, extent)) == nullptr) return false;
    return frame[0] == STX && frame[len - 2] == ETX;
}

Check check(const unsigned char* frame, std::size_t len, Extent extent) {
    if (!framed(frame, len, extent)) return Check::Rejected;
    // The first ETX of the text closes the LRC range.
    const std::size_t text = textLength(frame, len, extent);
    // frameLrc stops at the first ETX, so an ETX inside the body ends the range before len - 2.
    if (frameLrc(frame, text) == frame[len - 1]) return Check::Valid;
    // Example: a 20-byte text with a wrong LRC gives WrongLrcLong; a 13-byte one gives Rejected.
    return text > LENIENT_ABOVE ? Check::WrongLrcLong : Check::Rejected;
}

unsigned char frameLrc(const unsigned char* frame, std::size_t len) {
    if (frame == nullptr) return LRC_SEED;
    const void* etx = std::memchr(frame, ETX, len);
    // The range includes the ETX itself.
    const std::size_t range =
        etx == nullptr
            ? len
            : static_cast<std::size_t>(static_cast<const unsigned char*>(etx) - frame) + 1;
    return lrc(frame, range);
}

}  // namespace TerminalFrame
