// Building blocks of the query answers (see QueryAnswer.h).
#include "vantor/front/QueryAnswer.h"

#include <cstdio>
#include <cstring>

#include "base/Hex.h"

namespace QueryAnswer {

namespace {

constexpr long long kInt32Max = 2147483647LL;
constexpr long long kCentsLimit = 999999999999999LL;  // 15 digits: exact as euros in a double
// Width to which the total row pads its heading and the amount text, so the figures line up.
constexpr int kRowWidth = 24;                         // the receipt's figure column
constexpr char kCommissionHead[] = "COMMISSIONI EUR     ";
constexpr char kTotalHead[] = "TOT. ADDEBITO EUR ";
constexpr std::size_t kFigureSize = 40;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading number of text: optional sign, then digits. *negative tells the sign; the magnitude
// saturates at limit + 1 so that "beyond limit" stays visible.
long long leadingMagnitude(const char* text, long long limit, bool* negative) {
    *negative = false;
    // A null text reads as 0 with no sign.
    if (text == nullptr) return 0;
    const char* p = text;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; isDigit(*p); ++p) {
        // Digits beyond the limit are still consumed but no longer added, so the value cannot
        // overflow; e.g. limit 2147483647 and "99999999999" give 2147483648.
        if (value <= limit) value = value * 10 + (*p - '0');
    }
    return value > limit ? limit + 1 : value;
}

// The run of leading digits of text without its leading zeros.
void leadingDigits(const char* text, const char** begin, std::size_t* len) {
    const char* p = text;
    while (*p == '0') ++p;
    const char* q = p;
    while (isDigit(*q)) ++q;
    *begin = p;
    *len = static_cast<std::size_t>(q - p);
}

void copyBounded(char* out, std::size_t size, const char* text) {
    // Cuts the text to size - 1 characters.
    std::snprintf(out, size, "%s", text);
}

// Euros with two decimals and a decimal comma.
void writeEuros(long long cents, char* out, std::size_t size) {
    // E.g. 12345 gives "123,45" and -5 gives "-0,05".
    std::snprintf(out, size, "%.2f", static_cast<double>(cents) / 100.0);
    for (char* p = out; *p != '\0'; ++p) {
        if (*p == '.') *p = ',';
    }
}

}  // namespace

void formatIdOper(const char* stored, char* out) {
    const char* id = stored != nullptr ? stored : "";
    // Only the four prefix characters are compared.
    if (std::strncmp(id, kEpayPrefix, sizeof kEpayPrefix - 1) == 0) {
        copyBounded(out, kIdOperSize, id);
        return;
    }
    bool negative = false;
    const long long value = leadingMagnitude(id, kInt32Max, &negative);
    // A sign on zero is accepted: "-0" is written as 0000000000.
    if (value > kInt32Max || (negative && value != 0)) {
        copyBounded(out, kIdOperSize, id);
        return;
    }
    // E.g. "42" gives "0000000042", "7abc" gives "0000000007" and "abc" gives "0000000000".
    std::snprintf(out, kIdOperSize, "%010lu", static_cast<unsigned long>(value));
}

bool idOperMatches(const char* requested, const char* stored) {
    const char* a = requested != nullptr ? requested : "";
    const char* b = stored != nullptr ? stored : "";
    if (std::strcmp(a, b) == 0) return true;
    // Past equal texts, ids are compared as numbers only when both start with a digit.
    if (!isDigit(a[0]) || !isDigit(b[0])) return false;
    const char* da = nullptr;
    const char* db = nullptr;
    std::size_t la = 0;
    std::size_t lb = 0;
    leadingDigits(a, &da, &la);
    leadingDigits(b, &db, &lb);
    // Only the digit runs compare and what follows them is ignored, so "42A" matches "042B".
    return la == lb && std::memcmp(da, db, la) == 0;
}

std::size_t writeHex(const std::string& text, char* out, std::size_t room) {
    return Hex::encodeBounded(text.data(), text.size(), out, room);
}

long long centsOf(const char* text) {
    bool negative = false;
    long long value = leadingMagnitude(text, kCentsLimit, &negative);
    // A magnitude over the limit is clamped to it before the sign is applied.
    if (value > kCentsLimit) value = kCentsLimit;
    return negative ? -value : value;
}

void commissionRow(long long cents, char* out, std::size_t size) {
    char figure[kFigureSize];
    writeEuros(cents, figure, sizeof figure);
    // E.g. 150 gives "COMMISSIONI EUR     1,50".
    std::snprintf(out, size, "%s%s", kCommissionHead, figure);
}

void totalRow(long long cents, std::size_t amountTextLen, char* out, std::size_t size) {
    char row[kFigureSize * 2];
    std::snprintf(row, sizeof row, "%s", kTotalHead);
    int rowLen = static_cast<int>(std::strlen(row));
    // An amount length above 40 counts as 40.
    const int amountLen = amountTextLen > kFigureSize ? static_cast<int>(kFigureSize)
                                                      : static_cast<int>(amountTextLen);
    // Padding is 24 minus the 18-character heading minus the amount length, none once the amount
    // text has 6 or more characters; e.g. length 4 gives 2 blanks.
    for (int i = 0; i < kRowWidth - (rowLen + amountLen); ++i) row[rowLen++] = ' ';
    row[rowLen] = '\0';
    char figure[kFigureSize];
    writeEuros(cents, figure, sizeof figure);
    std::snprintf(out, size, "%s%s", row, figure);
}

}  // namespace QueryAnswer
