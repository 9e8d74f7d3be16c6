// Card numbers in a text bound for a log file: every card number, in one run of digits, in
// groups or in the hexadecimal of its characters, keeps its first and last digits and shows '*'
// in between.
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

// Masks, in the first length characters of text, every card number written in one of these
// forms; its digits after the first kShownHead and before the last kShownTail become kMaskChar:
// - A run of kShortestCard or more decimal digits. A longer run (a card number glued to other
//   digits) is masked the same way.
// - Groups: two or more runs of digits, each parted from the next by exactly one space or one
//   dash (either, mixed), kShortestCard to kLongestCard digits in all, counted over the whole
//   chain of groups up to the characters that end it (anything but a digit, or a separator not
//   followed by a digit). The separators stay; the digits are counted across the groups. A
//   chain of more digits is a list of numbers (its runs are still masked when long enough), one
//   of fewer is no card number, and a chain right after '+' is a telephone number.
// - Hexadecimal: the pairs of hexadecimal digits (either case) of the text, back to back
//   ("3439393920313131...", paired from either digit of a run) or each parted from the next by
//   one space ("34 39 39 39 2d 31 ...", as a line shows bytes), are read as the characters they
//   encode, and a card number in either form above among those characters is masked wherever
//   it begins, whatever characters come before it. Every hexadecimal digit of such a number
//   after the first kShownHead and before the last kShownTail becomes kMaskChar, the spaces
//   between the pairs stay: the back-to-back form looks as a run of decimal digits that long
//   does when masked.
// Every form is read in the text as given, so masking one never hides a number from another;
// a character any of them masks is masked. The hexadecimal of a text is read only as such, its
// digits are no run or group of a number: a line of spaced pairs that holds a letter, and a
// run of kShortestCard or more hexadecimal digits that holds a letter, pairs whole and encodes
// only characters a text shows (printable ones, tab, line ends). Any other run of kShortestCard or
// more decimal digits is masked as a run, also where it is hexadecimal (it may be a number as
// well). Returns the count of card numbers masked, a number found in more than one form (or
// pairing) counted in each.
std::size_t maskCardNumbers(char* text, std::size_t length);

}  // namespace CardMask
