// KEY=VALUE scanner, INI reading and the INI flags of a client library.
#include "client/common/ClientIni.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/BoundedCopy.h"
#include "client/common/ClientConsole.h"

namespace client {

namespace {

// Value limits of the keys a client library reads.
constexpr int kDebugMax = 3;
// Larger than kDebugMax, so the zeroed buffer keeps a terminator after any value copyValue writes.
constexpr int kDebugBufferSize = 10;
// Limit passed to scanKeyValue, so a value holds at most 8 characters; leadingNumber then reads at
// most 8 digits, which fit in an int.
constexpr int kMappingValueMax = 9;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\0';
}

const char* skipLine(const char* p) {
    while (*p != '\0' && *p != '\n') ++p;
    return p;
}

// Copies the value that starts at p; returns kKeyFound, kValueTooLong or kKeyNotFound.
int copyValue(const char* p, char* value, int max) {
    // The value runs to '\n', '\r' or the end of the text, so trailing spaces are kept and a CRLF
    // line loses its '\r'.
    if (isLineEnd(*p)) return kKeyNotFound;  // an empty value counts as absent
    if (max <= 0) return kValueTooLong;
    int n = 0;
    while (!isLineEnd(p[n])) ++n;
    copyBounded(value, static_cast<size_t>(max), p, static_cast<size_t>(n));
    // A value that fills max is reported as too long. With max 3 for DEBUG, "Y" gives kKeyFound,
    // while "YES" (n 3) gives kValueTooLong, which loadIniFlags treats as a missing DEBUG.
    return n >= max ? kValueTooLong : kKeyFound;
}

int leadingNumber(const char* text) {
    int value = 0;
    // Reads only leading digits: "12x" gives 12, "x1" gives 0.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return value;
}

bool usable(int count, int limit) {
    // A count of 0 (an empty or unopenable file) is unusable. A count equal to limit is also
    // unusable, since the file may be longer than what was read.
    return count > 0 && count < limit;
}

}  // namespace

int scanKeyValue(const char* text, const char* key, char* value, int max) {
    if (text == nullptr || key == nullptr || value == nullptr || max <= 0) return kKeyNotFound;
    const size_t keyLength = std::strlen(key);
    const char* p = text;
    while (*p != '\0') {
        while (isBlank(*p)) ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '=' && *p != '\n' && *p != '\0') ++p;
        // A line without '=' is skipped whole.
        if (*p != '=') {
            p = skipLine(p);
            continue;
        }
        const size_t length = static_cast<size_t>(p - start);
        // The key is compared exactly, without trimming: "DEBUG =Y" does not match "DEBUG". A key
        // containing '\\' or longer than kMaxKeyLength never matches, and the first matching line
        // wins.
        const bool matches = length == keyLength && length <= kMaxKeyLength &&
                             std::memchr(start, '\\', length) == nullptr &&
                             std::memcmp(start, key, length) == 0;
        if (matches) return copyValue(p + 1, value, max);
        p = skipLine(p);
    }
    return kKeyNotFound;
}

bool joinPath(const char* dir, const char* name, char* out, int outSize) {
    // strnlen caps the directory at kPathSize - 1 characters, so an unterminated `path` buffer is
    // not read past its end.
    const int dirLength = static_cast<int>(strnlen(dir, kPathSize - 1));
    const int n = std::snprintf(out, static_cast<size_t>(outSize), "%.*s/%s", dirLength, dir, name);
    return n >= 0 && n < outSize;
}

int readSmallFile(const char* fileName, char* text, int limit) {
    text[0] = '\0';
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int total = 0;
    while (total < limit) {
        const ssize_t n = ::read(fd, text + total, static_cast<size_t>(limit - total));
        // An interrupted read is retried; end of file or an error stops the loop with what was
        // read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int>(n);
    }
    ::close(fd);
    // text must hold limit + 1 bytes for this terminator.
    text[total] = '\0';
    return total;
}

bool readIniText(const ClientProfile& profile, const char* dir, char* text, char* fileName,
                 int fileNameSize) {
    for (const char* name : profile.iniNames) {
        // A null name ends the list, which lets a profile give a single INI file.
        if (name == nullptr) break;
        // A name that does not fit is skipped; fileName keeps the last name tried for the console
        // message.
        if (!joinPath(dir, name, fileName, fileNameSize)) continue;
        if (usable(readSmallFile(fileName, text, kIniLimit), kIniLimit)) return true;
    }
    text[0] = '\0';
    return false;
}

int loadIniFlags(const ClientContext& ctx) {
    // Once a load succeeds, later calls do not read the file again. A failed load leaves iniRead
    // false, so the next call tries again.
    if (ctx.iniRead) return 1;
    char text[kIniLimit + 1];
    char fileName[2 * kPathSize] = {};
    if (!readIniText(ctx.profile, ctx.dir, text, fileName, sizeof fileName)) {
        console(ctx.profile.iniUnusableFormat, fileName);
        return 0;
    }
    char debug[kDebugBufferSize] = {};
    if (scanKeyValue(text, "DEBUG", debug, kDebugMax) != kKeyFound) {
        console("%s", ctx.profile.debugMissingText);
        return 0;
    }
    // ctx is const, but debugFile, iniRead and mappingEnabled refer to the library's globals, so
    // these writes change them.
    ctx.debugFile = debug[0] == 'Y' || debug[0] == 'y';
    if (ctx.profile.readsMapping && ctx.mappingEnabled != nullptr) {
        char mapping[kMappingValueMax + 1] = {};
        // A missing mapping key does not fail the load; mapping is turned off (0) instead.
        if (scanKeyValue(text, "COD_EAN_MAPPING", mapping, kMappingValueMax) == kKeyFound) {
            *ctx.mappingEnabled = leadingNumber(mapping);
        } else {
            console("%s", ctx.profile.mappingMissingText);
            *ctx.mappingEnabled = 0;
        }
    }
    ctx.iniRead = true;
    return 1;
}

int readMapping(const char* dir, const char* productCode, char* mapped) {
    char fileName[2 * kPathSize] = {};
    char text[kMappingLimit + 1];
    if (!joinPath(dir, kMappingFile, fileName, sizeof fileName) ||
        !usable(readSmallFile(fileName, text, kMappingLimit), kMappingLimit)) {
        // Uses kVantorProfile's texts whatever library calls it.
        console(kVantorProfile.iniUnusableFormat, fileName);
        return 0;
    }
    char value[kMappingValueMax + 1] = {};
    if (productCode == nullptr ||
        scanKeyValue(text, productCode, value, kMappingValueMax) != kKeyFound) {
        console("%s", kVantorProfile.debugMissingText);
        return 0;
    }
    // Copies up to sizeof value (10) bytes, so mapped must hold at least that many.
    copyText(mapped, sizeof value, value);
    return 1;
}

}  // namespace client
