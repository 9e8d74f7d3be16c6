// Terminal frame codec of the PIN pad emulator: STX, body, ETX, LRC frames and the three-byte
// ACK and NAK, built and found again in a received byte stream. It is written apart from the
// terminal driver's frame code, so that the emulator checks the driver independently.
//
// Every length is an explicit byte count: a body may hold any byte but ETX, and an LRC of 0x00
// is a byte like any other.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace pinpadsim {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;
constexpr unsigned char kAckCode = 0x06;
constexpr unsigned char kNakCode = 0x15;
constexpr unsigned char kLrcSeed = 0x7F;
constexpr std::size_t kControlLength = 3;  // ACK or NAK: code, ETX, LRC
constexpr std::size_t kFrameOverhead = 3;  // STX, ETX, LRC around the body

// 0x7F exclusive-or each of the `count` bytes.
unsigned char lrc(const char* data, std::size_t count);
// STX, body, ETX, then the LRC of every byte from STX through ETX.
std::string frame(const std::string& body);
// STX "HANDSHAKE" ETX: sent after a display frame, without LRC.
std::string handshake();
// 06 03 7A.
std::string ack();
// 15 03 69.
std::string nak();
// Bytes as blank-separated pairs of hexadecimal digits ("02 31 03 4d").
std::string hex(const std::string& bytes);

// One thing the driver sent, as the splitter found it.
struct Unit {
    enum class Kind {
        Frame,      // STX up to the first ETX, then one LRC byte
        Ack,        // exactly 06 03 7A
        Nak,        // exactly 15 03 69
        Handshake,  // exactly STX "HANDSHAKE" ETX, no LRC after it
        Other,      // bytes outside any frame or control code, or what a new connection cut off
    };
    Kind kind = Kind::Other;
    std::string bytes;       // as received
    std::string body;        // Frame: the bytes between STX and ETX
    bool lrcOk = false;      // Frame: the last byte is the LRC of the rest
    Clock::time_point at{};  // arrival of the read that brought its last byte
};

// "frame <hex>", "frame with a wrong LRC <hex>", "ACK", "NAK", "HANDSHAKE" or "bytes <hex>".
std::string describe(const Unit& unit);

// How the driver frames what it sends: STX, body, ETX, LRC (with ACK and NAK), or the CB2 frames
// of Castles terminals (type, two length bytes, items, check byte).
enum class Framing { Terminal, Cb2 };

// Finds frames, ACK and NAK in a byte stream fed in any pieces (CB2 framing: CB2 frames, whose
// unit body is the frame without its check byte). A frame or control code that
// has begun stays pending until its last byte comes; bytes outside them gather into one Other
// unit, handed out when the next frame or code begins or when the link goes quiet.
class Splitter {
  public:
    explicit Splitter(Framing framing = Framing::Terminal) : framing_(framing) {}
    void feed(const char* data, std::size_t count, Clock::time_point at, std::vector<Unit>& out);
    // The link was quiet for a while: gathered stray bytes become one Other unit.
    void quiet(std::vector<Unit>& out);
    // A new connection begins: everything pending becomes one Other unit.
    void restart(std::vector<Unit>& out);
    // Bytes of a frame or code that has begun and not ended, after any stray bytes.
    std::string pending() const { return stray_ + buffer_; }

  private:
    bool takeFrame(std::vector<Unit>& out);
    bool takeCb2Frame(std::vector<Unit>& out);
    bool takeControl(std::vector<Unit>& out);
    void moveToStray();
    void flushStray(std::vector<Unit>& out);

    Framing framing_;
    std::string buffer_;  // unread bytes, from a frame or code start when one is pending
    std::string stray_;
    Clock::time_point at_{};       // the latest read
    Clock::time_point strayAt_{};  // the read of the latest stray byte
};

}  // namespace pinpadsim
