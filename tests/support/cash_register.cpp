// Loopback cash-register client of the tests.
#include "support/cash_register.h"

#include <chrono>
#include <thread>

#include "base/Checksum.h"
#include "pacc/SocketTCP.h"

namespace testsupport {

namespace {
constexpr long kConnectMs = 3000;
constexpr unsigned kChunk = 4096;
}  // namespace

// CalcolaCK fills ck[0] and ck[1]; ck[2] stays zero, so ck reads as a two-character C string.
std::string withChecksum(const std::string& body) {
    char ck[3] = {0};
    CalcolaCK(body.data(), static_cast<int>(body.size()), ck);
    return body + ck;
}

namespace {
// Everything the server sends until it closes the connection or seconds pass.
std::string readAnswer(PACC::Socket::TCP& client, double seconds) {
    std::string answer;
    const auto start = std::chrono::steady_clock::now();
    char chunk[kChunk];
    for (;;) {
        // The time left is recomputed on each round, so seconds bounds the whole read, not each
        // chunk: with 10 s and 3.2 s already spent, the next wait is 6.8 s.
        const double left =
            seconds -
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (left <= 0 || !client.RecvDataReady(left)) break;
        unsigned count = 0;
        try {
            client.receiveMessage(chunk, &count, kChunk);
        } catch (const PACC::Socket::Exception&) {
            break;  // closed by the server
        }
        // A receive of zero bytes is taken as the end of the answer.
        if (count == 0) break;
        answer.append(chunk, count);
    }
    return answer;
}
}  // namespace

std::string exchange(unsigned port, const std::string& bytes, double seconds) {
    return exchangeInPieces(port, {bytes}, std::chrono::milliseconds(0), seconds);
}

std::string exchangeInPieces(unsigned port, const std::vector<std::string>& pieces,
                             std::chrono::milliseconds gap, double seconds) {
    PACC::Socket::TCP client;
    client.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), kConnectMs);
    client.setSockOpt(PACC::Socket::NoDelay, 1);  // each piece leaves as it is sent
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The gap falls only between pieces: three pieces with a 50 ms gap pause twice, 100 ms in
        // all.
        if (i > 0) std::this_thread::sleep_for(gap);
        const std::string& piece = pieces[i];
        // An empty piece sends nothing but still takes its pause, so a test can lengthen a delay
        // with one.
        if (piece.empty()) continue;
        try {
            client.sendMessage(piece.data(), static_cast<unsigned>(piece.size()));
        } catch (const PACC::Socket::Exception&) {
            break;  // the server has answered and closed: read what it sent
        }
    }
    // The answer is read only after every piece is sent, so a server that answers early still has
    // its bytes waiting in the socket.
    return readAnswer(client, seconds);
}

// cutAt("abcdef", {2, 4}) gives "ab", "cd", "ef"; with no cuts the whole text comes back as one
// piece.
std::vector<std::string> cutAt(const std::string& text, const std::vector<std::size_t>& cuts) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

}  // namespace testsupport
