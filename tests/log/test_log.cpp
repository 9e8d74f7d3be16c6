// Log lines and log files: prefix, clear bodies, appending, bounds, formatting, console trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "base/ConsoleTrace.h"
#include "log/LogFormat.h"
#include "log/LogManager.h"
#include "log/Logger.h"
#include "log/log_files.h"
#include "pelvoria_config.h"

using Log::LogGravity::Value;
using logtest::isStamp;
using logtest::parse;
using logtest::Parsed;
using logtest::readLines;
using logtest::ScratchDir;

namespace {

// Joins the scratch directory and a file name with one slash. For example, a path() of "/tmp/x"
// and the name "a.log" give "/tmp/x/a.log".
std::string fileOf(const ScratchDir& d, const std::string& name) {
    return d.path() + "/" + name;
}

// Seconds of the wall clock the stamps are taken from. time() may read a coarser clock that
// lags behind it by a tick, which could put a stamp taken just after a second began outside
// [before, after].
time_t stampClockSeconds() {
    // The timespec is zero-initialised. If clock_gettime fails, the function returns 0 seconds
    // instead of reading uninitialised memory.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

}  // namespace

TEST(LogLine, PrefixCarriesTagProgramStampAndOneLetterPerLevel) {
    Log::LogManager plain("MU_2.0.2.4", "LIB", "/unused", "x.log", false, true);
    // Levels 0 to 4 map to V, D, I, W, E. Both 7 and -1 lie outside that range and must give "N".
    struct Case {
        int level;
        const char* letter;
    } cases[] = {{0, "V"}, {1, "D"}, {2, "I"}, {3, "W"}, {4, "E"}, {7, "N"}, {-1, "N"}};
    for (const Case& c : cases) {
        const std::string line =
            plain.getFullLogMessage(static_cast<Value>(c.level), nullptr, "abc");
        const Parsed p = parse(line);
        EXPECT_EQ(p.label, "LIB_MU_2.0.2.4") << c.level;
        EXPECT_EQ(p.stamp.size(), 23u);
        EXPECT_EQ(p.letter, c.letter) << c.level;
        EXPECT_EQ(p.body, "abc") << c.level;
        // The level must appear only as its letter. No level word such as "DEBUG" may leak into
        // the line.
        EXPECT_EQ(line.find("DEBUG"), std::string::npos);
    }
}

// before and after bracket the call on the clock the stamps come from. If the second changes in
// between, both formatted bounds are accepted. For example, with before at 12:00:00 and a stamp
// taken at 12:00:01.000, the stamp matches high.
TEST(LogLine, TimeStampIsLocalTimeWithThreeDigitMilliseconds) {
    const time_t before = stampClockSeconds();
    const std::string stamp = Log::LogManager::getDateTimeString();
    const time_t after = stampClockSeconds();
    ASSERT_TRUE(isStamp(stamp)) << stamp;
    char low[32], high[32];
    struct tm t {};
    localtime_r(&before, &t);
    strftime(low, sizeof low, "%Y-%m-%d %H:%M:%S", &t);
    localtime_r(&after, &t);
    strftime(high, sizeof high, "%Y-%m-%d %H:%M:%S", &t);
    // The first 19 characters are the date and time to the second; the ".mmm" part is dropped
    // before the comparison.
    const std::string seconds = stamp.substr(0, 19);
    EXPECT_TRUE(seconds == low || seconds == high) << stamp;
}

// An empty text at a known level (0, 3, 4) or an unknown one (9) leaves the line ending in the
// letter, a dot and a space, with nothing after.
TEST(LogLine, EmptyTextsEndAtThePrefixAndMultiLineTextsStayOnOneLine) {
    Log::LogManager plain("APP", "TAG", "/unused", "x.log", false, true);
    for (int level : {0, 3, 4, 9}) {
        const std::string line = plain.getFullLogMessage(static_cast<Value>(level), nullptr, "");
        // This guards the substr below, whose start line.size() - 2 would wrap around on a line
        // shorter than two characters.
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), ". ") << level;
    }
    ScratchDir d;
    Log::LogManager m("APP", "TAG", d.path(), "multi.log", false, true);
    // The line feed inside the text is written as the four characters "\x0a". That is why
    // readLines finds exactly one line in the file.
    m.logga(Log::LogGravity::WARN, nullptr, "one\ntwo");
    const auto lines = readLines(fileOf(d, "multi.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parse(lines[0]).body, "one\\x0atwo");
}

// Clear bodies of the levels never enciphered escape every control character and the
// backslash as "\xHH"; other bytes are kept. A clear-text manager writes INFO as it is.
TEST(LogLine, ClearBodiesEscapeControlCharactersAndBackslashes) {
    // secret (last argument false) and plain (true) share every other argument. For secret, levels
    // 3, 4 and the unknown 9 stay in clear, so their escaped bodies can be compared directly.
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    Log::LogManager plain("APP", "TAG", "/unused", "x.log", false, true);
    const struct Case {
        std::string text;
        std::string body;
    } cases[] = {
        {"a\nb", "a\\x0ab"},
        {"a\r\nb", "a\\x0d\\x0ab"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"back\\x0a slash", "back\\x5cx0a slash"},
        {"caff\xc3\xa8 \x80\xff ~ !", "caff\xc3\xa8 \x80\xff ~ !"},
        {"plain text; 1;2;3", "plain text; 1;2;3"},
    };
    // Each case must escape the same way at every clear level of secret and at WARN of plain. INFO
    // of plain is checked separately below because it is not escaped.
    for (const Case& c : cases) {
        for (int level : {3, 4, 9}) {
            const std::string line =
                secret.getFullLogMessage(static_cast<Value>(level), nullptr, c.text);
            EXPECT_EQ(parse(line).body, c.body) << level << " " << c.body;
        }
        // In the backslash case, a literal "\x0a" in the input becomes "\x5cx0a". Escaping the
        // backslash keeps a text that already looks escaped distinct from a real line feed.
        EXPECT_EQ(parse(plain.getFullLogMessage(Log::LogGravity::WARN, nullptr, c.text)).body,
                  c.body)
            << c.body;
        // Comparing only the tail of the line checks that INFO of a clear-text manager carries the
        // raw bytes, control characters included, without relying on parse.
        const std::string info = plain.getFullLogMessage(Log::LogGravity::INFO, nullptr, c.text);
        EXPECT_EQ(info.substr(info.size() - c.text.size()), c.text) << c.body;
    }
}

// The servers' lines written in clear (WARN and ERROR; every level of a clear-text manager)
// mask card numbers in every form (the enciphered bodies too: test_log_cipher.cpp).
TEST(LogLine, ClearBodiesMaskCardNumbersInEveryForm) {
    // The expected bodies keep the first six and the last four digits and star the ones between.
    // For example, "4999111122223334" becomes "499911", six stars, "3334". Spaces and dashes keep
    // their places, and only digits are replaced. The fourth case expects stars inside a run of
    // hexadecimal digits. The last case holds digit runs that must stay untouched.
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    Log::LogManager plain("APP", "TAG", "/unused", "x.log", false, true);
    const struct Case {
        std::string text;
        std::string body;
    } cases[] = {
        {"carta 4999111122223334", "carta 499911******3334"},
        {"carta 4999 1111 2222 3334\n", "carta 4999 11** **** 3334\\x0a"},
        {"carta\n4999-1111-2222-3335", "carta\\x0a4999-11**-****-3335"},
        {"Unable to Decrypt Message: 343939392d313131312d323232322d33333335",
         "Unable to Decrypt Message: 343939392d3131****2d********2d33333335"},
        {"ticket 0123456789 12/05/2024 +39 0612 3456789",
         "ticket 0123456789 12/05/2024 +39 0612 3456789"},
    };
    for (const Case& c : cases) {
        for (int level : {3, 4}) {
            const std::string line =
                secret.getFullLogMessage(static_cast<Value>(level), nullptr, c.text);
            EXPECT_EQ(parse(line).body, c.body) << level << " " << c.text;
        }
        for (int level : {0, 1, 2, 3, 4}) {
            const std::string line =
                plain.getFullLogMessage(static_cast<Value>(level), nullptr, c.text);
            // card is true exactly when masking changes the text. In that case the original text
            // must be gone from the line and stars must appear. A text without a card number must
            // show neither.
            const bool card = c.body != c.text;
            EXPECT_EQ(line.find(c.text) == std::string::npos, card) << line;
            EXPECT_EQ(line.find("****") != std::string::npos, card) << line;
        }
    }
    // An INFO line of the enciphering manager must not carry the digits as written. Its body is a
    // cryptogram, not the text.
    const std::string info = secret.getFullLogMessage(Log::LogGravity::INFO, nullptr, "4999");
    EXPECT_EQ(info.find("4999"), std::string::npos) << "enciphered, not in clear: " << info;
}

// A request field that carries a line feed and a made-up line prefix: still one line.
TEST(LogFile, ForgedLineInAFieldStaysInsideItsOwnLine) {
    ScratchDir d;
    // The manager enciphers (last argument false), but WARN and ERROR are written in clear, so the
    // forged field reaches the file as text. Its line feed and carriage return become "\x0a" and
    // "\x0d". The forged prefix therefore stays inside the body, and each line keeps its own
    // letter.
    Log::LogManager m("MU_2.0.2.4", "LIB", d.path(), "lib.log", false, false);
    const std::string field = "\n[LIB_MU_2.0.2.4] 2026-01-01 00:00:00.000 E. forged\r";
    m.logga(Log::LogGravity::WARN, nullptr, "IdOper!=idOper_DB:" + field + ",42");
    m.logga(Log::LogGravity::ERROR, nullptr, field);
    const auto lines = readLines(fileOf(d, "lib.log"));
    ASSERT_EQ(lines.size(), 2u);
    const std::string escaped = "\\x0a[LIB_MU_2.0.2.4] 2026-01-01 00:00:00.000 E. forged\\x0d";
    EXPECT_EQ(parse(lines[0]).letter, "W");
    EXPECT_EQ(parse(lines[0]).body, "IdOper!=idOper_DB:" + escaped + ",42");
    EXPECT_EQ(parse(lines[1]).letter, "E");
    EXPECT_EQ(parse(lines[1]).body, escaped);
}

// The three levels a/b/c do not exist when the manager is built. The first logga call must create
// them all.
TEST(LogFile, CreatesMissingDirectoriesAndAppendsOneLinePerCall) {
    ScratchDir d;
    const std::string dir = d.path() + "/a/b/c";
    Log::LogManager m("APP", "TAG", dir, "day.log", false, true);
    m.logga(Log::LogGravity::WARN, nullptr, "first");
    m.logga(Log::LogGravity::ERROR, nullptr, "second");
    const auto lines = readLines(dir + "/day.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parse(lines[0]).body, "first");
    EXPECT_EQ(parse(lines[1]).letter, "E");
    EXPECT_EQ(parse(lines[1]).body, "second");
}

TEST(LogFile, DirectoriesRemovedWhileRunningAreMadeAgainForTheNextLine) {
    ScratchDir d;
    const std::string top = d.path() + "/a";
    const std::string dir = top + "/b";
    Log::LogManager m("APP", "TAG", dir, "day.log", false, true);
    m.logga(Log::LogGravity::WARN, nullptr, "before");
    // Removing the directory also removes the file that held "before". The later calls must
    // rebuild both directories and the file, so only "after" and "again" are found.
    std::filesystem::remove_all(top);
    m.logga(Log::LogGravity::ERROR, nullptr, "after");
    m.logga(Log::LogGravity::WARN, nullptr, "again");
    const auto lines = readLines(dir + "/day.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parse(lines[0]).body, "after");
    EXPECT_EQ(parse(lines[1]).body, "again");
}

TEST(LogFile, ExistingLogKeepsItsContentAndEndsEachLineWithLf) {
    ScratchDir d;
    const std::string file = fileOf(d, "old.log");
    { std::ofstream(file) << "yesterday line\n"; }
    Log::LogManager m("APP", "TAG", d.path(), "old.log", false, true);
    m.logga(Log::LogGravity::WARN, nullptr, "today");
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind with start 0 is a starts-with test. The old content must come first, untouched, and
    // the new line must follow it directly.
    EXPECT_EQ(all.rfind("yesterday line\n[TAG_APP] ", 0), 0u) << all;
    // "W. today\n" is exactly 9 characters. The new line must end with a bare LF, with no carriage
    // return before it.
    EXPECT_EQ(all.substr(all.size() - 9), "W. today\n");
    EXPECT_EQ(all.find('\r'), std::string::npos);
}

TEST(LogFile, UnwritablePathDropsTheLineWithANoteAndNoCrash) {
    ScratchDir d;
    const std::string blocker = fileOf(d, "plainfile");
    { std::ofstream(blocker) << "keep me\n"; }
    testing::internal::CaptureStderr();
    Log::LogManager m("APP", "TAG", blocker, "x.log", false, true);
    m.logga(Log::LogGravity::WARN, nullptr, "lost");
    // The note on stderr must name the full path it tried, directory plus "/" plus file name. The
    // blocking file must keep its only line.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error creating the file. path is " + blocker + "/x.log"), std::string::npos)
        << err;
    const auto lines = readLines(blocker);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "keep me");
}

TEST(LogFile, PathLongerThanItsBoundIsRejectedAndOneAtTheBoundIsWritten) {
    ScratchDir d;
    // base counts the directory and the one separator. With a 16-character directory, base is 17
    // and the name is MAX_PATH_CHARS - 17 characters long, so the full path is exactly
    // MAX_PATH_CHARS.
    const std::size_t base = d.path().size() + 1;  // directory and separator
    const std::string atBound(Log::LogManager::MAX_PATH_CHARS - base, 'f');
    // One more character makes the path MAX_PATH_CHARS + 1. No file may be created, and stderr
    // must mention "too long".
    const std::string overBound = atBound + "g";
    Log::LogManager ok("APP", "TAG", d.path(), atBound, false, true);
    ok.logga(Log::LogGravity::WARN, nullptr, "fits");
    EXPECT_EQ(readLines(fileOf(d, atBound)).size(), 1u);

    testing::internal::CaptureStderr();
    Log::LogManager tooLong("APP", "TAG", d.path(), overBound, false, true);
    tooLong.logga(Log::LogGravity::WARN, nullptr, "too long");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(fileOf(d, overBound)));
    EXPECT_NE(err.find("too long"), std::string::npos);
}

// A 600-character tag makes the prefix longer than its bound. The line must then be exactly
// MAX_PREFIX_CHARS characters of prefix plus the 4 of "body". The cut falls at the end of the
// prefix, because the line still starts with "[T".
TEST(LogLine, OverlongPrefixIsCutAtItsBoundAndTheBodyKept) {
    const std::string tag(600, 'T');
    Log::LogManager m("APP", tag, "/unused", "x.log", false, true);
    const std::string line = m.getFullLogMessage(Log::LogGravity::WARN, nullptr, "body");
    EXPECT_EQ(line.size(), Log::LogManager::MAX_PREFIX_CHARS + 4);
    EXPECT_EQ(line.substr(0, 2), "[T");
    EXPECT_EQ(line.substr(line.size() - 4), "body");
}

TEST(LogFile, ConsoleEchoPrintsTheLineAndANewline) {
    ScratchDir d;
    // The fifth argument true echoes each written line to stdout. The last 10 characters there
    // must be "W. echoed\n", and the output must start with the line's prefix.
    Log::LogManager m("APP", "TAG", d.path(), "c.log", true, true);
    testing::internal::CaptureStdout();
    m.logga(Log::LogGravity::WARN, nullptr, "echoed");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(out.size() - 10), "W. echoed\n");
    EXPECT_EQ(out.rfind("[TAG_APP] ", 0), 0u);
}

