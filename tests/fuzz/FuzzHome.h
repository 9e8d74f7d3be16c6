// Fuzz targets' shared support: a private working directory made once per process and removed at
// its end, files written into it, a card-range lookup, and a logger that keeps nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/ILogger.h"

namespace fuzzsupport {

// The process's own working directory (/tmp/pv-fuzz-XXXXXX), made and set for the whole core
// (WorkDir) on the first call. Aborts when it cannot be made.
const std::string& home();

// Writes size bytes of data to name in home(); returns the file's full path. Aborts on failure.
std::string writeHomeFile(const char* name, const std::uint8_t* data, std::size_t size);

// Loads a card-range file (Ranghi.ini format) and asks it for the company of a few card numbers
// (short, long, the PagoBancomat prefix) with and without a terminal id.
void lookUpCardRanges(const std::string& path);

// Stops the target at once (the fuzzer reports the input) when condition does not hold.
inline void require(bool condition) {
    if (!condition) __builtin_trap();
}

// A logger that takes every line and drops it.
class DiscardLogger : public Log::ILogger {
  public:
    void logVerbose(const std::string& text) override { take(text); }
    void logDebug(const std::string& text) override { take(text); }
    void logInfo(const std::string& text) override { take(text); }
    void logWarn(const std::string& text) override { take(text); }
    void logError(const std::string& text) override { take(text); }
    void log(Log::LogGravity::Value, bool*, const std::string& text) override { take(text); }
    std::string getLogFileName() override { return std::string(); }

    // Characters of every line taken.
    std::size_t taken() const { return count; }

  private:
    void take(const std::string& text) { count += text.size(); }
    std::size_t count = 0;
};

}  // namespace fuzzsupport
