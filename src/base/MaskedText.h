// Texts built from a printf format for a person to read (console texts, log lines of the client
// libraries and of the bridges): formatted whole, then masked, and cut only after that.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace CardMask {

// The text that format and args make, formatted whole and then with every card number masked
// as the log lines mask it (maskCardNumbers). Empty when the text cannot be formatted or held.
std::string maskedFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// maskedFormat cut to at most maxLength characters, as a line buffer of maxLength + 1 bytes
// would hold it. The cut comes after the masking: a cut through a card number would leave too
// few of its digits to be known as one.
std::string maskedLine(std::size_t maxLength, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
std::string maskedLineList(std::size_t maxLength, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

}  // namespace CardMask
