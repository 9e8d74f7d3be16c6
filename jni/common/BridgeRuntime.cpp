// The bridges' day log and the per-call loading and binding of their client library.
#include "jni/common/BridgeRuntime.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/CardMask.h"
#include "base/MaskedText.h"

namespace bridge {

namespace {

constexpr std::size_t kStampSize = 40;
constexpr std::size_t kDateSize = 9;
constexpr std::size_t kLogFileSize = 250;
constexpr std::size_t kLineHeadSize = 50;
constexpr long kMicrosPerMilli = 1000;
constexpr mode_t kLogMode = 0666;

void writeText(int fd, const char* text) {
    const std::size_t length = std::strlen(text);
    if (write(fd, text, length) < 0) return;  // a lost line is not reported
}

}  // namespace

void appendLog(const BridgeProfile& profile, const char* text) {
    std::vector<char> versionPiece(profile.versionBuffer, '\0');
    std::snprintf(versionPiece.data(), versionPiece.size(), "lib_v%s ", profile.version);

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[kStampSize] = {};
    char date[kDateSize] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(date, sizeof date, "%Y%m%d", &local);

    char fileName[kLogFileSize] = {};
    std::snprintf(fileName, sizeof fileName, "%s/%s%s", profile.workDir, date, profile.logSuffix);
    char head[kLineHeadSize] = {};
    std::snprintf(head, sizeof head, "\n%s.%03ld ", stamp,
                  static_cast<long>(now.tv_usec) / kMicrosPerMilli);

    // No card number reaches the file in clear: the line is masked in a copy of its own.
    const char* clear = text == nullptr ? "" : text;
    std::vector<char> shown(clear, clear + std::strlen(clear) + 1);
    CardMask::maskCardNumbers(shown.data(), shown.size() - 1);

    const int fd = open(fileName, O_WRONLY | O_CREAT | O_APPEND, kLogMode);
    if (fd < 0) return;
    writeText(fd, head);
    writeText(fd, versionPiece.data());
    writeText(fd, shown.data());
    close(fd);
}

void appendLogf(const BridgeProfile& profile, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendLogv(profile, size, format, args);
    va_end(args);
}

void appendLogv(const BridgeProfile& profile, std::size_t size, const char* format, va_list args) {
    // The line is formatted whole and masked before it is cut to what a buffer of size holds.
    const std::string line = CardMask::maskedLineList(size == 0 ? 0 : size - 1, format, args);
    appendLog(profile, line.c_str());
}

void* loadClientLibrary(const BridgeProfile& profile) {
    char path[kLibraryPathSize] = {};
    std::snprintf(path, sizeof path, "%s/%s", profile.workDir, profile.libraryName);
    void* library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) {
        const char* why = dlerror();
        appendLogf(profile, kFailureTextSize, "Unable to Load LIB : %s - [%s]", path,
                   why == nullptr ? "" : why);
    }
    return library;
}

void* bindEntry(const BridgeProfile& profile, void* library, const char* entry) {
    dlerror();  // a failure of an earlier call must not be taken for this one
    void* address = dlsym(library, entry);
    const char* why = dlerror();
    if (why == nullptr && address != nullptr) return address;
    // A symbol without an address cannot be called either.
    appendLogf(profile, kFailureTextSize, "Call to dlsym failed : %s",
               why != nullptr ? why : entry);
    dlclose(library);
    return nullptr;
}

}  // namespace bridge
