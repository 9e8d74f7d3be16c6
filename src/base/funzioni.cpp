// Text functions over fixed character buffers (see funzioni.h).
#include "base/funzioni.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "base/BoundedCopy.h"

namespace {

// Bases itoa accepts, besides 16.
constexpr int kMinBase = 2;
constexpr int kMaxBase = 36;
// This base is written by snprintf "%x" rather than by the digit loop.
constexpr int kHexBase = 16;
// Put in front of the text by findPipeCentroServiziandReplace when ch is not in it.
constexpr char kNoPipeMark = '#';
constexpr int kIntDigitsMax = 34;  // 32 binary digits, a sign and the terminator

// Length of the text after replacing, or -1 when it would exceed limit.
long grownLength(const char* buf, size_t bufLen, const char* from, size_t fromLen, size_t toLen,
                 int limit) {
    // Counts output characters while scanning and gives up as soon as the count passes limit. For
    // "aXa", from "a", to "bb" and limit 4, the count runs 2, 3, 5 and returns -1.
    long out = 0;
    for (size_t i = 0; i < bufLen;) {
        if (std::strncmp(buf + i, from, fromLen) == 0) {
            out += static_cast<long>(toLen);
            i += fromLen;
        } else {
            ++out;
            ++i;
        }
        if (out > limit) return -1;
    }
    return out;
}

// Milliseconds are the microseconds divided by 1000, so 0 to 999. The false result is not checked
// by getDataOra.
bool localNow(std::tm* tm, long* millis) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    if (millis != nullptr) *millis = static_cast<long>(tv.tv_usec / 1000);
    return localtime_r(&seconds, tm) != nullptr;
}

}  // namespace

int contains(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return 0;
    return std::strstr(text, pattern) != nullptr ? 1 : 0;
}

// All checks, including the grown length, come before any write, so every result 0 leaves buf
// unchanged.
int replaceWithin(char* buf, int limit, const char* from, const char* to) {
    if (buf == nullptr || from == nullptr || to == nullptr || *from == '\0') return 0;
    if (limit < 0 || limit > kReplaceLimit) return 0;
    // Reading at most limit + 1 bytes finds a text that is too long without scanning past that.
    const size_t bufLen = strnlen(buf, static_cast<size_t>(limit) + 1);
    if (bufLen > static_cast<size_t>(limit)) return 0;
    const size_t fromLen = std::strlen(from);
    const size_t toLen = std::strlen(to);
    if (grownLength(buf, bufLen, from, fromLen, toLen, limit) < 0) return 0;

    // Replacing may grow the text over input not yet read, so the input is read from this copy.
    char work[kReplaceLimit + 1];  // the input, read while buf is rewritten
    std::memcpy(work, buf, bufLen + 1);
    size_t out = 0;
    // After a match the scan jumps past from, so "aaa" with from "aa" and to "b" gives "ba".
    for (size_t i = 0; i < bufLen;) {
        if (std::strncmp(work + i, from, fromLen) == 0) {
            std::memcpy(buf + out, to, toLen);
            out += toLen;
            i += fromLen;
        } else {
            buf[out++] = work[i++];
        }
    }
    buf[out] = '\0';
    return 1;
}

int PelReplace_v2(char* buf, const char* from, const char* to) {
    return replaceWithin(buf, kPelReplaceLimit, from, to);
}

int replace(char* buf, const char* from, const char* to) {
    return replaceWithin(buf, kReplaceLimit, from, to);
}

// With ch '|' and repl ';', "ab|c" becomes "ab;c", while "abc" becomes "#abc".
void findPipeCentroServiziandReplace(char* buf, int len, char ch, char repl) {
    if (buf == nullptr || len <= 0) return;
    const size_t room = static_cast<size_t>(len);
    std::string text(buf, strnlen(buf, room));
    const size_t at = text.find(ch);
    if (at != std::string::npos) {
        text[at] = repl;
    } else {
        text.insert(text.begin(), kNoPipeMark);
    }
    // Every byte of the len bytes is zeroed first, so nothing of the old text remains past the new
    // one.
    std::memset(buf, 0, room);
    copyBounded(buf, room, text.data(), text.size());
}

// src must hold start + count bytes and dst count + 1 bytes, since neither is checked.
void Mid(char* dst, const char* src, int start, int count) {
    if (dst == nullptr) return;
    if (src == nullptr || count <= 0 || start < 0) {
        dst[0] = '\0';
        return;
    }
    std::memcpy(dst, src + start, static_cast<size_t>(count));
    dst[count] = '\0';
}

void getDataOra(char* date, char* timeOfDay, char* ms) {
    std::tm tm{};
    long millis = 0;
    localNow(&tm, &millis);
    // "YYYYMMDDHHMMSS" is 14 characters plus the terminator. Date and time are then split out of
    // it as 8 and 6 bytes.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    std::memcpy(date, stamp, 8);
    std::memcpy(timeOfDay, stamp + 8, 6);
    // "%03lu" pads 0 to 999 to three digits (7 becomes "007"), and with the terminator that fills
    // exactly 4 bytes.
    if (ms != nullptr) std::snprintf(ms, 4, "%03lu", static_cast<unsigned long>(millis));
}

void getDataOra(char* date, char* timeOfDay) {
    getDataOra(date, timeOfDay, nullptr);
}

char* itoa(int value, char* buf, int base) {
    if (base == kHexBase) {
        // The unsigned cast prints a negative value without a sign: with a 32-bit int, -1 gives
        // "ffffffff".
        std::snprintf(buf, kIntDigitsMax, "%x", static_cast<unsigned>(value));
        return buf;
    }
    if (base < kMinBase || base > kMaxBase) {
        buf[0] = '\0';
        return buf;
    }
    char digits[kIntDigitsMax];
    int count = 0;
    // Negating in unsigned arithmetic keeps INT_MIN from overflowing: its magnitude 2147483648
    // still fits in unsigned.
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // do/while writes "0" for a value of 0. Digits come out least significant first and are
    // reversed below: 10 in base 2 collects "0101" and writes "1010".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % static_cast<unsigned>(base));
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    int out = 0;
    if (value < 0) buf[out++] = '-';
    while (count > 0) buf[out++] = digits[--count];
    buf[out] = '\0';
    return buf;
}
