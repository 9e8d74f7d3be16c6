// Loopback cash-register client of the tests.
#include "support/cash_register.h"

#include <chrono>

#include "base/Checksum.h"
#include "pacc/SocketTCP.h"

namespace testsupport {

namespace {
constexpr long kConnectMs = 3000;
constexpr unsigned kChunk = 4096;
}  // namespace

std::string withChecksum(const std::string& body) {
    char ck[3] = {0};
    CalcolaCK(body.data(), static_cast<int>(body.size()), ck);
    return body + ck;
}

std::string exchange(unsigned port, const std::string& bytes, double seconds) {
    PACC::Socket::TCP client;
    client.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), kConnectMs);
    if (!bytes.empty()) client.sendMessage(bytes.data(), static_cast<unsigned>(bytes.size()));
    std::string answer;
    const auto start = std::chrono::steady_clock::now();
    char chunk[kChunk];
    for (;;) {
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
        if (count == 0) break;
        answer.append(chunk, count);
    }
    return answer;
}

}  // namespace testsupport
