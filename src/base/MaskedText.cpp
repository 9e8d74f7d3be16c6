// Texts built from a printf format for a person to read: formatted whole, then masked, and cut
// only after that.
#include "base/MaskedText.h"

#include <cstdio>
#include <new>

#include "base/CardMask.h"

namespace CardMask {

std::string maskedFormat(const char* format, va_list args) {
    if (format == nullptr) return {};
    va_list again;
    va_copy(again, args);
    std::string text;
    const int whole = std::vsnprintf(nullptr, 0, format, args);
    try {
        if (whole > 0) {
            text.resize(static_cast<std::size_t>(whole));
            // The terminator lands on the string's own.
            std::vsnprintf(text.data(), text.size() + 1, format, again);
            maskCardNumbers(text.data(), text.size());
        }
    } catch (const std::bad_alloc&) {
        text.clear();
    }
    va_end(again);
    return text;
}

std::string maskedLine(std::size_t maxLength, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = maskedLineList(maxLength, format, args);
    va_end(args);
    return line;
}

std::string maskedLineList(std::size_t maxLength, const char* format, va_list args) {
    std::string line = maskedFormat(format, args);
    if (line.size() > maxLength) line.resize(maxLength);
    return line;
}

}  // namespace CardMask
