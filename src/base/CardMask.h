// Card numbers in a text bound for a log file: every card number, in one run of digits, in
// groups, across a line end or in the hexadecimal of its characters, keeps its first and last
// digits and shows '*' in between.
#pragma once

#include <cstddef>

namespace CardMask {

// The fewest and the most digits of a card number (the shortest and longest numbers issued).
constexpr std::size_t kShortestCard = 13;
constexpr std::size_t kLongestCard = 19;
// Digits of a card number left in clear at its start (the issuer) and at its end.
constexpr std::size_t kShownHead = 6;
constexpr std::size_t kShownTail = 4;
constexpr char kMaskChar = '*';

// Masks every card number in the first length characters of text, which may hold any bytes
// (NULs too); nothing outside them is read or written. The text as given is read in two ways:
// - as it is, but for the hexadecimal of a text (its pairs are codes of characters, not digits
//   of a number): a run of kShortestCard or more hexadecimal digits that holds a letter, pairs
//   whole and encodes only characters a text shows (printable ones, tab, line ends); a line of
//   spaced pairs that holds a letter; a line of kShortestCard or more spaced pairs that encodes
//   only such characters;
// - as the characters its hexadecimal encodes, two hexadecimal digits (either case) a
//   character: in a run of them back to back, paired from its first digit and from its second,
//   and in a line of pairs each parted from the next by one space, as a line shows bytes.
// In each reading a card number lies in a chain: runs of digits, each parted from the next by
// one space or dash, by one line end ("\n" or "\r\n": a receipt wraps its lines) or by both. A
// card number is, in a chain:
// - a run of kShortestCard or more digits (a longer one is a number glued to other digits);
// - a line of the chain (its runs between line ends) of two or more runs and kShortestCard to
//   kLongestCard digits in all;
// - a stretch of whole runs, kShortestCard to kLongestCard digits in all, that passes the Luhn
//   check: a number across a line end, or among other groups (a date before it, an expiry
//   after it, another number);
// in a chain right after '+' of at most 15 digits, a telephone number, only its long runs are.
// Of each card number the digits after the first kShownHead and before the last kShownTail are
// masked: each becomes kMaskChar where the text shows it, as itself or as the two hexadecimal
// digits of its code; separators, line ends and their codes stay. A character masked in any
// reading is masked.
void maskCardNumbers(char* text, std::size_t length);

}  // namespace CardMask
