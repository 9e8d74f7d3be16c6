// Builds and appends the lines of one log file: prefix, enciphered or clear body, one open per
// line. The directories are made at construction and again only when an append finds them gone.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "log/ILogger.h"

namespace Crypto {
class Manager;
}

namespace Log {

// The body of a WARN, ERROR or other-level line that is not enciphered is written with its
// control characters and backslashes escaped as "\xHH" (log/ClearBody.h), whatever the text
// holds: such a line never spans two lines of the file, however a request field reads. VERBOSE,
// DEBUG and INFO texts, where the system's own texts hold line feeds on purpose, are enciphered
// without escapes (hexadecimal cannot break a line), and a clear-text manager writes them so.
// Every text has its card numbers masked first (base/CardMask.h), the enciphered ones too: the
// log key pair is in every copy of the program, so a body deciphers to the masked text. Each
// line is appended whole or not at all (log/LineFile.h).
class LogManager {
  public:
    using Gravity = LogGravity::Value;

    // Longest "dir/fileName" accepted; a longer path drops the line with a note on stderr.
    static constexpr std::size_t MAX_PATH_CHARS = 109;
    // Longest line prefix; a longer one is cut to this length.
    static constexpr std::size_t MAX_PREFIX_CHARS = 499;

    LogManager(const std::string& program, const std::string& logTag, const std::string& logDir,
               const std::string& logFileName, bool toConsole, bool clearText);
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    void logga(LogGravity::Value level, bool* forceEncrypt, const std::string& text);
    void logga(LogGravity::Value level, bool* forceEncrypt, const char* fmt, va_list ap);

    std::string getFullLogMessage(LogGravity::Value level, bool* forceEncrypt,
                                  const std::string& text);
    static std::string getDateTimeString();
    static std::string getEnumString(LogGravity::Value level);
    bool shouldEncryptThisMessage(LogGravity::Value level) const;
    bool encryptMessage(const std::string& first, const std::string& text, std::string& out);
    static void createDirectories(const std::string& path);
    std::string getLogFileName() const { return fileName; }

  private:
    // Room for the time stamp "YYYY-MM-DD hh:mm:ss.mmm" (longer only for a year past 9999).
    static constexpr std::size_t STAMP_BUFFER_CHARS = 40;

    // True for the levels a manager enciphers unless it writes in clear: VERBOSE, DEBUG, INFO.
    static bool isEnciphered(LogGravity::Value level);
    // Appends the prefix and body of a line to out.
    void buildLine(LogGravity::Value level, bool* forceEncrypt, const std::string& text,
                   std::string& out);
    // Writes the local time stamp into stamp; its length.
    static std::size_t writeStamp(char (&stamp)[STAMP_BUFFER_CHARS]);

    std::string dir;
    std::string appName;
    std::string fileName;
    std::string tag;
    bool console;
    bool plain;
    // "dir/fileName", and "[tag_appName] ", both fixed for the life of the manager.
    std::string path;
    std::string label;
    // Triple DES in CBC mode under the log key pair.
    std::unique_ptr<Crypto::Manager> crypto;
};

}  // namespace Log
