// Clear log bodies: control characters and the backslash written as hexadecimal escapes.
#include "log/ClearBody.h"

namespace Log {

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE_CHAR = 0x7F;
constexpr char ESCAPE_CHAR = '\\';
constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr unsigned NIBBLE_BITS = 4;
constexpr unsigned NIBBLE_MASK = 0x0F;
// "\xHH" in place of one byte.
constexpr std::size_t ESCAPE_CHARS = 4;

// The byte is compared as unsigned, so bytes from 0x80 on never count as control characters and
// are copied unchanged.
bool needsEscape(unsigned char c) {
    return c < FIRST_PRINTABLE || c == DELETE_CHAR || c == static_cast<unsigned char>(ESCAPE_CHAR);
}

}  // namespace

void appendClearBody(const std::string& text, std::string& out) {
    std::size_t escaped = 0;
    // A first pass counts the bytes to escape so one reserve covers the whole output: each escape
    // adds three characters to its byte, so "a\nb" reserves 6 more.
    for (char c : text) escaped += needsEscape(static_cast<unsigned char>(c)) ? 1 : 0;
    out.reserve(out.size() + text.size() + escaped * (ESCAPE_CHARS - 1));
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte)) {
            out += c;
            continue;
        }
        out += ESCAPE_CHAR;
        out += 'x';
        // The high nibble comes first, so 0x1B becomes "\x1b".
        out += HEX_DIGITS[byte >> NIBBLE_BITS];
        out += HEX_DIGITS[byte & NIBBLE_MASK];
    }
}

}  // namespace Log
