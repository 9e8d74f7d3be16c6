// XOR checksum of the cash-register messages and modulo-97 check value of the host frames.
#include "base/Checksum.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kMacModulus = 97;
constexpr int kCkTextSize = 3;  // two digits and the terminator

int macOf(const unsigned char* bytes, size_t len) {
    std::uint16_t sum = 0;  // the sum is kept modulo 65536 before the modulo 97
    for (size_t i = 0; i < len; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum % kMacModulus;
}

}  // namespace

void CalcolaCK(const char* msg, int len, char* out) {
    unsigned char ck = 0;
    for (int i = 0; msg != nullptr && i < len; ++i) ck ^= static_cast<unsigned char>(msg[i]);
    std::snprintf(out, kCkTextSize, "%.2X", static_cast<unsigned>(ck));
}

int CalcolaMac(int len, const char* data) {
    if (data == nullptr || len <= 0) return 0;
    return macOf(reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(len));
}

namespace Utility {

int CalcolaMac(const std::string& text) {
    return macOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace Utility
