// Log line construction and appending for one log file.
#include "log/LogManager.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "base/CardMask.h"
#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "log/CipherSeed.h"
#include "log/ClearBody.h"
#include "log/LineFile.h"
#include "log/LogFormat.h"

namespace Log {

namespace {

constexpr char LEVEL_UNKNOWN[] = "ND";
// " X. " after the time stamp.
constexpr std::size_t LETTER_PART_CHARS = 4;
// Hexadecimal room for one cipher block (initial block, padding block).
constexpr std::size_t CIPHER_BLOCK = 8;
constexpr int MAX_FOUR_DIGIT_YEAR = 9999;
constexpr unsigned DECIMAL = 10;
constexpr int TM_YEAR_BASE = 1900;
constexpr long MICROS_PER_MILLI = 1000;
constexpr unsigned MILLIS_PER_SECOND = 1000;

// Name of a level; "ND" for any other value.
const char* levelName(LogGravity::Value level) {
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

// Writes value as exactly width decimal digits (leading zeros) at p; the position after them.
char* putDigits(char* p, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % DECIMAL);
        value /= DECIMAL;
    }
    return p + width;
}

}  // namespace

LogManager::LogManager(const std::string& program, const std::string& logTag,
                       const std::string& logDir, const std::string& logFileName, bool toConsole,
                       bool clearText)
    : dir(logDir),
      appName(program),
      fileName(logFileName),
      tag(logTag),
      console(toConsole),
      plain(clearText),
      path(logDir + "/" + logFileName),
      label("[" + logTag + "_" + program + "] "),
      crypto(new Crypto::Manager(true)) {
    crypto->setKeys(KeyMaterial::LOG_KEY1, KeyMaterial::LOG_KEY2);
    if (path.size() <= MAX_PATH_CHARS) createDirectories(path);
}

LogManager::~LogManager() = default;

void LogManager::logga(LogGravity::Value level, bool* forceEncrypt, const std::string& text) {
    try {
        std::string record;
        buildLine(level, forceEncrypt, text, record);
        record += '\n';
        if (console) {
            std::fwrite(record.data(), 1, record.size(), stdout);
            std::fflush(stdout);
        }
        if (path.size() > MAX_PATH_CHARS) {
            std::cerr << "Log path too long, line dropped: " << path << std::endl;
            return;
        }
        appendWholeRecord(record, path);
    } catch (const std::exception& e) {
        std::cerr << "Log line lost: " << e.what() << std::endl;
    }
}

void LogManager::logga(LogGravity::Value level, bool* forceEncrypt, const char* fmt, va_list ap) {
    logga(level, forceEncrypt, fmt ? Utility::format(fmt, ap) : std::string());
}

std::string LogManager::getFullLogMessage(LogGravity::Value level, bool* forceEncrypt,
                                          const std::string& text) {
    std::string line;
    buildLine(level, forceEncrypt, text, line);
    return line;
}

void LogManager::buildLine(LogGravity::Value level, bool* forceEncrypt, const std::string& text,
                           std::string& out) {
    char stamp[STAMP_BUFFER_CHARS];
    const std::size_t stampChars = writeStamp(stamp);
    const bool encipher = forceEncrypt != nullptr || shouldEncryptThisMessage(level);
    // Room for the prefix, the body (hexadecimal: initial block, padding; a clear body may grow
    // with its escapes) and a newline.
    const std::size_t bodyChars = encipher ? 2 * (text.size() + 2 * CIPHER_BLOCK) : text.size();
    out.reserve(label.size() + stampChars + LETTER_PART_CHARS + bodyChars + 1);
    out.append(label);
    out.append(stamp, stampChars);
    out += ' ';
    out += levelName(level)[0];
    out += ". ";
    if (out.size() > MAX_PREFIX_CHARS) out.resize(MAX_PREFIX_CHARS);
    // No card number reaches the file readable, in clear or under the log key pair that every
    // copy of the program carries: the text is masked in a copy of its own, whatever the body.
    std::string shown(text);
    CardMask::maskCardNumbers(&shown[0], shown.size());
    if (encipher) {
        std::string body;
        encryptMessage(std::string(), shown, body);
        out += body;
    } else if (isEnciphered(level)) {
        // Only the levels written in clear by every manager get escapes: a clear-text manager
        // writes VERBOSE, DEBUG and INFO texts as the cipher would carry them.
        out += shown;
    } else {
        appendClearBody(shown, out);
    }
}

std::string LogManager::getDateTimeString() {
    char stamp[STAMP_BUFFER_CHARS];
    const std::size_t n = writeStamp(stamp);
    return std::string(stamp, n);
}

std::size_t LogManager::writeStamp(char (&stamp)[STAMP_BUFFER_CHARS]) {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const unsigned millis =
        static_cast<unsigned>(now.tv_usec / MICROS_PER_MILLI) % MILLIS_PER_SECOND;
    const int year = local.tm_year + TM_YEAR_BASE;
    if (year < 0 || year > MAX_FOUR_DIGIT_YEAR) {
        std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S.", &local);
        const int more = std::snprintf(stamp + n, sizeof stamp - n, "%03u", millis);
        if (more > 0) n += static_cast<std::size_t>(more);
        return n < sizeof stamp ? n : sizeof stamp - 1;
    }
    // "YYYY-MM-DD hh:mm:ss.mmm" without going through strftime.
    char* p = stamp;
    p = putDigits(p, static_cast<unsigned>(year), 4);
    *p++ = '-';
    p = putDigits(p, static_cast<unsigned>(local.tm_mon + 1), 2);
    *p++ = '-';
    p = putDigits(p, static_cast<unsigned>(local.tm_mday), 2);
    *p++ = ' ';
    p = putDigits(p, static_cast<unsigned>(local.tm_hour), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(local.tm_min), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(local.tm_sec), 2);
    *p++ = '.';
    p = putDigits(p, millis, 3);
    *p = '\0';
    return static_cast<std::size_t>(p - stamp);
}

std::string LogManager::getEnumString(LogGravity::Value level) {
    return levelName(level);
}

bool LogManager::shouldEncryptThisMessage(LogGravity::Value level) const {
    return !plain && isEnciphered(level);
}

bool LogManager::isEnciphered(LogGravity::Value level) {
    const int value = static_cast<int>(level);
    return value >= LogGravity::VERBOSE && value <= LogGravity::INFO;
}

bool LogManager::encryptMessage(const std::string& /*first*/, const std::string& text,
                                std::string& out) {
    // An empty text gives an empty body (the cipher reports false and leaves out empty).
    seedInitialBlocks();
    return crypto->encryptMessage(text, true, out);
}

void LogManager::createDirectories(const std::string& path) {
    makeParentDirectories(path);
}

}  // namespace Log
