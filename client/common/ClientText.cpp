// Reply fields, hexadecimal decoding, the millisecond clock and the ticket of a request.
#include "client/common/ClientText.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/FieldCsv.h"

namespace client {

namespace {

constexpr long kTicketModulus = 10000000000L;

int hexValue(char* c) {
    if (*c >= '0' && *c <= '9') return *c - '0';
    if (*c >= 'A' && *c <= 'F') *c = static_cast<char>(*c - 'A' + 'a');
    if (*c >= 'a' && *c <= 'f') return *c - 'a' + 10;
    return -1;
}

char emptyText[1] = {'\0'};

}  // namespace

bool getField(int n, const char* src, char* dst, int max, char sep, int window) {
    return FieldCsv::extract(n, src, dst, max, sep, FieldCsv::clientRules(window));
}

char* hexToBytes(char* hex, char* out) {
    const size_t length = std::strlen(hex);
    for (size_t i = 0; i < length; i += 2) {
        const int high = hexValue(&hex[i]);
        if (high < 0) return emptyText;
        const int low = hexValue(&hex[i + 1]);  // hex[length] is the terminator
        if (low < 0) return emptyText;
        out[i / 2] = static_cast<char>(high * 16 + low);
    }
    return out;
}

std::int64_t millisecondsNow() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

void drawTicket(char* out) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const long draw = static_cast<long>(std::rand()) % kTicketModulus;
    char digits[24] = {};
    std::snprintf(digits, sizeof digits, "%.10ld", draw);
    std::memcpy(out, digits, kTicketLength);
}

}  // namespace client
