// Simulator of the MU/VAS hosts: loopback endpoints, frame reader, scripted answers.
#include "sim/host_sim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/Hex.h"
#include "crypto/DesCore.h"

namespace hostsim {

namespace {

// Polls are cut to 50 ms so acceptors and readers notice stopping or a refusal within that time.
constexpr int kPollMs = 50;
// A request whose length field cannot be read is taken as complete after this quiet time.
constexpr int kQuietMs = 300;
// Sent as it stands, with no framing, for Answer::NotIdentified.
constexpr char kNotIdentified[] = "03-MSG.NON IDENTIFICATO";
constexpr std::size_t kBlock = DesCore::kBlockBytes;

std::string hexText(const std::string& bytes, bool upper) {
    std::string out;
    Hex::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, upper);
    return out;
}

// An odd digit count fails before decoding; the output is sized to half the digits so Hex::decode
// fills it exactly.
bool bytesOfHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.assign(hex.size() / 2, '\0');
    return Hex::decode(hex.data(), out.size(), reinterpret_cast<unsigned char*>(&out[0]));
}

// Enciphers or deciphers one 8-byte block in place, rebuilding the key schedule on every call so
// no schedule is kept between calls.
void block(const unsigned char* key, bool decrypt, unsigned char* data) {
    DesCore::Schedule schedule;
    DesCore::makeSchedule(key, decrypt, schedule);
    DesCore::cryptBlock(schedule.w, data, data);
}

// Four hex digits, zero-filled: 20 gives "0014", 0xab gives "00ab" or "00AB"; a value above 0xffff
// gives more digits.
std::string lengthField(std::size_t value, bool upper) {
    char text[32];
    std::snprintf(text, sizeof text, upper ? "%04zX" : "%04zx", value);
    return text;
}

std::string checkDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The check value covers everything up to and including the ';' before it. With wrongCheck it is
// moved by one modulo 97, so 96 becomes 0 and the sent value differs from the right one.
std::string frameWith(const std::string& merchant, const std::string& cipher,
                      const std::string& length, bool wrongCheck) {
    std::string head = merchant + ";" + length + ";" + cipher + ";";
    int check = checkValue(head);
    if (wrongCheck) check = (check + 1) % 97;
    return head + checkDigits(check);
}

// Stops without a report on an error or a zero-byte send; MSG_NOSIGNAL makes a write to a closed
// peer an error instead of SIGPIPE.
void sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int loopbackSocket(unsigned port, bool listening) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("host simulator: no socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(fd, 16) != 0)) {
        ::close(fd);
        throw std::runtime_error("host simulator: cannot bind port " + std::to_string(port));
    }
    return fd;
}

// Reads back the port the kernel chose after a bind to port 0.
unsigned boundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

}  // namespace

// ---- key sets ----

KeySet KeySet::tripleDes(const std::string& clearKey16) {
    // The key is raw bytes, not hex: the first 8 become key1, the next 8 key2.
    if (clearKey16.size() != 16) throw std::invalid_argument("a working key has 16 bytes");
    KeySet k;
    k.triple = true;
    std::memcpy(k.key1, clearKey16.data(), 8);
    std::memcpy(k.key2, clearKey16.data() + 8, 8);
    return k;
}

KeySet KeySet::singleDes(const std::string& keyHex16) {
    std::string key;
    if (keyHex16.size() != 16 || !bytesOfHex(keyHex16, key)) {
        throw std::invalid_argument("a single-DES key has 16 hexadecimal digits");
    }
    KeySet k;
    k.triple = false;
    // Only key1 is filled; key2 stays zero and encipher and decipher never use it when triple is
    // false.
    std::memcpy(k.key1, key.data(), 8);
    return k;
}

std::string KeySet::encipher(const std::string& clear) const {
    std::string text(clear.c_str());
    if (triple) {
        // For "OK;" (3 bytes) pad is 5, giving five bytes of value 5 and one block; an 8-byte text
        // gains a whole block of eight 8s, so decipher has a last byte to read as the count.
        std::size_t pad = kBlock - text.size() % kBlock;  // count padding, 1 to 8 bytes
        text.append(pad, static_cast<char>(pad));
    } else if (text.size() % kBlock != 0) {
        // Zero bytes are added only when the text is not whole blocks; decipher drops them through
        // its cut at the first zero byte.
        text.append(kBlock - text.size() % kBlock, '\0');  // zero padding
    }
    for (std::size_t i = 0; i < text.size(); i += kBlock) {
        auto* data = reinterpret_cast<unsigned char*>(&text[i]);
        // Encipher with key1, decipher with key2, encipher with key1: two-key triple DES, block by
        // block with no chaining.
        block(key1, false, data);
        if (triple) {
            block(key2, true, data);
            block(key1, false, data);
        }
    }
    // Single DES gives upper-case hex, triple DES lower-case.
    return hexText(text, !triple);
}

