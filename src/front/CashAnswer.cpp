// Answers to the cash register: the bare "1011" and the checksum that closes the others.
#include "front/CashAnswer.h"

#include <cstring>

#include "base/Checksum.h"
#include "pacc/SocketTCP.h"

namespace Front {

namespace {
constexpr std::size_t kChecksumTextSize = kChecksumLength + 1;  // CalcolaCK's text and its NUL
}  // namespace

void sendBare1011(PACC::Socket::TCP* connection) {
    connection->sendMessage(kBare1011, sizeof kBare1011 - 1);
}

std::size_t closeWithChecksum(char* answer, std::size_t len, std::size_t size) {
    if (len + kChecksumTextSize > size) return 0;
    char ck[kChecksumTextSize];
    CalcolaCK(answer, static_cast<int>(len), ck);
    answer[len] = ck[0];
    answer[len + 1] = ck[1];
    answer[len + kChecksumLength] = '\0';
    return len + kChecksumLength;
}

void sendWithChecksum(PACC::Socket::TCP* connection, char* answer, std::size_t capacity) {
    if (capacity < kChecksumTextSize) return;
    std::size_t len = strnlen(answer, capacity);
    if (len > capacity - kChecksumTextSize) len = capacity - kChecksumTextSize;
    const std::size_t closed = closeWithChecksum(answer, len, capacity);
    connection->sendMessage(answer, static_cast<unsigned>(closed));
}

}  // namespace Front
