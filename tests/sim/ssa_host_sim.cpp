// SSA host simulator: notifications, BMP records and merchant requests (see ssa_host_sim.h).
// Written apart from the link it tests: its own frame reading, check value and link key; DES
// through a separate engine object.
#include "sim/ssa_host_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "crypto/KeyMaterial.h"
#include "crypto/TnxDES2.h"

namespace sim {

namespace {

// readRequest deciphers a request only when its type equals this exactly; answerUnderLinkKey
// matches it as a prefix.
const char* const CIPHERED_TYPE = "PEL-!-ZQLV.LIBR";
// Granularity of every wait loop here: stop_, refuse_ and releaseHeld_ are seen within about this
// many milliseconds.
const int POLL_MS = 20;
// Longest silence tolerated between two pieces of a request or status record before reading stops.
const int READ_WAIT_MS = 3000;
// Checked before each receive of up to 1024 bytes, so a status record may end up to 1223 bytes
// long.
const std::size_t STATUS_MAX = 200;
const int MERCHANT_CODE_FIELD = 2;  // from 0: the operation code of a merchant request

// Waits up to ms for fd to be readable.
bool readable(int fd, int ms) {
    // Any event counts, a hang-up included; readMore then sees recv return 0 and reports the
    // close.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Appends what one receive brings; false when the peer closed or nothing came in time.
bool readMore(int fd, std::string& into, int waitMs) {
    if (!readable(fd, waitMs)) return false;
    char buf[1024];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Continues after partial sends and gives up silently on an error or 0. MSG_NOSIGNAL avoids
// SIGPIPE when the client has gone.
void sendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

// XORs each of the first 8 bytes of the identifier with the link constant. A shorter identifier
// counts as zero bytes past its end, and a longer one is cut at 8.
std::string linkKey(const std::string& rupp) {
    std::string key(8, '\0');
    for (int i = 0; i < 8; ++i) {
        char c = i < static_cast<int>(rupp.size()) ? rupp[static_cast<std::size_t>(i)] : '\0';
        key[static_cast<std::size_t>(i)] = static_cast<char>(c ^ KeyMaterial::SSA_LINK_CONSTANT[i]);
    }
    return key;
}

// The 8 bytes of a key written as 16 hexadecimal digits.
std::string keyBytes(const std::string& hex) {
    std::string key(8, '\0');
    // Each pair of digits becomes one byte through strtol, and a digit that is not hexadecimal
    // parses as 0. Example "0A1B" gives 0x0A, 0x1B, and the six bytes after them stay zero; a
    // trailing odd digit is ignored.
    for (std::size_t i = 0; i < key.size() && 2 * i + 1 < hex.size(); ++i) {
        key[i] = static_cast<char>(std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    }
    return key;
}

// ECB without the engine's padding. Input is zero-padded to whole blocks, for example 13 bytes to
// 16, and the output has the padded length. Empty input gives empty output without using the
// engine.
std::string desEcbUnder(const std::string& key, const std::string& in, bool encrypt) {
    if (in.empty()) return std::string();
    TnxDESImpl<0> engine;
    engine.TnxSetKey1(reinterpret_cast<const unsigned char*>(key.data()));
    engine.TnxSetKey2(reinterpret_cast<const unsigned char*>(key.data()));  // EDE = single DES
    engine.TnxSetCBC(false);
    engine.TnxSetPadding(false);
    std::string data = in;
    if (data.size() % 8) data.append(8 - data.size() % 8, '\0');
    if (!engine.TnxDoDES(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         encrypt)) {
        throw std::runtime_error("simulator DES failed");
    }
    const unsigned char* out = encrypt ? engine.TnxGetCryptogram() : engine.TnxGetPlainText();
    return std::string(reinterpret_cast<const char*>(out), data.size());
}

std::string desEcb(const std::string& rupp, const std::string& in, bool encrypt) {
    return desEcbUnder(linkKey(rupp), in, encrypt);
}

// The frame of an answer whose body is already enciphered.
std::string frameAnswer(const std::string& type, const std::string& rupp, const std::string& cipher,
                        bool badCheck) {
    // Counts the whole frame, check digits included. Example: a 15-byte type and 16 cipher bytes
    // give 15+22+16+2 = 55, written "055".
    std::size_t total = type.size() + 22 + cipher.size() + 2;
    char len[8];
    // Keeps the length to three digits: a total of 1005 is written "005".
    std::snprintf(len, sizeof len, "%03zu", total % 1000);
    std::string frame = type + ";" + rupp + ";" + len + ";" + cipher;
    // Adding 1 before the modulo always gives a different value from the right one, even when mac
    // is 96: (96+1)%97 = 0.
    int check = (SsaHostSim::mac(frame) + (badCheck ? 1 : 0)) % 97;
    char digits[4];
    // Two digits with a leading zero, so a check of 7 is sent as "07".
    std::snprintf(digits, sizeof digits, "%02d", check);
    return frame + digits;
}

// Where the body of a request starts: after the third ';' of its head.
std::size_t headLength(const std::string& frame) {
    // Example "T;R;055;xxxx" gives 8. With fewer than three ';' the whole frame counts as head.
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = frame.find(';', at);
        if (at == std::string::npos) return frame.size();
        ++at;
    }
    return at;
}

// A step that names no key answers a notification (either notification type) under the link
// key of its identifier, and any other request (a BMP record, an upload report) under the BMP
// answer key.
bool answerUnderLinkKey(const SsaStep& step, const std::string& type) {
    // compare() yields nonzero when the type is shorter than CIPHERED_TYPE, so such types take the
    // BMP answer key.
    return step.answerKeyHex.empty() &&
           type.compare(0, std::strlen(CIPHERED_TYPE), CIPHERED_TYPE) == 0;
}

std::string answerKeyHexOf(const SsaStep& step) {
    return step.answerKeyHex.empty() ? std::string(KeyMaterial::BMP_ANSWER_KEY_HEX)
                                     : step.answerKeyHex;
}

// Field n (from 0) of a ';' text, or "" when missing.
std::string field(const std::string& text, int n) {
    // Example: field("a;b;c", 1) is "b". The last field runs to the end, and asking past the last
    // ';' gives "".
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find(';', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    std::size_t end = text.find(';', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A deciphered body without the zero bytes that padded it to whole blocks.
std::string withoutPadding(const std::string& clear) {
    // Strips only trailing zero bytes; a body made only of zeros becomes empty.
    std::size_t end = clear.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : clear.substr(0, end + 1);
}

// Returns -1 for an empty or non-digit text, which readRequest treats as no usable length; "055"
// gives 55.
long digitsValue(const std::string& s) {
    if (s.empty()) return -1;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

SsaStep SsaStep::answer(const std::string& outcome, const std::string& kind,
                        const std::string& payload) {
    SsaStep s;
    // Example: answer("OK", "K", "P") gives "OK;00;SIM;K;P;".
    s.body = outcome + ";00;SIM;" + kind + ";" + payload + ";";
    return s;
}

SsaStep SsaStep::merchantPayment(const std::string& outcome, const std::string& type,
                                 const std::string& message) {
    SsaStep s;
    // Merchant answers use '$' between fields instead of ';'.
    s.body = "DTP$000$SIM$" + outcome + "$00$" + type + "$" + message + "$";
    return s;
}

SsaStep SsaStep::merchantStatus(const std::string& status, const std::string& message) {
    SsaStep s;
    s.body = "GST$000$SIM$" + status + "$00$" + message + "$";
    return s;
}

SsaStep SsaStep::advanced(const std::string& text) {
    SsaStep s;
    s.body = text + ";";
    return s;
}

// Sends nothing and keeps the connection open, so the client sees no answer until it gives up or
// is released.
SsaStep SsaStep::silence() {
    SsaStep s;
    s.silent = true;
    s.after = After::Hold;
    return s;
}

SsaStep SsaStep::closeMidAnswer() {
    SsaStep s = answer("OK", "RANGHI_CODE", "05");
    // sendAnswer cuts the framed answer, so only its first 30 bytes leave.
    s.cut = 30;
    return s;
}

SsaStep SsaStep::partThenSilence() {
    SsaStep s = closeMidAnswer();
    s.after = After::Hold;
    return s;
}

// Sent as given, without framing or enciphering; cut and chunks still apply in sendAnswer.
SsaStep SsaStep::rawAnswer(const std::string& bytes) {
    SsaStep s;
    s.useRaw = true;
    s.raw = bytes;
    return s;
}

// Sums bytes modulo 65536, then reduces modulo 97. Example "AB": 65+66 = 131, 131 % 97 = 34.
int SsaHostSim::mac(const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum = (sum + c) % 65536;
    return static_cast<int>(sum % 97);
}

std::string SsaHostSim::encipher(const std::string& rupp, const std::string& clear) {
    return desEcb(rupp, clear, true);
}

std::string SsaHostSim::decipher(const std::string& rupp, const std::string& cipher) {
    return desEcb(rupp, cipher, false);
}

std::string SsaHostSim::buildAnswer(const std::string& type, const std::string& rupp,
                                    const std::string& body, bool badCheck) {
    return frameAnswer(type, rupp, encipher(rupp, body), badCheck);
}

std::string SsaHostSim::buildAnswerUnderKey(const std::string& type, const std::string& rupp,
                                            const std::string& body, const std::string& keyHex,
                                            bool badCheck) {
    // The key comes from hexadecimal text instead of from the identifier.
    return frameAnswer(type, rupp, desEcbUnder(keyBytes(keyHex), body, true), badCheck);
}

namespace {

// A non-blocking loopback listener on port (0: an ephemeral one), or -1.
int openListener(unsigned port) {
    // Returns -1 on any failure and closes the socket it made. Non-blocking so accept after poll
    // cannot block.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

SsaHostSim::SsaHostSim() {
    // The ephemeral port is kept in port_ so that listenAgain binds the same port again.
    listenFd_ = openListener(0);
    if (listenFd_ < 0) throw std::runtime_error("simulator cannot listen");
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, after listenFd_ and port_ are set, because loop reads them at once.
    thread_ = std::thread([this] { loop(); });
}

// stop_ ends loop's waits within about POLL_MS, and also any hold or delay in serve. The thread is
// joined before the listener is closed, so loop never uses a closed descriptor.
SsaHostSim::~SsaHostSim() {
    stop_ = true;
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (listenFd_ >= 0) ::close(listenFd_);
}

void SsaHostSim::push(const SsaStep& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(step);
}

void SsaHostSim::setDefault(const SsaStep& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = step;
}

void SsaHostSim::dropWhen(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropText_ = text;
}

// Rules are checked in the order added and are not used up: a matching rule answers every request
// that matches it.
void SsaHostSim::stepWhen(const std::string& text, const SsaStep& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({text, step});
}

// Steps queued for one operation code are used up one request at a time, in order.
void SsaHostSim::pushFor(const std::string& code, const SsaStep& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    byCode_[code].push_back(step);
}

void SsaHostSim::refuse() {
    // The serving thread closes the listener between two polls (a socket closed while another
    // thread polls it would still take connections until the poll ends).
    refuse_ = true;
    // Waits until loop has closed the listener; returns at once when it is already closed.
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (listenFd_ < 0) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SsaHostSim::listenAgain() {
    // Cleared before reopening, so loop does not close the new listener right away.
    refuse_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (listenFd_ >= 0) return;
    // Rebinding the same port relies on SO_REUSEADDR, set in openListener.
    listenFd_ = openListener(port_);
    if (listenFd_ < 0) throw std::runtime_error("simulator cannot listen again");
}

std::vector<SsaReceived> SsaHostSim::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> SsaHostSim::statusRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// served_ grows only after a connection is closed, so waiting for n means the nth connection has
// ended.
bool SsaHostSim::waitServed(int n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (served_.load() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool SsaHostSim::waitReceived(std::size_t n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (received_.size() >= n) return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SsaHostSim::releaseHeld() {
    // holdUntilClosed checks this flag on each pass, so a held connection ends within about
    // POLL_MS.
    releaseHeld_ = true;
}

// The step of a request with operation code `code`: its own queue first, then the general
// script, then the default step.
SsaStep SsaHostSim::stepFor(const std::string& code) {
    // Per-code queues take priority, and their front step is consumed. The default step is copied
    // and never consumed.
    std::lock_guard<std::mutex> lock(mutex_);
    auto queued = byCode_.find(code);
    if (queued != byCode_.end() && !queued->second.empty()) {
        SsaStep s = queued->second.front();
        queued->second.pop_front();
        return s;
    }
    if (script_.empty()) return default_;
    SsaStep s = script_.front();
    script_.pop_front();
    return s;
}

void SsaHostSim::loop() {
    // One connection at a time: serve runs on this thread, so a second client waits in the backlog
    // until the current one is closed.
    while (!stop_) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Closing here, between polls, follows the reasoning in refuse().
            if (refuse_ && listenFd_ >= 0) {
                ::close(listenFd_);
                listenFd_ = -1;
            }
            fd = listenFd_;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        int conn = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // listenFd_ is read again under the lock. On the non-blocking listener, a connection
            // that is already gone makes accept return -1, and the loop carries on.
            if (listenFd_ >= 0) conn = ::accept(listenFd_, nullptr, nullptr);
        }
        if (conn < 0) continue;
        ++connections_;
        serve(conn);
        ::close(conn);
        // Counted after close, which is what waitServed relies on.
        ++served_;
    }
}

bool SsaHostSim::readRequest(int fd, SsaReceived& rec) {
    std::string& in = rec.raw;
    // Head: type ';' identifier ';' length ';'.
    while (std::count(in.begin(), in.end(), ';') < 3) {
        if (!readMore(fd, in, READ_WAIT_MS)) return !in.empty();
    }
    rec.type = field(in, 0);
    rec.rupp = field(in, 1);
    // The announced length covers the whole frame, head and check digits included; -1 when not
    // digits.
    rec.announced = digitsValue(field(in, 2));
    // Reads until the announced length is reached or the client goes quiet. A read can bring more
    // than announced.
    while (rec.announced > 0 && static_cast<long>(in.size()) < rec.announced) {
        if (!readMore(fd, in, READ_WAIT_MS)) break;
    }
    // Complete only on an exact match: a frame longer or shorter than announced is incomplete.
    rec.complete = rec.announced > 0 && static_cast<long>(in.size()) == rec.announced;
    // Below 2 bytes there are no check digits, so checkOk and the clear text keep their defaults.
    if (in.size() < 2) return true;
    std::string body = in.substr(0, in.size() - 2);
    // Example: mac 5 gives "105", and substr(1) yields "05", compared against the last two bytes.
    rec.checkOk = std::to_string(100 + mac(body)).substr(1) == in.substr(in.size() - 2);
    if (rec.type == CIPHERED_TYPE) {
        std::size_t head = std::min(headLength(body), body.size());
        // Deciphers only what follows the head, the check digits excluded; an empty rest deciphers
        // to "".
        std::string clear = decipher(rec.rupp, body.size() > head ? body.substr(head) : "");
        // clear is cut at the first zero byte anywhere, while body drops only the trailing
        // padding.
        rec.clear = body.substr(0, head) + clear.substr(0, clear.find('\0'));
        rec.body = withoutPadding(clear);
        // The operation code later selects the step queue in stepFor.
        rec.code = field(rec.body, MERCHANT_CODE_FIELD);
    } else {
        rec.clear = body;
    }
    return true;
}

// The general script's front step when it reads no request and no operation code has steps
// queued: taken before anything is read, so that it answers a client that sends nothing.
bool SsaHostSim::takeUnreadStep(SsaStep& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request is read whenever any code queue holds steps, since choosing from those queues
    // needs the request's code.
    if (script_.empty() || script_.front().readRequest) return false;
    for (const auto& queued : byCode_) {
        if (!queued.second.empty()) return false;
    }
    step = script_.front();
    script_.pop_front();
    return true;
}

bool SsaHostSim::dropped(const SsaReceived& rec) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty text turns dropping off.
    return !dropText_.empty() && (rec.raw.find(dropText_) != std::string::npos ||
                                  rec.clear.find(dropText_) != std::string::npos);
}

bool SsaHostSim::ruleFor(const SsaReceived& rec, SsaStep& step) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& rule : rules_) {
        if (rec.raw.find(rule.first) == std::string::npos &&
            rec.clear.find(rule.first) == std::string::npos)
            continue;
        step = rule.second;
        return true;
    }
    return false;
}

// Keeps a request in the order it came, stamped with the time; its index.
std::size_t SsaHostSim::record(SsaReceived& rec) {
    // Stamped before the lock is taken, so waiting on the lock does not shift readAt.
    rec.readAt = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(rec);
    return received_.size() - 1;
}

void SsaHostSim::serve(int fd) {
    SsaStep step;
    SsaReceived rec;
    // Stays npos when no request was read, so no answeredAt is set in that case.
    std::size_t index = std::string::npos;
    if (!takeUnreadStep(step)) {
        readRequest(fd, rec);
        rec.dropped = dropped(rec);
        index = record(rec);
        if (rec.dropped) return;  // the caller closes the connection
        // A matching rule wins; otherwise the step comes from stepFor.
        if (!ruleFor(rec, step)) step = stepFor(rec.code);
    }
    // With a zero delay this returns at once.
    waitUnlessStopping(step.delayMs);
    if (step.held) holdUntilReleased();
    if (!step.silent) {
        // With no request read, rec is empty, so the answer carries an empty type and identifier
        // unless the step supplies them.
        sendAnswer(fd, step, answerFor(step, rec));
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < received_.size())
            received_[index].answeredAt = std::chrono::steady_clock::now();
    }
    if (step.expectStatus) {
        std::string status;
        // Reads until the client goes quiet or closes, or STATUS_MAX is passed; whatever arrived,
        // even nothing, is stored.
        while (status.size() < STATUS_MAX && readMore(fd, status, READ_WAIT_MS)) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        status_.push_back(status);
    }
    if (step.after == SsaStep::After::Hold) holdUntilClosed(fd, step.holdMs);
}

std::string SsaHostSim::answerFor(const SsaStep& step, const SsaReceived& rec) const {
    if (step.useRaw) return step.raw;
    const std::string& type = step.answerType.empty() ? rec.type : step.answerType;
    // The key is chosen from the request's type, even when answerType overrides the type written
    // in the answer.
    return answerUnderLinkKey(step, rec.type)
               ? buildAnswer(type, rec.rupp, step.body, step.badCheck)
               : buildAnswerUnderKey(type, rec.rupp, step.body, answerKeyHexOf(step),
                                     step.badCheck);
}

void SsaHostSim::sendAnswer(int fd, const SsaStep& step, std::string out) const {
    // Cut first, so chunks split only the bytes that will be sent.
    if (step.cut < out.size()) out.resize(step.cut);
    std::size_t at = 0;
    // Pauses after every chunk, the last one included. Example: 50 bytes with chunks {10, 10} send
    // 10, pause, 10, pause, and the remaining 30 in one go.
    for (std::size_t chunk : step.chunks) {
        if (at >= out.size()) break;
        std::size_t n = std::min(chunk, out.size() - at);
        sendAll(fd, out.data() + at, n);
        at += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
    }
    if (at < out.size()) sendAll(fd, out.data() + at, out.size() - at);
}

// Keeps the connection until the client closes it (or the simulator stops).
void SsaHostSim::holdUntilClosed(int fd, int holdMs) const {
    // Ends when the client closes, the simulator stops, releaseHeld() is called or holdMs passes;
    // bytes from the client are discarded.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
    std::string sink;
    while (!stop_ && !releaseHeld_ && std::chrono::steady_clock::now() < end) {
        if (readable(fd, POLL_MS)) {
            if (!readMore(fd, sink, 0)) break;
        }
    }
}

bool SsaHostSim::waitHolding(int timeoutMs) const {
    // True once the serving thread has entered holdUntilReleased; false after timeoutMs.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return holding_; });
}

void SsaHostSim::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A counter, so a release given before a hold is kept and frees the next hold at once.
    ++released_;
    changed_.notify_all();
}

void SsaHostSim::holdUntilReleased() {
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = true;
    changed_.notify_all();
    // The destructor's stop is seen within one poll.
    while (released_ == 0 && !stop_) changed_.wait_for(lock, std::chrono::milliseconds(POLL_MS));
    // Uses up one release; when the loop ended on stop_ there may be none to use.
    if (released_ > 0) --released_;
    holding_ = false;
}

void SsaHostSim::waitUnlessStopping(int ms) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in slices of at most POLL_MS, so the wait can run past ms by up to one slice.
    // Example: 50 ms sleeps 20, 20, 20, about 60 ms. Zero or negative ms does not wait.
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, POLL_MS)));
    }
}

}  // namespace sim