bool KeySet::decipher(const std::string& hex, std::string& clear) const {
    std::string text;
    // Empty input, non-hex digits and partial blocks are refused before any block is touched.
    if (!bytesOfHex(hex, text) || text.empty() || text.size() % kBlock != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += kBlock) {
        auto* data = reinterpret_cast<unsigned char*>(&text[i]);
        // The inverse order of encipher: decipher with key1, encipher with key2, decipher with
        // key1.
        block(key1, true, data);
        if (triple) {
            block(key2, false, data);
            block(key1, true, data);
        }
    }
    if (triple) {
        unsigned char pad = static_cast<unsigned char>(text.back());
        // Padding is stripped only when the count is 1 to 8 and every counted byte holds it;
        // otherwise the text is kept whole.
        bool valid = pad >= 1 && pad <= kBlock;
        for (std::size_t i = 0; valid && i < pad; ++i) {
            valid = static_cast<unsigned char>(text[text.size() - 1 - i]) == pad;
        }
        if (valid) text.resize(text.size() - pad);
    }
    // The cut at the first zero byte also removes single-DES zero padding and anything after it.
    clear = std::string(text.c_str());
    return true;
}

// ---- replies ----

Reply Reply::good(const std::string& body) {
    Reply r;
    r.body = body;
    return r;
}
// Chunked answers use the same body; chunks and pauseMs set how the frame is split.
Reply Reply::chunked(const std::string& body, int chunks, int pauseMs) {
    Reply r = good(body);
    r.kind = Answer::Chunked;
    r.chunks = chunks;
    r.pauseMs = pauseMs;
    return r;
}
Reply Reply::wrongCheck(const std::string& body) {
    Reply r = good(body);
    r.kind = Answer::WrongCheck;
    return r;
}
Reply Reply::wrongLength(const std::string& body, int lengthDelta) {
    Reply r = good(body);
    r.kind = Answer::WrongLength;
    r.lengthDelta = lengthDelta;
    return r;
}
Reply Reply::upperLength(const std::string& body) {
    Reply r = good(body);
    r.kind = Answer::UpperLength;
    return r;
}
Reply Reply::notIdentified() {
    Reply r;
    r.kind = Answer::NotIdentified;
    return r;
}
Reply Reply::silence() {
    Reply r;
    r.kind = Answer::Silence;
    return r;
}
Reply Reply::halfThenClose(const std::string& body) {
    Reply r = good(body);
    r.kind = Answer::HalfThenClose;
    return r;
}
Reply Reply::extra(const std::string& body, const std::string& bytes) {
    Reply r = good(body);
    r.kind = Answer::Extra;
    r.bytes = bytes;
    return r;
}
Reply Reply::raw(const std::string& bytes) {
    Reply r;
    r.kind = Answer::Raw;
    r.bytes = bytes;
    return r;
}
Reply Reply::clear(const std::string& body) {
    Reply r = good(body);
    r.kind = Answer::Clear;
    return r;
}
// A copy with refuseAfter set, so it chains on any factory, as in Reply::good("OK;").thenRefuse().
Reply Reply::thenRefuse() const {
    Reply r = *this;
    r.refuseAfter = true;
    return r;
}
Reply Reply::close() {
    Reply r;
    r.kind = Answer::Close;
    return r;
}

// "A;" sums to 65+59=124, and 124 % 97 = 27 gives check digits "27"; the wrap at 65536 keeps the
// running sum bounded on long frames.
int checkValue(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum = (sum + c) % 65536;
    return static_cast<int>(sum % 97);
}

std::string frameOf(const std::string& merchant, const std::string& cipher) {
    // The length counts the cipher plus two ';' and two check digits: 16 cipher digits give 20,
    // written "0014".
    return frameWith(merchant, cipher, lengthField(cipher.size() + 4, false), false);
}

