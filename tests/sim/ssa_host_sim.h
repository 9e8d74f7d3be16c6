// SSA host simulator: takes notification frames (enciphered or clear) and, in its BMP role,
// the terminal's BMP records and the upload reports around them (clear frames of their own type,
// "UPL" for the reports); checks and records every request in the order it came, answers each
// from a script (notifications under the link key of their identifier, everything else under
// the BMP answer key) and takes the status record after a card-range file. In its merchant
// server role it answers the enciphered requests of the merchant payments from one queue per
// operation code (pushFor), before the general script. A drop rule closes, without a byte, every
// connection whose request holds a chosen text, whatever the script says; a step rule answers such
// requests with a step of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

// One notification as the simulator received it.
struct SsaReceived {
    std::string raw;        // the frame bytes as read
    std::string type;       // field 1
    std::string rupp;       // field 2
    std::string clear;      // head as sent (up to its third ';') followed by the deciphered body
                            // (clear frames: as sent, without the check digits)
    long announced = -1;    // the length field
    bool complete = false;  // the announced number of bytes arrived
    bool checkOk = false;   // the check digits match
    // Enciphered requests: the deciphered body alone (trailing zero padding removed) and its
    // third ';' field, the operation code of a merchant request ("DTP", "GST"...). Other
    // types: both empty.
    std::string body;
    std::string code;
    // When the request was read, and when the last byte of the answer went out (the clock's
    // epoch: no answer sent).
    std::chrono::steady_clock::time_point readAt;
    std::chrono::steady_clock::time_point answeredAt;
    bool dropped = false;  // closed without a byte by the drop rule
};

// What the simulator does with one connection.
struct SsaStep {
    enum class After { Close, Hold };

    bool readRequest = true;
    // Answer body (fields 4 onwards, each closed by ';'), enciphered and framed with the
    // request's type and identifier. Ignored when raw is set.
    std::string body;
    // The 16 hexadecimal digits of the key the body is enciphered under; empty: the link key of
    // the request's identifier for a notification (either notification type), the BMP answer
    // key for any other request (a BMP record, an upload report).
    std::string answerKeyHex;
    bool useRaw = false;
    std::string raw;                      // bytes sent exactly as given
    bool badCheck = false;                // check digits off by one
    bool silent = false;                  // send nothing
    std::size_t cut = std::string::npos;  // send only this many bytes of the answer
    std::vector<std::size_t> chunks;      // sizes of the chunks sent in turn (rest at the end)
    int pauseMs = 150;                    // pause between chunks
    After after = After::Close;           // Hold: keep the connection until the client closes
    int holdMs = 60000;                   // Hold: the longest the connection is kept
    bool expectStatus = false;            // read a status record after the answer
    int delayMs = 0;                      // wait after reading the request, before answering
    // Held: after reading the request (and delayMs) the answer waits until the test calls
    // release(), so a test can let it go after an event of its own choosing.
    bool held = false;
    // Type written in the answer's head; empty: the request's. The key stays the one of the
    // request's type.
    std::string answerType;

    // "OK" or "KO" answer with a payload kind and payload ("" for none).
    static SsaStep answer(const std::string& outcome, const std::string& kind = "",
                          const std::string& payload = "");
    static SsaStep silence();         // reads the request, never answers
    static SsaStep closeMidAnswer();  // sends half of an OK answer, then closes
    // Sends the same part of an OK answer, then keeps the connection open and silent until the
    // client closes it.
    static SsaStep partThenSilence();
    static SsaStep rawAnswer(const std::string& bytes);

    // Merchant server answers. Read from the start of the deciphered frame (the clear head
    // included): a payment has '$' fields 4 outcome, 6 transaction type, 7 message; a status
    // has '$' fields 4 status ("OX": still pending), 6 message; an advanced answer is ';'
    // field 4 (outcome-description-payment id-QR data).
    static SsaStep merchantPayment(const std::string& outcome, const std::string& type,
                                   const std::string& message);
    static SsaStep merchantStatus(const std::string& status, const std::string& message);
    static SsaStep advanced(const std::string& text);
};

