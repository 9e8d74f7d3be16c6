// Field access over separated texts (see FieldCsv.h for which caller uses which window).
#include "base/FieldCsv.h"

#include <cstring>

namespace FieldCsv {

namespace {

// Index just after the (n-1)-th separator, or -1 when the text or the bound ends first.
int fieldStart(int n, const char* src, char sep, int bound) {
    // For n = 1 the loop never runs and 0 is returned, even with bound 0; for n = 3 over "a;b;c"
    // the separators at 1 and 3 are passed and 4, where "c" starts, is returned.
    int passed = 0;
    int i = 0;
    while (passed < n - 1) {
        if (i >= bound || src[i] == '\0') return -1;
        if (src[i] == sep) ++passed;
        ++i;
    }
    return i;
}

}  // namespace

bool extract(int n, const char* src, char* dst, int dstLen, char sep, const Rules& rules) {
    if (n <= 0 || dstLen <= 0 || src == nullptr || dst == nullptr) return false;
    // Zeroing comes before the search, so under server rules dst is left empty when the field is
    // missing.
    if (rules.clearDestination) std::memset(dst, 0, static_cast<size_t>(dstLen));
    // With a bound of 0 every call gives false: fieldStart fails for n > 1, and field 1 reaches
    // the bound at once.
    const int bound = rules.bound < 0 ? 0 : rules.bound;
    const int start = fieldStart(n, src, sep, bound);
    if (start < 0) return false;

    int end = start;
    while (end < bound && src[end] != '\0' && src[end] != sep) ++end;
    // True when the scan stopped at the bound rather than at a separator or terminator; the bytes
    // up to the bound are still copied before false is returned.
    const bool reachedBound = end >= bound;
    const int fieldLen = end - start;
    // One byte of dst is kept for the terminator: with dstLen 4, the field "abcde" copies "abc"
    // and counts as cut.
    const bool cut = fieldLen > dstLen - 1;
    const int copyLen = cut ? dstLen - 1 : fieldLen;
    std::memcpy(dst, src + start, static_cast<size_t>(copyLen));
    dst[copyLen] = '\0';
    if (reachedBound) return false;
    return !(cut && rules.cutIsFailure);
}

}  // namespace FieldCsv

namespace {

int textBound(const char* src, int srcLen) {
    if (src == nullptr) return 0;
    return srcLen < 0 ? static_cast<int>(std::strlen(src)) : srcLen;
}

}  // namespace

bool getFieldCSV(int n, const char* src, char* dst, int dstLen) {
    return getFieldCSV(n, src, dst, dstLen, FieldCsv::kSeparator);
}

bool getFieldCSV(int n, const char* src, char* dst, int dstLen, char sep) {
    return FieldCsv::extract(n, src, dst, dstLen, sep, FieldCsv::serverRules(FieldCsv::kWindow));
}

bool getFieldCSV_v2(int n, const char* src, char* dst, int dstLen, char sep) {
    return FieldCsv::extract(n, src, dst, dstLen, sep,
                             FieldCsv::serverRules(FieldCsv::kWindowLong));
}

bool getFieldCSV_unbounded(int n, const char* src, int srcLen, char* dst, int dstLen) {
    return getFieldCSV_unbounded(n, src, srcLen, dst, dstLen, FieldCsv::kSeparator);
}

bool getFieldCSV_unbounded(int n, const char* src, int srcLen, char* dst, int dstLen, char sep) {
    return FieldCsv::extract(n, src, dst, dstLen, sep,
                             FieldCsv::serverRules(textBound(src, srcLen)));
}

bool getLenFieldCSV(int n, const char* src, int* size) {
    return getLenFieldCSV(n, src, size, FieldCsv::kSeparator);
}

bool getLenFieldCSV(int n, const char* src, int* size, char sep) {
    if (n <= 0 || src == nullptr || size == nullptr) return false;
    // No window limits this scan: it reads up to the text's terminator.
    int i = 0;
    int passed = 0;
    while (passed < n - 1 && src[i] != '\0') {
        if (src[i] == sep) ++passed;
        ++i;
    }
    int count = 0;
    // When the text ends before n - 1 separators, count stays 0 and *size is 1; for "ab;cde" and n
    // = 2 the field starts at 3, so count is 3 and *size is 4.
    if (passed == n - 1) {
        while (src[i + count] != '\0' && src[i + count] != sep) ++count;
    }
    *size = count + 1;
    return true;
}
