// Checks of a caller's text against the field it is to fill.
#include "base/FieldCheck.h"

#include <cstring>

namespace FieldCheck {

namespace {

constexpr std::size_t kMaxExactDigits = 18;  // every 18-digit number fits a long long

}  // namespace

bool isPlainAmount(const char* text, std::size_t maxDigits, bool emptyAllowed) {
    if (text == nullptr || *text == '\0') return emptyAllowed;
    std::size_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (++digits > maxDigits) return false;
    }
    return true;
}

bool amountFits(long long value, std::size_t maxDigits) {
    if (value < 0) return false;
    if (maxDigits >= kMaxExactDigits) return true;
    long long limit = 1;
    for (std::size_t i = 0; i < maxDigits; ++i) limit *= 10;
    return value < limit;
}

bool isFreeOf(const char* text, const char* separators) {
    if (text == nullptr || separators == nullptr) return true;
    return std::strpbrk(text, separators) == nullptr;
}

}  // namespace FieldCheck
