// Card numbers in a text bound for a log file: every run of digits long enough to be one
// keeps its first and last digits and shows '*' in between.
#include "base/CardMask.h"

namespace CardMask {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void maskRun(char* run, std::size_t length) {
    for (std::size_t i = kShownHead; i + kShownTail < length; ++i) run[i] = kMaskChar;
}

}  // namespace

std::size_t maskCardNumbers(char* text, std::size_t length) {
    if (text == nullptr) return 0;
    std::size_t masked = 0;
    std::size_t i = 0;
    while (i < length) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < length && isDigit(text[end])) ++end;
        if (end - i >= kShortestCard) {
            maskRun(text + i, end - i);
            ++masked;
        }
        i = end;
    }
    return masked;
}

}  // namespace CardMask
