// Log lines that cannot be written whole: no half line is left, the failure is told once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/LogManager.h"
#include "log/forked.h"
#include "log/log_files.h"

using logtest::liftFileSizeLimit;
using logtest::limitFileSize;
using logtest::parse;
using logtest::readLines;
using logtest::runInChild;
using logtest::ScratchDir;

namespace {

// The first test compares the whole captured stderr, so these prefixes must match the notes
// exactly.
constexpr char WRITE_FAILED[] = "Error writing the file. path is ";
constexpr char OPEN_FAILED[] = "Error creating the file. path is ";
// Bytes a file may still grow by under the limit: less than any line.
constexpr rlim_t ROOM_LEFT = 10;
// With 200 characters of body, every line is far longer than ROOM_LEFT, so no line can fit under
// the limit.
constexpr std::size_t LONG_TEXT = 200;
constexpr int THREADS = 8;
constexpr int LINES_PER_THREAD = 25;

// Returns -1 when stat fails. That makes the ASSERT_GT below also catch a file that was never
// written.
off_t sizeOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

TEST(LogAppend, ShortWriteIsUndoneAndTheNextLineStartsOnItsOwn) {
    ScratchDir d;
    const std::string file = d.path() + "/full.log";
    Log::LogManager m("APP", "TAG", d.path(), "full.log", false, true);
    m.logga(Log::LogGravity::WARN, nullptr, "before");
    const off_t before = sizeOf(file);
    ASSERT_GT(before, 0);

    // The size limit is set in a child process, whose exit status and stderr come back in run. The
    // limit leaves 10 bytes past "before": the 200-character line can be written only in part, and
    // "also lost" cannot be written at all. Once the limit is lifted, "after" must start a line of
    // its own. This works only if the partial bytes were removed.
    const auto run = runInChild([&] {
        limitFileSize(static_cast<rlim_t>(before) + ROOM_LEFT);
        m.logga(Log::LogGravity::ERROR, nullptr, std::string(LONG_TEXT, 'x'));
        m.logga(Log::LogGravity::ERROR, nullptr, "also lost");
        liftFileSizeLimit();
        m.logga(Log::LogGravity::WARN, nullptr, "after");
    });
    EXPECT_EQ(run.exitStatus, 0);
    // Two writes fail, yet stderr must hold exactly one note.
    EXPECT_EQ(run.err, WRITE_FAILED + file + "\n");
    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parse(lines[0]).body, "before");
    EXPECT_EQ(parse(lines[1]).body, "after");
}

// Three managers fail in three ways: a full clear file, a full enciphered file (INFO of a secret
// manager) and a directory that is a regular file. 8 threads times 25 lines give 200 failing calls
// per manager. These must produce exactly three stderr lines, each whole and each once.
TEST(LogAppend, FailuresOfManyThreadsAreToldOncePerFileInOneLine) {
    ScratchDir d;
    const std::string blocker = d.path() + "/plainfile";
    { std::ofstream(blocker) << "keep me\n"; }
    Log::LogManager full("APP", "TAG", d.path(), "full.log", false, true);
    Log::LogManager secret("APP", "TAG", d.path(), "secret.log", false, false);
    Log::LogManager unopenable("APP", "TAG", blocker, "x.log", false, true);
    full.logga(Log::LogGravity::WARN, nullptr, "kept");
    secret.logga(Log::LogGravity::WARN, nullptr, "kept");
    const off_t fullSize = sizeOf(d.path() + "/full.log");
    const off_t secretSize = sizeOf(d.path() + "/secret.log");

    const auto run = runInChild([&] {
        // The larger file size plus 10 bytes is the limit. The smaller file gets a little more
        // room, but every line of over 200 characters still exceeds it.
        limitFileSize(static_cast<rlim_t>(std::max(fullSize, secretSize)) + ROOM_LEFT);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < LINES_PER_THREAD; ++i) {
                    const std::string text =
                        std::string(LONG_TEXT, static_cast<char>('a' + t)) + std::to_string(i);
                    full.logga(Log::LogGravity::ERROR, nullptr, text);
                    secret.logga(Log::LogGravity::INFO, nullptr, text);
                    unopenable.logga(Log::LogGravity::WARN, nullptr, text);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    });
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> told = {
        WRITE_FAILED + d.path() + "/full.log",
        WRITE_FAILED + d.path() + "/secret.log",
        OPEN_FAILED + blocker + "/x.log",
    };
    std::vector<std::string> errLines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) errLines.push_back(line);
    EXPECT_EQ(errLines.size(), told.size()) << run.err;
    for (const std::string& line : told) {
        EXPECT_EQ(std::count(errLines.begin(), errLines.end(), line), 1) << line << "\n" << run.err;
    }
    // Both sizes are unchanged, so every partly written line was undone.
    EXPECT_EQ(sizeOf(d.path() + "/full.log"), fullSize);
    EXPECT_EQ(sizeOf(d.path() + "/secret.log"), secretSize);
    EXPECT_EQ(readLines(blocker), std::vector<std::string>{"keep me"});
}