std::string requestFrame(Server::IServerComunicator& link, const std::string& body) {
    std::string cipher;
    // ADD_FAILURE marks the test failed but lets it go on; the frame is built from whatever cipher
    // then holds.
    if (!link.encryptMessage(body, cipher)) ADD_FAILURE() << "the link did not encipher " << body;
    return frameOf(link.getMerchant(), cipher);
}

// ---- simulator ----

struct HostSim::Point {
    // Set once before the endpoint serves (useKeys); read by its connections.
    std::unique_ptr<KeySet> keys;
    std::string merchant;
    int fd = -1;
    unsigned port = 0;
    // Set by refusePoint and acted on by the acceptor, which sets refused once the socket is
    // swapped.
    bool refusing = false;
    bool refused = false;  // the port no longer listens
    // Shared by every connection to this endpoint; nextReply pops one reply per request.
    std::deque<Reply> queue;
    Reply fallback = Reply::good("OK;");
    std::vector<Received> received;
    int accepted = 0;
    std::thread acceptor;
};

struct HostSim::Connection {
    int fd = -1;
    // Cleared by the worker under the mutex when it closes fd; the destructor shuts down only
    // connections still open.
    bool open = true;
    std::thread worker;
};

HostSim::HostSim(const KeySet& hostKeys, const std::string& hostMerchant, int endpoints)
    : keys(hostKeys), merchant(hostMerchant) {
    // Endpoints are numbered in creation order, so the first two are PRIMARY and BACKUP.
    for (int i = 0; i < endpoints; ++i) addEndpoint();
}

HostSim::~HostSim() {
    // The flag comes first so readFrame and acceptLoop leave their polls; shutdown also ends each
    // open connection's pending reads.
    stopping = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& c : connections) {
            if (c->open) ::shutdown(c->fd, SHUT_RDWR);
        }
    }
    // Acceptors are joined before workers because an acceptor can still add a connection and start
    // its thread until it returns.
    for (auto& p : points) {
        if (p->acceptor.joinable()) p->acceptor.join();
    }
    // No new connection can appear now.
    for (auto& c : connections) {
        // Joined without the lock, since each worker takes the mutex to close its connection.
        if (c->worker.joinable()) c->worker.join();
    }
    for (auto& p : points) {
        if (p->fd >= 0) ::close(p->fd);
    }
}

int HostSim::addEndpoint() {
    auto point = std::make_unique<Point>();
    point->fd = loopbackSocket(0, true);
    point->port = boundPort(point->fd);
    Point* raw = point.get();
    std::lock_guard<std::mutex> lock(mutex);
    points.push_back(std::move(point));
    // The thread starts under the lock, so its first check of the flags waits until the endpoint
    // is fully registered; the returned number is its index in points.
    raw->acceptor = std::thread(&HostSim::acceptLoop, this, raw);
    return static_cast<int>(points.size()) - 1;
}

unsigned HostSim::port(int endpoint) const {
    std::lock_guard<std::mutex> lock(mutex);
    return points.at(endpoint)->port;
}

void HostSim::refuse(int endpoint) {
    Point* point;
    {
        std::lock_guard<std::mutex> lock(mutex);
        point = points.at(endpoint).get();
    }
    refusePoint(point);
}

// The acceptor makes the change itself, so that no other thread ever joins it.
void HostSim::refusePoint(Point* point) {
    std::unique_lock<std::mutex> lock(mutex);
    point->refusing = true;
    // Returns once the acceptor has rebound the port without listening, within about one poll
    // period, or when the simulator is stopping; the wait releases the mutex meanwhile.
    changed.wait(lock, [&] { return point->refused || stopping; });
}

void HostSim::stopListening(Point* point) {
    ::close(point->fd);
    // Bound but not listening: the port stays reserved and every connection is refused.
    point->fd = loopbackSocket(point->port, false);
    point->refused = true;
    changed.notify_all();
}

void HostSim::useKeys(int endpoint, const KeySet& endpointKeys,
                      const std::string& endpointMerchant) {
    std::lock_guard<std::mutex> lock(mutex);
    Point& point = *points.at(endpoint);
    point.keys.reset(new KeySet(endpointKeys));
    point.merchant = endpointMerchant;
}

void HostSim::script(int endpoint, const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex);
    points.at(endpoint)->queue.push_back(reply);
}

void HostSim::setDefault(int endpoint, const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex);
    points.at(endpoint)->fallback = reply;
}

std::string HostSim::answerFrame(const std::string& body) const {
    // Uses the simulator's own keys and merchant, never an endpoint's useKeys set.
    return frameOf(merchant, keys.encipher(body));
}

