// kelsid's field and text functions: every one works in place on, or writes into, the
// caller's buffers and never past the size it is given.
#include "kelsid/setup/KelsidText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/funzioni.h"

namespace Kelsid {

bool getFieldCSV(int n, const char* src, char* dst, int dstLen) {
    return FieldCsv::extract(n, src, dst, dstLen, FieldCsv::kSeparator,
                             FieldCsv::serverRules(FieldCsv::kWindowKelsid));
}

bool getFieldCSV(int n, const char* src, char* dst, int dstLen, char sep) {
    return FieldCsv::extract(n, src, dst, dstLen, sep,
                             FieldCsv::serverRules(FieldCsv::kWindowKelsidSep));
}

}  // namespace Kelsid

namespace {

constexpr std::size_t STAMP_CHARS = 14;  // "%Y%m%d%H%M%S"
constexpr char STAMP_FORMAT[] = "%Y%m%d%H%M%S";

// A receipt line: a label and its value take this many characters.
constexpr std::size_t RECEIPT_LINE = 24;
// Texts of a closing or totals receipt that count payments and reversals, and the width of
// their values.
constexpr char PAYMENTS_LABEL[] = "Num. Pagamenti";
constexpr int PAYMENTS_WIDTH = 10;
constexpr char REVERSALS_LABEL[] = "Num. Storni";
constexpr int REVERSALS_WIDTH = 13;
// The receipt never holds more than this many characters.
constexpr std::size_t RECEIPT_LIMIT = 7999;
constexpr int DECIMAL = 10;
// PelReplace takes texts of at most this many characters.
constexpr std::size_t PEL_REPLACE_INPUT_LIMIT = 1999;

// Leading characters equal to c (never the terminator).
std::size_t leadingRun(const char* text, char c) {
    std::size_t i = 0;
    while (text[i] != '\0' && text[i] == c) ++i;
    return i;
}

// Removes the first count characters of text, shifting the rest and its terminator.
void dropFront(char* text, std::size_t count) {
    if (count == 0) return;
    std::memmove(text, text + count, std::strlen(text + count) + 1);
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The sum of the values that follow every occurrence of label (width characters, leading
// blanks dropped, read as a decimal integer) in a scratch copy of the receipt.
long long sumOfLines(const char* receipt, std::size_t len, const char* label, int width) {
    std::vector<char> scratch(len + 1, '\0');
    copyBounded(scratch.data(), scratch.size(), receipt, len);
    char value[REVERSALS_WIDTH + 1];
    long long sum = 0;
    while (GetValueFromString_V2(scratch.data(), label, value, width, sizeof value) == 1) {
        sum += std::strtoll(ltrim(value, ' '), nullptr, DECIMAL);
    }
    return sum;
}

// "<label><sum padded with blanks to width>" into line, or an empty line when sum is not above
// 0.
void totalsLine(char* line, std::size_t size, const char* label, long long sum, int width) {
    line[0] = '\0';
    if (sum <= 0) return;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", sum);
    PadLeft(digits, width, ' ', sizeof digits);
    std::snprintf(line, size, "%s%s", label, digits);
}

}  // namespace

char* ltrim(char* text, char c) {
    if (text == nullptr) return text;
    dropFront(text, leadingRun(text, c));
    return text;
}

char* TrimLeft(char* text, char c) {
    if (text == nullptr) return text;
    std::size_t run = leadingRun(text, c);
    if (run > 0 && text[run] == '\0') --run;  // only c: one of them stays
    dropFront(text, run);
    return text;
}

int trimwhitespace(char* dst, int size, const char* src) {
    if (dst == nullptr || size <= 0) return 0;
    if (src == nullptr) src = "";
    while (isSpace(*src)) ++src;
    if (*src == '\0') {
        dst[0] = '\0';
        return 1;
    }
    std::size_t len = std::strlen(src);
    while (len > 0 && isSpace(src[len - 1])) --len;
    return static_cast<int>(copyBounded(dst, static_cast<std::size_t>(size), src, len));
}

int PadLeft(char* text, int width, char pad, std::size_t size) {
    if (text == nullptr || width <= 0 || size == 0) return 1;
    const std::size_t target = static_cast<std::size_t>(width);
    if (target > size - 1) return 1;
    const std::size_t len = strnlen(text, size);
    if (len >= target) return 1;  // also an unterminated text: left alone
    const std::size_t blanks = target - len;
    std::memmove(text + blanks, text, len + 1);
    std::memset(text, pad, blanks);
    return 1;
}

void ConvertUpperToLower(const char* src, char* dst, std::size_t size) {
    if (src == nullptr || dst == nullptr || size == 0) return;
    for (std::size_t i = 0; i < size - 1 && src[i] != '\0'; ++i) {
        const char c = src[i];
        dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

void getDataOraYYYYMMDDHHMMSS(char* out) {
    if (out == nullptr) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[STAMP_CHARS + 1] = {0};
    std::strftime(stamp, sizeof stamp, STAMP_FORMAT, &local);
    std::memcpy(out, stamp, STAMP_CHARS);
}

int GetValueFromString_V2(char* text, const char* label, char* value, int n,
                          std::size_t valueSize) {
    // An empty label would be "found" in an empty text for ever.
    if (text == nullptr || label == nullptr || *label == '\0' || value == nullptr) return 0;
    char* found = std::strstr(text, label);
    if (found == nullptr) return 0;
    // The text from the label on is read where it lies, whatever its length; it only ever
    // moves towards the start of the buffer.
    const std::size_t tail = std::strlen(found);
    const std::size_t labelLen = std::strlen(label);
    const std::size_t after = tail > labelLen ? tail - labelLen : 0;
    std::size_t take = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (take > after) take = after;
    if (valueSize > 0) copyBounded(value, valueSize, found + labelLen, take);
    if (tail > RECEIPT_LINE) {
        std::memmove(text, found + RECEIPT_LINE, tail - RECEIPT_LINE + 1);
    } else {
        text[0] = '\0';
    }
    return 1;
}

int CustomizeChiusuraReceipt_AddNumTrans(char* receipt, int size) {
    if (receipt == nullptr || size <= 0) return 1;
    const std::size_t room = static_cast<std::size_t>(size);
    const std::size_t len = strnlen(receipt, room);
    const long long payments = sumOfLines(receipt, len, PAYMENTS_LABEL, PAYMENTS_WIDTH);
    const long long reversals = sumOfLines(receipt, len, REVERSALS_LABEL, REVERSALS_WIDTH);
    if (payments == 0 && reversals == 0) return 1;

    char first[64];
    char second[64];
    totalsLine(first, sizeof first, PAYMENTS_LABEL, payments, PAYMENTS_WIDTH);
    totalsLine(second, sizeof second, REVERSALS_LABEL, reversals, REVERSALS_WIDTH);
    char addition[sizeof first + sizeof second + 4];
    std::snprintf(addition, sizeof addition, "\n%s\n%s\n\n", first, second);

    // Appended as far as it fits within the buffer and the receipt's 7999 characters.
    const std::size_t limit = (room - 1 < RECEIPT_LIMIT ? room - 1 : RECEIPT_LIMIT) + 1;
    if (len < limit) copyText(receipt + len, limit - len, addition);
    return 1;
}

int PelReplace(char* text, std::size_t capacity, const char* pattern, const char* replacement) {
    if (text == nullptr || capacity == 0) return 0;
    if (strnlen(text, PEL_REPLACE_INPUT_LIMIT + 1) > PEL_REPLACE_INPUT_LIMIT) return 0;
    const std::size_t limit = capacity - 1 < static_cast<std::size_t>(kReplaceLimit)
                                  ? capacity - 1
                                  : static_cast<std::size_t>(kReplaceLimit);
    return replaceWithin(text, static_cast<int>(limit), pattern, replacement);
}
