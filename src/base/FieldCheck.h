// Checks of a caller's text against the field it is to fill: an amount its field can carry as
// it is, a text free of the characters its receiver splits on.
#pragma once

#include <cstddef>

namespace FieldCheck {

// True when text (null reads as empty) is 1 to maxDigits decimal digits, nothing else: no sign,
// no blank, no decimal comma or point. An empty text passes only when emptyAllowed.
bool isPlainAmount(const char* text, std::size_t maxDigits, bool emptyAllowed = false);

// True when value is between 0 and the largest number of maxDigits decimal digits.
bool amountFits(long long value, std::size_t maxDigits);

// True when text (null reads as empty) holds none of the characters of separators.
bool isFreeOf(const char* text, const char* separators);

}  // namespace FieldCheck
