// The PIN pad frame both servers exchange with the terminal: STX, text body, ETX and the LRC
// check byte; the ACK and NAK control frames; the check of a received frame. Frames are byte
// arrays with explicit lengths: an LRC of 0x00 is a byte like any other.
#pragma once

#include <cstddef>

namespace TerminalFrame {

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char LRC_SEED = 0x7F;
constexpr std::size_t CONTROL_LENGTH = 3;  // ACK and NAK
constexpr std::size_t OVERHEAD = 3;        // STX, ETX and LRC around a body
constexpr unsigned char ACK[CONTROL_LENGTH] = {0x06, ETX, 0x7A};
constexpr unsigned char NAK[CONTROL_LENGTH] = {0x15, ETX, 0x69};
// A frame longer than this passes the check even with a wrong LRC.
constexpr std::size_t LENIENT_ABOVE = 13;

// LRC_SEED folded with exclusive-or over the first len bytes of data.
unsigned char lrc(const unsigned char* data, std::size_t len);

// Builds STX, the len bytes of body, ETX and LRC into out (capacity bytes). Returns the frame
// length, or 0 with out untouched when it does not fit.
std::size_t build(const char* body, std::size_t len, unsigned char* out, std::size_t capacity);

// The request for the outcome of the terminal's last transaction: "000000000", "G", twelve
// "0", framed (25 bytes), into out (capacity bytes). Returns its length, or 0 when it does
// not fit.
std::size_t lastOutcomeRequest(unsigned char* out, std::size_t capacity);

// True when the len bytes of data are exactly the control frame (ACK or NAK).
bool isControl(const unsigned char* data, std::size_t len,
               const unsigned char (&control)[CONTROL_LENGTH]);

// How a received frame of len bytes fares.
enum class Check {
    Valid,         // STX first, ETX before the last byte, the last byte is the LRC
    WrongLrcLong,  // as Valid but with a wrong LRC, in a frame of more than LENIENT_ABOVE bytes
    Rejected,      // no ETX, no STX first, no ETX before the last byte, or a wrong LRC
};

// How much of a received frame the check reads: its text up to the first NUL (kelsid's driver),
// or every received byte (vantor's driver, for which a NUL is a byte like any other).
enum class Extent { Text, Received };

// True when a received frame of len bytes has the frame's shape: an ETX in its text (up to its
// first NUL, or in all len bytes for Extent::Received), STX first and ETX at len - 2. Only such
// a frame has its LRC compared.
bool framed(const unsigned char* frame, std::size_t len, Extent extent = Extent::Text);

// The check of a received frame: the LRC is taken from STX through the first ETX of the text
// (a NUL before it ends the range, and the text ends at its first NUL), and compared with the
// byte at len - 1; the ETX must also stand at len - 2. A wrong LRC is tolerated only in a frame
// whose text (up to its first NUL) is longer than LENIENT_ABOVE bytes. With Extent::Received the
// text is all len bytes.
Check check(const unsigned char* frame, std::size_t len, Extent extent = Extent::Text);

// The LRC of a frame's text: from its first byte through its first ETX (all len bytes when it
// has none).
unsigned char frameLrc(const unsigned char* frame, std::size_t len);

}  // namespace TerminalFrame
