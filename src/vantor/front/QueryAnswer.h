// Building blocks of vantor's query answers: the operation id as query 20 sends it, the id
// comparison of query 21, the hexadecimal outcome text of query 19 and the rows of the bill
// receipt rewrite.
#pragma once

#include <cstddef>
#include <string>

namespace QueryAnswer {

// Ids that start with this are sent as stored.
constexpr char kEpayPrefix[] = "EPAY";
// Room for an id as query 20 sends it: at most 20 characters and the terminator.
constexpr std::size_t kIdOperSize = 21;

// The operation id as query 20 sends it, into out (kIdOperSize characters): an id starting
// with "EPAY" as stored; otherwise its leading decimal number (an optional sign, then digits;
// none: 0) written with at least 10 digits, zero-padded. A number that is negative or does not
// fit a 32-bit signed integer cannot be written that way: the id is then sent as stored.
void formatIdOper(const char* stored, char* out);

// Whether the id a cash register asks for (requested) names the stored one: equal texts (two
// empty texts included), or, when both start with a decimal digit, equal leading numbers
// ("00042" names "42"). Numbers of any length compare by their digits.
bool idOperMatches(const char* requested, const char* stored);

// Writes each byte of text as two lower-case hexadecimal digits into out (room characters,
// terminator included). A text whose digits do not fit is cut at a whole byte. Returns the
// number of digits written.
std::size_t writeHex(const std::string& text, char* out, std::size_t room);

// Cents of a receipt amount text: its leading decimal number (an optional sign, then digits;
// none: 0), held within +/- 10^15 so that sums and the rows stay exact.
long long centsOf(const char* text);

// "COMMISSIONI EUR     " and the cents as euros with two decimals and a decimal comma.
void commissionRow(long long cents, char* out, std::size_t size);

// "TOT. ADDEBITO EUR ", the padding that lines the figures up for an amount text of
// amountTextLen characters, and the cents as euros with two decimals and a decimal comma.
void totalRow(long long cents, std::size_t amountTextLen, char* out, std::size_t size);

}  // namespace QueryAnswer