// Each construction of a Logger writes a version line at DEBUG before anything else. Two Loggers
// on the same file therefore leave two version lines and then the "w" line, 3 lines in all. The
// version text comes from Log::VERSIONE.
TEST(Logger, FirstLineOfEveryStartIsTheVersionLineAtDebug) {
    ScratchDir d;
    { Log::Logger first("APP", "TAG", d.path(), "v.log", false, true); }
    {
        Log::Logger second("APP", "TAG", d.path(), "v.log", false, true);
        second.logWarn("w");
        EXPECT_EQ(second.getLogFileName(), "v.log");
    }
    const auto lines = readLines(fileOf(d, "v.log"));
    ASSERT_EQ(lines.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(parse(lines[i]).letter, "D");
        EXPECT_EQ(parse(lines[i]).body, "LibLogger v.1.0.1.0");
    }
    EXPECT_EQ(Log::VERSIONE, "1.0.1.0");
}

TEST(Logger, EachLevelOperationWritesItsLetter) {
    ScratchDir d;
    Log::Logger l("APP", "TAG", d.path(), "lv.log", false, true);
    l.logVerbose("v");
    l.logDebug("d");
    l.logInfo("i");
    l.logWarn("w");
    l.logError("e");
    const auto lines = readLines(fileOf(d, "lv.log"));
    ASSERT_EQ(lines.size(), 6u);
    const char* letters[] = {"V", "D", "I", "W", "E"};
    const char* bodies[] = {"v", "d", "i", "w", "e"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(parse(lines[i + 1]).letter, letters[i]);
        EXPECT_EQ(parse(lines[i + 1]).body, bodies[i]);
    }
}

