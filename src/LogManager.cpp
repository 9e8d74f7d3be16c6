// Log line construction and appending for one log file.
#include "LogManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "CryptoManager.h"
#include "KeyMaterial.h"
#include "LogFormat.h"

namespace Log {

namespace {

constexpr char LEVEL_UNKNOWN[] = "ND";
constexpr mode_t DIR_MODE = 0777;
constexpr mode_t FILE_MODE = 0666;

// Writes the whole buffer, retrying short writes; false when the descriptor refuses it.
bool writeAll(int fd, const std::string& data) {
    // An interrupted write is retried without advancing; a write of zero bytes counts as refusal,
    // so the loop cannot spin on a descriptor that takes nothing.
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

LogManager::LogManager(const std::string& appName, const std::string& tag, const std::string& dir,
                       const std::string& fileName, bool console, bool plain)
    : dir(dir),
      appName(appName),
      fileName(fileName),
      tag(tag),
      console(console),
      plain(plain),
      crypto(new Crypto::Manager(true)) {
    // The key pair is set once per manager, before any line can be enciphered.
    crypto->setKeys(KeyMaterial::LOG_KEY1, KeyMaterial::LOG_KEY2);
}

LogManager::~LogManager() = default;

// Any exception from building, echoing or writing the line stops here with a note on stderr, so a
// log call never throws into its caller; the console echo comes before the file write.
void LogManager::logga(LogGravity::Value level, bool* forceEncrypt, std::string text) {
    try {
        const std::string line = getFullLogMessage(level, forceEncrypt, text);
        if (console) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        WriteLog(line, dir, fileName);
    } catch (const std::exception& e) {
        std::cerr << "Log line lost: " << e.what() << std::endl;
    }
}

void LogManager::logga(LogGravity::Value level, bool* forceEncrypt, const char* fmt, va_list ap) {
    logga(level, forceEncrypt, fmt ? Utility::format(fmt, ap) : std::string());
}

std::string LogManager::getFullLogMessage(LogGravity::Value level, bool* forceEncrypt,
                                          const std::string& text) {
    const std::string stamp = getDateTimeString();
    std::string body;
    // Any non-null forceEncrypt enciphers the text whatever it points to; with null, the level and
    // the plain flag decide.
    const bool encipher = forceEncrypt != nullptr || shouldEncryptThisMessage(level);
    if (encipher) {
        encryptMessage(std::string(), text, body);
    } else {
        body = text;
    }
    // The first letter of the level name marks the line: INFO gives "I", and an unknown level
    // gives "N" from "ND".
    const std::string letter = getEnumString(level).substr(0, 1);
    std::string line = "[" + tag + "_" + appName + "] " + stamp + " " + letter + ". ";
    // Only the prefix is capped at MAX_PREFIX_CHARS, before the body is appended, so the message
    // itself is never cut; with tag "T" and appName "app" the prefix reads "[T_app] <stamp> I. ".
    if (line.size() > MAX_PREFIX_CHARS) line.resize(MAX_PREFIX_CHARS);
    line += body;
    return line;
}

std::string LogManager::getDateTimeString() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[40] = {0};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S.", &local);
    char millis[8] = {0};
    // Microseconds become three zero-padded millisecond digits: tv_usec 123456 gives "123", and
    // 5000 gives "005".
    std::snprintf(millis, sizeof millis, "%03lu",
                  static_cast<unsigned long>(now.tv_usec / 1000) % 1000UL);
    return std::string(stamp) + millis;
}

std::string LogManager::getEnumString(LogGravity::Value level) {
    switch (static_cast<int>(level)) {
        case LogGravity::VERBOSE:
            return "VERBOSE";
        case LogGravity::DEBUG:
            return "DEBUG";
        case LogGravity::INFO:
            return "INFO";
        case LogGravity::WARN:
            return "WARN";
        case LogGravity::ERROR:
            return "ERROR";
        default:
            return LEVEL_UNKNOWN;
    }
}

bool LogManager::shouldEncryptThisMessage(LogGravity::Value level) const {
    const int value = static_cast<int>(level);
    // Relies on the numeric order of LogGravity: only levels whose values lie from VERBOSE through
    // INFO are enciphered, and none are when plain is set.
    return !plain && value >= LogGravity::VERBOSE && value <= LogGravity::INFO;
}

bool LogManager::encryptMessage(const std::string& /*first*/, const std::string& text,
                                std::string& out) {
    // An empty text gives an empty body (the cipher reports false and leaves out empty).
    return crypto->encryptMessage(text, true, out);
}

void LogManager::createDirectories(const std::string& path) {
    // Starting at 1 skips a leading separator, so mkdir never gets an empty path; each prefix
    // ending before a separator is created, so "logs/a/x.log" makes "logs" then "logs/a" and
    // leaves the last component to open, and mkdir failures such as an existing directory are
    // ignored.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') ::mkdir(path.substr(0, i).c_str(), DIR_MODE);
    }
}

void LogManager::WriteLog(const std::string& line, const std::string& dir,
                          const std::string& fileName) {
    const std::string path = dir + "/" + fileName;
    // The length check comes before any directory is created, so an overlong path leaves nothing
    // on disk.
    if (path.size() > MAX_PATH_CHARS) {
        std::cerr << "Log path too long, line dropped: " << path << std::endl;
        return;
    }
    createDirectories(path);
    // One open in append mode that creates a missing file: an existing log is never emptied.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, FILE_MODE);
    if (fd < 0) {
        std::cerr << "Error creating the file. path is " << path << std::endl;
        return;
    }
    // Line and newline go out in one write so lines of two writers never interleave.
    std::string record;
    record.reserve(line.size() + 1);
    record += line;
    record += '\n';
    if (!writeAll(fd, record)) std::cerr << "Error writing the file. path is " << path << std::endl;
    ::close(fd);
}

}  // namespace Log
