// Process-wide HOST and LIB loggers: before and after initialize, printf forms, shared handles.
#include <gtest/gtest.h>

#include "log/HostLogger.h"
#include "log/LibLogger.h"
#include "log/log_files.h"

using logtest::readLines;
using logtest::ScratchDir;

// Runs first in this binary: nothing has initialised the loggers yet.
TEST(ProcessLoggers, CallsBeforeInitializeDoNothing) {
    // Before initialize, every call is a no-op. The file name is empty, getLogger returns null,
    // and Instance returns the same object each time.
    Log::Lib::logInfo("nowhere");
    Log::Host::logWarn("n=%d", 1);
    Log::Host::log(Log::LogGravity::ERROR, nullptr, "nowhere");
    EXPECT_EQ(Log::Lib::getLogFileName(), "");
    EXPECT_EQ(Log::Host::getLogger(), nullptr);
    EXPECT_EQ(Log::Host::Instance(), Log::Host::Instance());
}

TEST(ProcessLoggers, EachLoggerWritesItsOwnFileWithItsTag) {
    ScratchDir d;
    // Each initialize writes its version line first, so the data lines are at indexes 1 and 2. "W.
    // host text 42" is 15 characters and "E. 100%s" is 8. The latter shows that a std::string
    // argument is logged as it is.
    Log::Host::initialize("APP", "HOST", d.path(), "h.log", false, true);
    Log::Lib::initialize("APP", "LIB", d.path(), "l.log", false, true);
    Log::Host::logWarn("host %s %d", "text", 42);
    Log::Host::logError(std::string("100%s"));  // a string is never a format
    Log::Lib::logWarn("lib text");
    Log::Lib::log(Log::LogGravity::ERROR, nullptr, "lib error");
    EXPECT_EQ(Log::Host::getLogFileName(), "h.log");
    EXPECT_EQ(Log::Lib::getLogFileName(), "l.log");

    const auto host = readLines(d.path() + "/h.log");
    ASSERT_EQ(host.size(), 3u);
    EXPECT_EQ(host[1].rfind("[HOST_APP] ", 0), 0u);
    EXPECT_EQ(host[1].substr(host[1].size() - 15), "W. host text 42");
    EXPECT_EQ(host[2].substr(host[2].size() - 8), "E. 100%s");
    const auto lib = readLines(d.path() + "/l.log");
    ASSERT_EQ(lib.size(), 3u);
    EXPECT_EQ(lib[1].rfind("[LIB_APP] ", 0), 0u);
    EXPECT_EQ(lib[2].substr(lib[2].size() - 12), "E. lib error");
}

TEST(ProcessLoggers, SharedHandleKeepsTheOldLoggerAfterAReplacement) {
    ScratchDir d;
    // The second initialize replaces the Host logger. The handle taken before it still points to
    // the first logger, which keeps writing to old.log. Each file ends up with its version line
    // plus one line.
    Log::Host::initialize("APP", "HOST", d.path(), "old.log", false, true);
    std::shared_ptr<Log::ILogger> handle = Log::Host::getLogger();
    ASSERT_NE(handle, nullptr);
    Log::Host::initialize("APP", "HOST", d.path(), "new.log", false, true);
    handle->logWarn("through handle");
    Log::Host::logWarn("through front");
    const auto oldLines = readLines(d.path() + "/old.log");
    const auto newLines = readLines(d.path() + "/new.log");
    ASSERT_EQ(oldLines.size(), 2u);
    ASSERT_EQ(newLines.size(), 2u);
    EXPECT_NE(oldLines[1].find("through handle"), std::string::npos);
    EXPECT_NE(newLines[1].find("through front"), std::string::npos);
}
