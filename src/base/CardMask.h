// Card numbers in a text bound for a log file: every run of digits long enough to be one
// keeps its first and last digits and shows '*' in between.
#pragma once

#include <cstddef>

namespace CardMask {

// The shortest run of digits taken for a card number (the shortest card numbers issued).
constexpr std::size_t kShortestCard = 13;
// Digits of a card number left in clear at its start (the issuer) and at its end.
constexpr std::size_t kShownHead = 6;
constexpr std::size_t kShownTail = 4;
constexpr char kMaskChar = '*';

// Masks, in the first length characters of text, every run of kShortestCard or more decimal
// digits: its digits after the first kShownHead and before the last kShownTail become
// kMaskChar. A longer run (a card number glued to other digits, or written in hexadecimal)
// is masked the same way. Returns the count of runs masked.
std::size_t maskCardNumbers(char* text, std::size_t length);

}  // namespace CardMask