std::vector<Received> HostSim::received(int endpoint) const {
    std::lock_guard<std::mutex> lock(mutex);
    return points.at(endpoint)->received;
}

bool HostSim::waitReceived(int endpoint, std::size_t count, int ms) const {
    std::unique_lock<std::mutex> lock(mutex);
    // Woken by each recorded request; at() throws for an unknown endpoint.
    return changed.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return points.at(endpoint)->received.size() >= count; });
}

int HostSim::accepted(int endpoint) const {
    std::lock_guard<std::mutex> lock(mutex);
    return points.at(endpoint)->accepted;
}

int HostSim::openConnections() const {
    std::lock_guard<std::mutex> lock(mutex);
    int open = 0;
    for (const auto& c : connections) open += c->open ? 1 : 0;
    return open;
}

void HostSim::acceptLoop(Point* point) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A pending refusal is acted on here under the mutex: the socket is swapped and the
            // acceptor ends, notifying any refusePoint waiter.
            if (point->refusing) stopListening(point);
            if (stopping || point->refusing) {
                changed.notify_all();
                return;
            }
        }
        pollfd p{point->fd, POLLIN, 0};
        // A quiet poll loops back to recheck stopping and refusing.
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept(point->fd, nullptr, nullptr);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(mutex);
        ++point->accepted;
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        Connection* raw = conn.get();
        connections.push_back(std::move(conn));
        raw->worker = std::thread(&HostSim::serve, this, raw, point);
        changed.notify_all();
    }
}

void HostSim::serve(Connection* conn, Point* point) {
    std::string frame;
    // The connection serves one request after another until the peer closes, an answer asks to
    // close, or the simulator stops.
    while (!stopping && readFrame(conn->fd, frame)) {
        // The endpoint's own key set and merchant, else the simulator's.
        KeySet frameKeys = keys;
        std::string frameMerchant = merchant;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (point->keys) {
                frameKeys = *point->keys;
                frameMerchant = point->merchant;
            }
        }
        // Examined outside the lock, on a copied key set, so slow deciphering does not hold other
        // threads.
        Received got = examine(frame, frameKeys);
        // The queue is shared across connections, so replies follow the order in which requests
        // arrive at the endpoint.
        Reply reply = nextReply(point);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the answer is sent, so a test woken by waitReceived may run before
            // the peer has its reply.
            point->received.push_back(got);
            changed.notify_all();
        }
        // Down before the answer leaves, so that the peer's next connection is refused.
        if (reply.refuseAfter) refusePoint(point);
        if (!answer(conn->fd, reply, frameKeys, frameMerchant)) break;
    }
    // Closing and clearing open under the same lock keeps the destructor from shutting down a
    // descriptor this thread has already closed.
    std::lock_guard<std::mutex> lock(mutex);
    ::close(conn->fd);
    conn->open = false;
    changed.notify_all();
}

Reply HostSim::nextReply(Point* point) {
    std::lock_guard<std::mutex> lock(mutex);
    // The default reply is copied, not consumed, and answers every request once the queue is
    // empty.
    if (point->queue.empty()) return point->fallback;
    Reply r = point->queue.front();
    point->queue.pop_front();
    return r;
}

// Reads one request: up to the total its length field announces, or whatever came before a
// quiet time when the field cannot be read. False when the peer closed before any byte.
bool HostSim::readFrame(int fd, std::string& frame) {
    frame.clear();
    int quiet = 0;
    for (;;) {
        std::size_t first = frame.find(';');
        // For "MRC001;0014;…", first is 6 and frame[11] is ';'; the length 0x14 = 20 makes the
        // request complete at 6+5+20 = 31 characters.
        if (first != std::string::npos && frame.size() >= first + 6 && frame[first + 5] == ';') {
            std::size_t length = 0;
            bool digits = true;
            for (std::size_t i = first + 1; i < first + 5; ++i) {
                int v = Hex::digitValue(frame[i]);
                digits = digits && v >= 0;
                // An invalid digit counts as 0 but clears digits, leaving the request to the
                // quiet-time rule.
                length = length * 16 + static_cast<std::size_t>(v < 0 ? 0 : v);
            }
            if (digits && frame.size() >= first + 5 + length) {
                // Bytes past the announced total in the same read are discarded, not kept for the
                // next request.
                frame.resize(first + 5 + length);
                return true;
            }
        }
        if (stopping) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            quiet += kPollMs;
            // Quiet time grows only over empty polls and is reset by each receive, so an
            // unreadable request returns after six empty 50 ms polls.
            if (!frame.empty() && quiet >= kQuietMs) return true;
            continue;
        }
        char buf[1024];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;  // closed (a partial request is dropped)
        frame.append(buf, static_cast<std::size_t>(n));
        quiet = 0;
    }
}

