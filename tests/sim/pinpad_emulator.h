// PIN pad emulator for the tests of the terminal drivers: a scripted payment terminal on a
// loopback TCP port or on a pseudo-terminal linked into the device directory, which records
// every byte the driver sends with its time and the frames, ACK and NAK found in them.
//
// Use (an approved Ingenico-family payment):
//   using namespace pinpadsim;
//   PinpadEmulator pad(listenTcp());              // or openPty("ttyUSB0"): <dev dir>/ttyUSB0
//   pad.play({Step::expectFrame(),                // the driver's payment request
//             Step::sendAck(),
//             Step::sendFrame(ingenico::amountRequest()),
//             Step::expectAck(),
//             Step::expectFrame(),                // the amount answer
//             Step::sendAck(),
//             Step::sendFrame(ingenico::payment(), Pieces::byteByByte(2)),
//             Step::expectAck()});
//   ... point the driver at 127.0.0.1:pad.port() (or pad.devicePath()) and run it ...
//   ASSERT_TRUE(pad.waitDone(10000));
//   EXPECT_EQ(pad.failures(), std::vector<std::string>{});
//   std::vector<Unit> seen = pad.units();         // seen[0].body: the payment request's body
//   std::vector<Reply> sent = pad.replies();      // when each reply was owed and written
//
// Threads: one receives (records bytes, splits them into units, takes TCP connections), one
// runs the script. Steps are queued by play() and run in order as they come; an expectation
// takes the oldest unit not yet taken and waits for one up to its time-out. A step that fails
// (an expectation not met or timed out, a send that found nobody to write to) is recorded in
// failures() and the steps queued behind it are dropped; steps played afterwards run again.
// Over TCP a new connection replaces the one before; bytes of a frame that the old one left
// unfinished are recorded as an Other unit that no expectation takes.
// The emulator answers nothing on its own.
//
// Answer times: each Send step that wrote its bytes is kept as a Reply, owed from the arrival
// of the unit the expectation before it took, or from the end of the Send before it when that
// came later (a reply in two sends, ACK then frame, is not counted twice); with neither since
// the script last stood idle, from the moment the step began. A pause between counts as part
// of the reply. Summing sentAt - waitedFrom over a script's replies gives the emulator's own
// time in it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/pinpad_answers.h"
#include "sim/pinpad_codec.h"
#include "sim/pinpad_link.h"

namespace pinpadsim {

constexpr int kExpectMs = 5000;  // default wait of an expectation
constexpr int kSendMs = 5000;    // longest wait for a connection and for room to write

// How a reply is cut for sending.
struct Pieces {
    std::vector<std::size_t> sizes;  // sent in turn; what is left after them goes last
    bool eachByte = false;           // every byte on its own
    int gapMs = 0;                   // pause between two pieces

    static Pieces whole() { return Pieces(); }
    static Pieces of(std::vector<std::size_t> pieceSizes, int pauseMs);
    static Pieces byteByByte(int pauseMs);
    // The bytes cut as told (an empty text gives no piece).
    std::vector<std::string> cut(const std::string& bytes) const;
};

struct Step {
    enum class Kind { Expect, Send, Pause, Close };
    enum class Want { AnyFrame, Body, Ack, Nak, Handshake };

    Kind kind = Kind::Pause;
    Want want = Want::AnyFrame;  // Expect
    std::string bytes;           // Expect Body: the body; Send: the bytes
    Pieces pieces;               // Send
    int ms = 0;                  // Expect: time-out; Pause: length

    // A frame with a right LRC, any body / this body.
    static Step expectFrame(int timeoutMs = kExpectMs);
    static Step expectFrame(const std::string& body, int timeoutMs = kExpectMs);
    static Step expectAck(int timeoutMs = kExpectMs);
    static Step expectNak(int timeoutMs = kExpectMs);
    // STX "HANDSHAKE" ETX (no LRC).
    static Step expectHandshake(int timeoutMs = kExpectMs);
    static Step sendAck(const Pieces& pieces = Pieces::whole());
    static Step sendNak(const Pieces& pieces = Pieces::whole());
    // STX, the body, ETX, LRC (bodies from sim/pinpad_answers.h or any text).
    static Step sendFrame(const std::string& body, const Pieces& pieces = Pieces::whole());
    static Step sendBytes(const std::string& bytes, const Pieces& pieces = Pieces::whole());
    // A reply of nothing: the step passes at once.
    static Step nothing();
    static Step pause(int ms);
    // TCP: closes the driver's connection (it may connect again). Pseudo-terminal: closes the
    // line for good and removes the device link.
    static Step close();

    std::string describe() const;
};

// One reply the script wrote (see the answer times above).
struct Reply {
    int step = 0;                    // its step number, counted as in failures()
    Clock::time_point waitedFrom{};  // when the emulator began to owe it
    Clock::time_point sentAt{};      // when its last byte had been written
};

// One received byte and the time its read returned.
struct TimedByte {
    unsigned char value = 0;
    Clock::time_point at{};
};

class PinpadEmulator {
  public:
    // framing: how the driver's bytes are split into units (CB2 for a Castles terminal).
    explicit PinpadEmulator(std::unique_ptr<Link> link, Framing framing = Framing::Terminal);
    ~PinpadEmulator();
    PinpadEmulator(const PinpadEmulator&) = delete;
    PinpadEmulator& operator=(const PinpadEmulator&) = delete;

    void play(const Step& step);
    void play(const std::vector<Step>& steps);

    unsigned port() const { return link_->port(); }
    std::string devicePath() const { return link_->devicePath(); }
    int connections() const { return link_->connections(); }

    // Every byte received so far, in order.
    std::string received() const;
    std::vector<TimedByte> receivedTimed() const;
    // Every unit found so far, taken by an expectation or not.
    std::vector<Unit> units() const;
    // One text per failed step: "step <n> (<step>): <what happened>".
    std::vector<std::string> failures() const;
    // Every reply written so far, in order.
    std::vector<Reply> replies() const;

    // Each waits up to ms; false when the time ran out first.
    bool waitReceived(std::size_t bytes, int ms) const;
    bool waitUnits(std::size_t count, int ms) const;
    bool waitConnections(int count, int ms) const;
    // No step queued or running.
    bool waitDone(int ms) const;

  private:
    void receiveLoop();
    void receiveRound(std::vector<Unit>& found);
    void scriptLoop();
    bool nextStep(Step& step);
    bool run(const Step& step, std::string& failure);
    bool expect(const Step& step, std::string& failure);
    bool send(const Step& step, std::string& failure);
    void keepReply(Clock::time_point began);
    bool closeLink(std::string& failure);
    bool sleepUnlessStopping(int ms);
    void fail(const std::string& failure);

    std::unique_ptr<Link> link_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    // Record.
    std::vector<TimedByte> bytes_;
    std::vector<Unit> units_;
    std::vector<std::string> failures_;
    std::vector<Reply> replies_;
    // Script.
    std::deque<Step> queue_;
    std::deque<Unit> inbox_;  // units not yet taken by an expectation
    std::string pending_;     // the splitter's pending bytes after the last receive
    bool running_ = false;
    int stepNumber_ = 0;
    bool hangUpWanted_ = false;
    Clock::time_point owedFrom_{};  // script thread: what the next reply is owed from
    Splitter splitter_;             // receive thread only
    std::thread receiver_;
    std::thread scripter_;
};

}  // namespace pinpadsim
