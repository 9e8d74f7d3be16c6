// Reply fields, hexadecimal decoding, the millisecond clock and the ticket of a request.
#include "client/common/ClientText.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/FieldCsv.h"
#include "base/Hex.h"

namespace client {

namespace {

constexpr long kTicketModulus = 10000000000L;

char emptyText[1] = {'\0'};

}  // namespace

bool getField(int n, const char* src, char* dst, int max, char sep, int window) {
    return FieldCsv::extract(n, src, dst, max, sep, FieldCsv::clientRules(window));
}

char* hexToBytes(char* hex, char* out) {
    return Hex::decodeLowering(hex, out) ? out : emptyText;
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
