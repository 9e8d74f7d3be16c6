// vantor's two day log files as start-up opens them.
#include <gtest/gtest.h>

#include "log/HostLogger.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "log/log_files.h"
#include "log/log_oracle.h"
#include "vantor/setup/VantorLogs.h"

using logtest::parse;
using logtest::readLines;
using logtest::ScratchDir;

TEST(VantorLoggers, SetupOpensBothDayFilesWithTheVersionLineFirst) {
    ScratchDir d;
    // SetupLoggers takes the directory, and each logger's file name carries the day through
    // getLogFileNameWithDate.
    Utility::SetupLoggers(d.path());
    const std::string hostFile = Utility::getLogFileNameWithDate("_hostRIC_debug_log.txt");
    const std::string libFile = Utility::getLogFileNameWithDate("_libRIC_debug_log.txt");
    EXPECT_EQ(Log::Host::getLogFileName(), hostFile);
    EXPECT_EQ(Log::Lib::getLogFileName(), libFile);
    Log::Host::logWarn("host warn %d", 1);
    Log::Lib::logError("lib error");

    const auto host = readLines(d.path() + "/" + hostFile);
    const auto lib = readLines(d.path() + "/" + libFile);
    // Each file holds two lines: the version line that setup writes, then the one message logged
    // here.
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(lib.size(), 2u);
    // The label differs per file, while the first line of both files is written with letter D.
    EXPECT_EQ(parse(host[0]).label, "HOST_MU_2.0.2.4");
    EXPECT_EQ(parse(lib[0]).label, "LIB_MU_2.0.2.4");
    EXPECT_EQ(parse(host[0]).letter, "D");
    EXPECT_EQ(parse(lib[0]).letter, "D");
    for (const std::string& first : {host[0], lib[0]}) {
        std::string clear;
        // The version line's body is stored enciphered and must decipher to the logger version.
        // The warning and error lines below are compared as plain text.
        ASSERT_TRUE(logtest::decipherLogBody(parse(first).body, clear)) << first;
        EXPECT_EQ(clear, "LibLogger v.1.0.1.0");
    }
    EXPECT_EQ(parse(host[1]).letter, "W");
    EXPECT_EQ(parse(host[1]).body, "host warn 1");
    EXPECT_EQ(parse(lib[1]).letter, "E");
    EXPECT_EQ(parse(lib[1]).body, "lib error");
}

// Info and debug lines are enciphered too. A second setup on the same day appends a further
// version line to each file rather than starting it anew, giving three lines.
TEST(VantorLoggers, InfoLinesAreEncipheredAndEachStartAppendsItsVersionLine) {
    ScratchDir d;
    Utility::SetupLoggers(d.path());
    Log::Lib::logInfo("Ricevuto messaggio");
    // The format arguments are expanded before enciphering, so the deciphered line shows the full
    // text.
    Log::Host::logDebug("%s %s Memoria heap allocata %d", "[host_thread]", "[main]", 0);
    Utility::SetupLoggers(d.path());
    const auto lib = readLines(d.path() + "/" + Log::Lib::getLogFileName());
    const auto host = readLines(d.path() + "/" + Log::Host::getLogFileName());
    ASSERT_EQ(lib.size(), 3u);
    ASSERT_EQ(host.size(), 3u);
    const std::string expected[2][3] = {
        {"LibLogger v.1.0.1.0", "Ricevuto messaggio", "LibLogger v.1.0.1.0"},
        {"LibLogger v.1.0.1.0", "[host_thread] [main] Memoria heap allocata 0",
         "LibLogger v.1.0.1.0"}};
    for (int f = 0; f < 2; ++f) {
        const auto& lines = f == 0 ? lib : host;
        for (int i = 0; i < 3; ++i) {
            std::string clear;
            ASSERT_TRUE(logtest::decipherLogBody(parse(lines[i]).body, clear)) << lines[i];
            EXPECT_EQ(clear, expected[f][i]);
        }
    }
}
