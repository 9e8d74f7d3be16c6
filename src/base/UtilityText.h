// Utility: text, time, conversion and version functions over std::string shared by the servers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace Utility {

// As the free Mid (funzioni.h).
void Mid(char* dst, const char* src, int start, int count);

// Fields between separators, in order: consecutive separators give empty fields, a final
// separator gives no empty last field, an empty text gives none.
std::vector<std::string> splitCSV(const std::string& text, char sep);
// Items joined with sep between them ("" for none); the second form joins with ';'.
std::string buildCsv(char sep, const std::vector<std::string>& items);
std::string buildCsv(const std::vector<std::string>& items);

std::string ltrim(const std::string& text);
std::string rtrim(const std::string& text);
std::string trim(const std::string& text);
// Removes leading and trailing '\n' and '\r' only.
void trimNewlinesAndCarriageReturns(std::string& text);
std::string toUpperCase(const std::string& text);

// Current local time as "%Y%m%d %H%M%S".
std::string getDateTime();
void Sleep(int ms);
std::string boolToString(bool b);
std::string to_string(int n);

// Number in the given base by the C library's strtol rules. Throws std::invalid_argument
// "custom_stol: no conversion could be performed" and std::out_of_range "custom_stol: out of
// range". When pos is given it receives the number of characters used.
long stol(const std::string& text, std::size_t* pos = nullptr, int base = 10);
// The decimal number at the start of text (leading blanks and a sign allowed) as a signed
// 32-bit value, held at its limits; 0 when text does not begin with one. Never throws.
int leadingInt32(const std::string& text);

// "L" followed by the version text.
std::string getLibVersionVasFormat();
// True when the version text holds only digits and points.
bool isLibVersionCorrectFormat();
bool isLibVersionCorrectFormat(const std::string& version);
// The version text without its points.
std::string getLibVersionOnlyDigits();
std::string getLibVersionOnlyDigits(const std::string& version);

struct IsNotSpace {
    bool operator()(char c) const { return !std::isspace(static_cast<unsigned char>(c)); }
};

struct IsNewlineOrCarriageReturn {
    bool operator()(char c) const { return c == '\n' || c == '\r'; }
};

// First position from the front whose character does not satisfy pred, or last.
template <typename It, typename Pred>
It find_if_not(It first, It last, Pred pred) {
    return std::find_if_not(first, last, pred);
}

// The same walking reverse iterators (from the back of a text).
template <typename RevIt, typename Pred>
RevIt find_if_not_reverse(RevIt rfirst, RevIt rlast, Pred pred) {
    return std::find_if_not(rfirst, rlast, pred);
}

}  // namespace Utility
