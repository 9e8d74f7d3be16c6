// The checksum of the cash register's requests and answers, and the bare "1011".
#include "front/CashAnswer.h"

#include <cstring>

#include "base/Checksum.h"
#include "pacc/SocketTCP.h"

namespace Front {

namespace {
constexpr std::size_t kChecksumTextSize = kChecksumLength + 1;  // CalcolaCK's text and its NUL
}  // namespace

bool endsWithChecksum(const char* text, std::size_t len) {
    if (len < kChecksumLength) return false;
    char ck[kChecksumTextSize] = {0};
    // n counts the characters before the checksum: for "ABC12", len 5 gives n 3, and CalcolaCK
    // covers "ABC".
    const std::size_t n = len - kChecksumLength;
    CalcolaCK(text, static_cast<int>(n), ck);
    return text[n] == ck[0] && text[n + 1] == ck[1];
}

void sendBare1011(PACC::Socket::TCP* connection) {
    // sizeof counts the terminator, so the minus one sends exactly the four characters.
    connection->sendMessage(kBare1011, sizeof kBare1011 - 1);
}

std::size_t closeWithChecksum(char* answer, std::size_t len, std::size_t size) {
    // Room is needed for two checksum characters and the terminator: a size of 10 takes a len of
    // at most 7.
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
    // The cut makes closeWithChecksum always fit. For example, an unterminated buffer of capacity
    // 8 has strnlen 8, is cut to 5 and is sent as 7 characters.
    if (len > capacity - kChecksumTextSize) len = capacity - kChecksumTextSize;
    const std::size_t closed = closeWithChecksum(answer, len, capacity);
    connection->sendMessage(answer, static_cast<unsigned>(closed));
}

}  // namespace Front
