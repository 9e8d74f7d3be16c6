// Hexadecimal text of bytes and back: the one digit table and digit reader of the system.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Hex {

namespace detail {

constexpr std::size_t kCharValues = 256;
constexpr int kNoDigit = -1;
constexpr int kDecimalDigits = 10;
constexpr int kLetterDigits = 6;

constexpr std::array<signed char, kCharValues> digitValues() {
    std::array<signed char, kCharValues> values{};
    for (auto& value : values) value = kNoDigit;
    for (int d = 0; d < kDecimalDigits; ++d) values['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < kLetterDigits; ++d) {
        values['a' + d] = static_cast<signed char>(kDecimalDigits + d);
        values['A' + d] = static_cast<signed char>(kDecimalDigits + d);
    }
    return values;
}

// The value of every character as a digit: looked up for every character of every log line.
inline constexpr std::array<signed char, kCharValues> kDigitValues = digitValues();

}  // namespace detail

// Value of one hexadecimal digit (either case); -1 for any other character.
inline int digitValue(char c) {
    return detail::kDigitValues[static_cast<unsigned char>(c)];
}

// True when the first len characters of text are all hexadecimal digits (either case).
bool isHexText(const char* text, std::size_t len);

// Writes the n bytes as 2n digits into out, which must hold 2n characters (no terminator is
// written). Lower-case digits unless upper.
void encode(const unsigned char* bytes, std::size_t n, char* out, bool upper = false);

// The same into a string (replaced).
void encode(const unsigned char* bytes, std::size_t n, std::string& out, bool upper = false);

// Writes as many whole bytes of text as fit into out (room characters, terminator included)
// and terminates it; returns the number of digits written (0 when room is 0).
std::size_t encodeBounded(const char* text, std::size_t len, char* out, std::size_t room,
                          bool upper = false);

// Reads 2n digits of hex into n bytes; false, with out unspecified, at the first character
// that is no digit.
bool decode(const char* hex, std::size_t n, unsigned char* out);

// Reads the digit pairs of the terminated text hex into bytes of out (no terminator written),
// rewriting its upper-case digits in lower case in place. False at the first character that is
// no digit (the terminator after an odd last digit included), the bytes before it written.
bool decodeLowering(char* hex, char* out);

}  // namespace Hex
