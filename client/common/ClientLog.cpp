// Log files of the client libraries: the library's day log and the socket log.
#include "client/common/ClientLog.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/BoundedCopy.h"
#include "base/CardMask.h"
#include "client/common/ClientConsole.h"
#include "client/common/ClientIni.h"
#include "client/common/ClientText.h"

namespace client {

namespace {

constexpr int kStampSize = 64;
constexpr int kTagSize = 32;
constexpr mode_t kLogMode = 0666;
// Console text of a log line lost to an INI that cannot be used.
constexpr const char* kIniErrorText = "Errore LeggiIni";

void localNow(struct tm* local, long* millis) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, local);
    *millis = now.tv_nsec / 1000000L;
}

void writeAll(int fd, struct iovec* parts, int count) {
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        size_t done = static_cast<size_t>(n);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
}

}  // namespace

bool dayLogFileName(const ClientProfile& profile, const char* dir, char* out, int outSize) {
    struct tm local {};
    long millis = 0;
    localNow(&local, &millis);
    char name[kPathSize] = {};
    const size_t n = std::strftime(name, 9, "%Y%m%d", &local);
    copyText(name + n, sizeof name - n, profile.logSuffix);
    return joinPath(dir, name, out, outSize);
}

void appendLogLine(const char* fileName, const char* tag, const char* text) {
    struct tm local {};
    long millis = 0;
    localNow(&local, &millis);
    char clock[kStampSize] = {};
    std::strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &local);
    char stamp[kStampSize + 8] = {};
    std::snprintf(stamp, sizeof stamp, "\n%s.%03ld ", clock, millis);

    // No card number reaches the file in clear: the line is masked in a copy of its own. A
    // copy that cannot be had loses the line, as a file that cannot be opened does.
    const std::size_t length = std::strlen(text);
    const HeapText shown(length + 1);
    if (!shown) return;
    std::memcpy(shown.data(), text, length);
    CardMask::maskCardNumbers(shown.data(), length);
    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogMode);
    if (fd < 0) return;
    struct iovec parts[3] = {
        {stamp, std::strlen(stamp)},
        {const_cast<char*>(tag), std::strlen(tag)},
        {shown.data(), length},
    };
    writeAll(fd, parts, 3);
    ::close(fd);
}

void writeLibraryLog(const ClientContext& ctx, const char* text, int force) {
    if (loadIniFlags(ctx) != 1) {
        console("%s", kIniErrorText);
        return;
    }
    if (force == 0 && !ctx.debugFile) return;
    char fileName[kLogNameSize] = {};
    if (!dayLogFileName(ctx.profile, ctx.dir, fileName, sizeof fileName)) return;
    char version[kVersionSize + 1] = {};
    copyText(version, sizeof version, ctx.version);
    char tag[kTagSize] = {};
    std::snprintf(tag, sizeof tag, ctx.profile.versionTagFormat, version);
    appendLogLine(fileName, tag, text != nullptr ? text : "");
}

}  // namespace client
