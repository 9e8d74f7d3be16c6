// What a terminal-operation request must carry in the fields that reach a terminal frame, a
// notification record or a merchant-server body: an amount its field can carry as it is; a
// text no longer than the frame or record field that carries it, free of control characters
// (an STX or ETX would end the frame early) and of the characters its receiver splits that
// field on. A request that breaks a rule is refused before anything is handed over.
#pragma once

#include <cstddef>

namespace RequestFieldRules {

// One field of the request (';'-separated, from 1) and what it must hold.
struct Rule {
    int pos = 0;
    std::size_t amountDigits = 0;      // > 0: 1 to amountDigits decimal digits, nothing else
    const char* separators = nullptr;  // else: none of these characters
    std::size_t maxLength = 0;         // > 0: at most this many characters
    bool plain = false;                // no control character (below 0x20, or 0x7F)
};

constexpr Rule amount(int pos, std::size_t digits) {
    return Rule{pos, digits, nullptr, 0, false};
}
// A text bound for a frame or a record field of maxLength characters: no control character,
// none of separators.
constexpr Rule frameText(int pos, std::size_t maxLength, const char* separators = "") {
    return Rule{pos, 0, separators, maxLength, true};
}

// The position of the first field of request that breaks its rule, or 0 when every field
// keeps it. A missing amount field breaks its rule; a missing text field keeps it.
int firstBroken(const Rule* rules, std::size_t count, const char* request);

}  // namespace RequestFieldRules