TEST(Format, PrintfFormsBuildTheWholeText) {
    // Log::format takes printf arguments. "%03d" of 5 gives "005". The 200000-character case shows
    // the result is not cut at any smaller size.
    EXPECT_EQ(Log::format("%s %d-%03d", "[x]", 7, 5), "[x] 7-005");
    EXPECT_EQ(Log::format("%s", ""), "");
    const std::string big(200000, 'z');
    EXPECT_EQ(Log::format("<%s>", big.c_str()), "<" + big + ">");
    // A %c of 0 puts a NUL into the formatted text. The returned string stops there, so "ab%cde"
    // gives "ab" and "%cde" gives "".
    EXPECT_EQ(Log::format("ab%cde", 0), "ab");  // the text ends at its first NUL
    EXPECT_EQ(Log::format("%cde", 0), "");
    // Texts on either side of the length formatted without measuring first.
    for (std::size_t n : {254u, 255u, 256u, 257u, 1000u}) {
        const std::string text(n, 'q');
        EXPECT_EQ(Log::format("%s", text.c_str()), text) << n;
        // Each length is checked twice. The second form adds a NUL and a "!" after the text, and
        // only the text itself must come back.
        EXPECT_EQ(Log::format("%s%c!", text.c_str(), 0), text) << n;
    }
}

