// Hexadecimal text of bytes and back.
#include "base/Hex.h"

#include <cstring>

namespace Hex {

namespace {
constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0f;
}  // namespace

bool isHexText(const char* text, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        if (digitValue(text[i]) < 0) return false;
    }
    return true;
}

void encode(const unsigned char* bytes, std::size_t n, char* out, bool upper) {
    const char* digits = upper ? kUpper : kLower;
    // Writes exactly 2 * n digits, high nibble first, with no terminator.
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> kNibbleBits];
        out[2 * i + 1] = digits[bytes[i] & kNibbleMask];
    }
}

void encode(const unsigned char* bytes, std::size_t n, std::string& out, bool upper) {
    out.resize(2 * n);
    // The string already holds 2 * n characters, so the digits go straight into its buffer; n = 0
    // leaves it empty.
    if (n > 0) encode(bytes, n, &out[0], upper);
}

std::size_t encodeBounded(const char* text, std::size_t len, char* out, std::size_t room,
                          bool upper) {
    if (room == 0) return 0;
    std::size_t bytes = len;
    // One byte of room is kept for the terminator, and each byte takes two digits: room 8 encodes
    // at most 3 bytes as 6 digits, and room 1 writes only the terminator.
    if (bytes > (room - 1) / 2) bytes = (room - 1) / 2;
    encode(reinterpret_cast<const unsigned char*>(text), bytes, out, upper);
    out[2 * bytes] = '\0';
    return 2 * bytes;
}

bool decode(const char* hex, std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        // On a bad pair false is returned, and the bytes before it are already written to out.
        const int hi = digitValue(hex[2 * i]);
        const int lo = digitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<unsigned char>((hi << kNibbleBits) | lo);
    }
    return true;
}

namespace {

// Value of one digit, lowering A-F in place.
int lowerDigitValue(char& c) {
    // The lowering is written back into the caller's text, so digits visited before a failing one
    // stay lowered.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return digitValue(c);
}

}  // namespace

bool decodeLowering(char* hex, char* out) {
    const std::size_t len = std::strlen(hex);
    // Each step reads two digits and writes one byte to out[i / 2]; out gets no terminator.
    for (std::size_t i = 0; i < len; i += 2) {
        const int high = lowerDigitValue(hex[i]);
        if (high < 0) return false;
        const int low = lowerDigitValue(hex[i + 1]);  // hex[len] is the terminator
        if (low < 0) return false;
        out[i / 2] = static_cast<char>((high << kNibbleBits) | low);
    }
    return true;
}

}  // namespace Hex
