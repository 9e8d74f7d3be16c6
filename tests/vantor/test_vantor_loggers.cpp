// vantor's two day log files as start-up opens them.
#include <gtest/gtest.h>

#include "HostLogger.h"
#include "LibLogger.h"
#include "LogFormat.h"
#include "VantorLogs.h"
#include "log_files.h"

using logtest::parse;
using logtest::readLines;
using logtest::ScratchDir;

// SetupLoggers opens both files in the given directory under their dated names and writes a debug
// ("D") version line first, labelled per logger with the version, so after one message each file
// holds exactly two lines.
TEST(VantorLoggers, SetupOpensBothDayFilesWithTheVersionLineFirst) {
    ScratchDir d;
    Utility::SetupLoggers(d.path());
    const std::string hostFile = Utility::getLogFileNameWithDate("_hostRIC_debug_log.txt");
    const std::string libFile = Utility::getLogFileNameWithDate("_libRIC_debug_log.txt");
    EXPECT_EQ(Log::Host::getLogFileName(), hostFile);
    EXPECT_EQ(Log::Lib::getLogFileName(), libFile);
    // The host logger formats printf-style: "host warn %d" with 1 gives the body "host warn 1",
    // stored with the letter W; the lib error keeps letter E.
    Log::Host::logWarn("host warn %d", 1);
    Log::Lib::logError("lib error");

    const auto host = readLines(d.path() + "/" + hostFile);
    const auto lib = readLines(d.path() + "/" + libFile);
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(lib.size(), 2u);
    EXPECT_EQ(parse(host[0]).label, "HOST_MU_2.0.2.4");
    EXPECT_EQ(parse(lib[0]).label, "LIB_MU_2.0.2.4");
    EXPECT_EQ(parse(host[0]).letter, "D");
    EXPECT_EQ(parse(lib[0]).letter, "D");
    EXPECT_EQ(parse(host[1]).letter, "W");
    EXPECT_EQ(parse(host[1]).body, "host warn 1");
    EXPECT_EQ(parse(lib[1]).letter, "E");
    EXPECT_EQ(parse(lib[1]).body, "lib error");
}