TEST(Format, DayFileNameIsTheLocalDateFollowedByTheName) {
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char date[16];
    strftime(date, sizeof date, "%Y%m%d", &t);
    // The name is the local date as YYYYMMDD followed by the given suffix. That is 8 date
    // characters plus the 8 of "_lib.log", 16 in all.
    const std::string name = Utility::getLogFileNameWithDate("_lib.log");
    EXPECT_EQ(name.size(), 8u + 8u);
    EXPECT_EQ(name, std::string(date) + "_lib.log");
}

TEST(ConsoleTrace, PrintsTheTraceTextOnlyWithTheDebugSwitch) {
    // cLog, _debug, path and the argument-free logga come from ConsoleTrace.h. logga prints cLog
    // only while _debug is true. _debug is set back to false at the end so later tests start with
    // tracing off.
    std::snprintf(cLog, sizeof cLog, "\nStarting lib_thread...");
    _debug = false;
    testing::internal::CaptureStdout();
    logga();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    _debug = true;
    testing::internal::CaptureStdout();
    logga();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nStarting lib_thread...");
    _debug = false;
    // path must hold the configured home directory, PELVORIA_HOME_DIR.
    EXPECT_STREQ(path, PELVORIA_HOME_DIR);
}

// The trace of a receipt or a record shows its card numbers as a log line does; the text the
// program filled stays whole.
TEST(ConsoleTrace, PrintsCardNumbersMasked) {
    std::snprintf(cLog, sizeof cLog, "Scontrino=PAN 4539578763621486 OK\n");
    _debug = true;
    testing::internal::CaptureStdout();
    logga();
    _debug = false;
    // The printed text has the card number masked, keeping its first six and last four digits.
    // cLog itself must still hold the whole number, so the masking is applied to what is printed,
    // not to cLog.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scontrino=PAN 453957******1486 OK\n");
    EXPECT_STREQ(cLog, "Scontrino=PAN 4539578763621486 OK\n");
}

// Worker threads trace at the same time: the text one thread fills is the text it prints.
TEST(ConsoleTrace, EachThreadKeepsItsOwnTraceText) {
    // Four threads each write their own text into cLog 20000 times and yield to invite
    // interleaving. Each then compares cLog with its own copy. The count stays 0 only if no thread
    // ever sees another's text. It is atomic because all four threads increment it.
    std::atomic<int> overwritten{0};
    auto trace = [&overwritten](int id) {
        char mine[32];
        for (int round = 0; round < 20000; ++round) {
            std::snprintf(mine, sizeof mine, "thread %d round %d", id, round);
            std::snprintf(cLog, sizeof cLog, "%s", mine);
            std::this_thread::yield();
            if (std::strcmp(cLog, mine) != 0) ++overwritten;
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id) threads.emplace_back(trace, id);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overwritten.load(), 0);
}