Received HostSim::examine(const std::string& frame, const KeySet& frameKeys) const {
    Received r;
    r.frame = frame;
    std::size_t first = frame.find(';');
    // At least ";LLLL;" plus ";NN" with an empty cipher is needed; a shorter frame is recorded
    // with every check false.
    if (first == std::string::npos || frame.size() < first + 9) return r;
    std::size_t n = frame.size();
    // The field must match the lower-case form exactly, so an upper-case field that readFrame
    // accepted still gives lengthOk false.
    r.lengthOk = frame.compare(first + 1, 4, lengthField(n - first - 5, false)) == 0 &&
                 frame[first + 5] == ';';
    r.checkOk = frame.compare(n - 2, 2, checkDigits(checkValue(frame.substr(0, n - 2)))) == 0 &&
                frame[n - 3] == ';';
    // The cipher runs from after the length field's ';' to the ';' before the check digits.
    std::string cipher = frame.substr(first + 6, n - 3 - (first + 6));
    r.deciphered = frameKeys.decipher(cipher, r.body);
    return r;
}

void HostSim::waitFor(int ms) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends the reply; false when the connection is to be closed.
bool HostSim::answer(int fd, const Reply& reply, const KeySet& frameKeys,
                     const std::string& endpointMerchant) {
    // The body is enciphered for every kind, even those that never send it.
    std::string cipher = frameKeys.encipher(reply.body);
    std::string good = frameOf(endpointMerchant, cipher);
    switch (reply.kind) {
        case Answer::Good:
            sendAll(fd, good);
            return true;
        case Answer::Chunked: {
            std::size_t header = endpointMerchant.size() + 6;
            int parts = reply.chunks < 1 ? 1 : reply.chunks;
            std::size_t rest = good.size() - header;
            // For a 31-character frame with merchant "MRC001", header is 12 and rest 19; three
            // parts give step 7 and pieces [0,19), [19,26), [26,31), the first carrying the whole
            // header.
            std::size_t step = (rest + parts - 1) / parts;
            std::size_t at = 0;
            for (int i = 0; i < parts && at < good.size(); ++i) {
                std::size_t end = (i == 0 ? header : at) + step;
                // The last part takes whatever remains.
                if (end > good.size() || i == parts - 1) end = good.size();
                if (i > 0) waitFor(reply.pauseMs);
                sendAll(fd, good.substr(at, end - at));
                at = end;
            }
            return true;
        }
        case Answer::WrongCheck:
            sendAll(fd, frameWith(endpointMerchant, cipher, lengthField(cipher.size() + 4, false),
                                  true));
            return true;
        case Answer::WrongLength: {
            // A 16-digit cipher with lengthDelta 2 announces 22 ("0016"); a sum below zero is sent
            // as 0.
            long announced = static_cast<long>(cipher.size()) + 4 + reply.lengthDelta;
            sendAll(fd,
                    frameWith(
                        endpointMerchant, cipher,
                        lengthField(static_cast<std::size_t>(announced < 0 ? 0 : announced), false),
                        false));
            return true;
        }
        case Answer::UpperLength:
            sendAll(fd, frameWith(endpointMerchant, cipher, lengthField(cipher.size() + 4, true),
                                  false));
            return true;
        case Answer::NotIdentified:
            sendAll(fd, kNotIdentified);
            return true;
        case Answer::Silence:
            // Nothing is sent and the connection stays open; serve goes back to reading the next
            // request.
            return true;
        case Answer::HalfThenClose:
            sendAll(fd, good.substr(0, good.size() / 2));
            // Returning false makes serve close the connection after the half frame.
            return false;
        case Answer::Extra:
            sendAll(fd, good + reply.bytes);
            return true;
        case Answer::Raw:
            sendAll(fd, reply.bytes);
            return true;
        case Answer::Close:
            return false;
        case Answer::Clear:
            // The clear body is framed as is, so the length field counts the body's characters.
            sendAll(fd, frameOf(endpointMerchant, reply.body));
            return true;
    }
    return true;
}

}  // namespace hostsim