class SsaHostSim {
  public:
    SsaHostSim();  // listens on an ephemeral loopback port
    ~SsaHostSim();
    SsaHostSim(const SsaHostSim&) = delete;
    SsaHostSim& operator=(const SsaHostSim&) = delete;

    unsigned port() const { return port_; }
    void push(const SsaStep& step);  // the next connection's behaviour (default: OK, no payload)
    // The behaviour of a connection when the script is empty (at first: OK, no payload).
    void setDefault(const SsaStep& step);
    // Every request whose frame or deciphered text holds `text` is read, recorded and answered
    // by closing the connection without a byte; it takes no step of the script. Empty: none.
    void dropWhen(const std::string& text);
    // Every request whose frame or deciphered text holds `text` takes `step`, not a step of the
    // script (the first such rule that matches; after the drop rule). Rules stay until the end.
    void stepWhen(const std::string& text, const SsaStep& step);
    void refuse();       // stops listening: connections are refused from now on
    void listenAgain();  // after refuse(): takes connections on the same port again
    // The answer to the next merchant request of operation code `code`, before the general
    // script (one queue per code, taken in order). While any code has steps queued, every
    // request is read before its step is chosen, even under a step with readRequest false.
    void pushFor(const std::string& code, const SsaStep& step);

    std::vector<SsaReceived> received() const;
    std::vector<std::string> statusRecords() const;
    int connections() const { return connections_.load(); }
    // Waits until n connections have been served to their end (false after timeoutMs).
    bool waitServed(int n, int timeoutMs) const;
    // Waits until a held answer waits for release() (false after timeoutMs): its request has
    // been read and recorded.
    bool waitHolding(int timeoutMs) const;
    // Lets the held answer go (also one that is held only after this call).
    void release();
    // Waits until n requests have been read (false after timeoutMs).
    bool waitReceived(std::size_t n, int timeoutMs) const;
    // Ends every connection held under a Hold step now, and every later one as soon as its
    // answer (or silence) is done: a host that stops waiting when the test says so.
    void releaseHeld();

    // The answer frame the simulator would send for body to a request of type and rupp.
    static std::string buildAnswer(const std::string& type, const std::string& rupp,
                                   const std::string& body, bool badCheck = false);
    // The same enciphered under the key of 16 hexadecimal digits keyHex.
    static std::string buildAnswerUnderKey(const std::string& type, const std::string& rupp,
                                           const std::string& body, const std::string& keyHex,
                                           bool badCheck = false);
    // Single DES ECB under the link key of rupp, zero padding.
    static std::string encipher(const std::string& rupp, const std::string& clear);
    static std::string decipher(const std::string& rupp, const std::string& cipher);
    static int mac(const std::string& bytes);  // byte sum modulo 65536, then modulo 97

  private:
    void loop();
    void serve(int fd);
    bool takeUnreadStep(SsaStep& step);
    bool dropped(const SsaReceived& rec) const;
    bool ruleFor(const SsaReceived& rec, SsaStep& step) const;
    std::size_t record(SsaReceived& rec);
    SsaStep stepFor(const std::string& code);
    bool readRequest(int fd, SsaReceived& rec);
    std::string answerFor(const SsaStep& step, const SsaReceived& rec) const;
    void sendAnswer(int fd, const SsaStep& step, std::string out) const;
    void holdUntilClosed(int fd, int holdMs) const;
    void waitUnlessStopping(int ms) const;
    void holdUntilReleased();

    int listenFd_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> served_{0};
    std::atomic<bool> releaseHeld_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // holding_ or released_ changed, or stopping
    bool holding_ = false;
    int released_ = 0;  // releases not yet taken by a held answer
    std::deque<SsaStep> script_;
    SsaStep default_ = SsaStep::answer("OK");
    std::string dropText_;
    std::vector<std::pair<std::string, SsaStep>> rules_;
    std::map<std::string, std::deque<SsaStep>> byCode_;
    std::vector<SsaReceived> received_;
    std::vector<std::string> status_;
    std::thread thread_;
};

}  // namespace sim
