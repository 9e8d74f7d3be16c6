// Enciphered log lines, checked against an independent triple-DES implementation (OpenSSL).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/LogManager.h"
#include "log/Logger.h"
#include "log/forked.h"
#include "log/log_files.h"
#include "log/log_oracle.h"

using Log::LogGravity::Value;
using logtest::decipherLogBody;
using logtest::parse;
using logtest::readLines;
using logtest::runInChild;
using logtest::ScratchDir;

namespace {

// Hexadecimal digits of the initial block that starts a body.
constexpr std::size_t INITIAL_BLOCK_HEX = 16;

bool isLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Checks that body is a cryptogram of text: lower-case hex, initial block plus whole blocks.
void expectEnciphered(const std::string& body, const std::string& text, const std::string& what) {
    EXPECT_TRUE(isLowerHex(body)) << what << ": " << body;
    EXPECT_EQ(body.size() % 16, 0u) << what;
    EXPECT_EQ(body.size(), 16 * (1 + text.size() / 8 + 1)) << what;
    std::string clear;
    ASSERT_TRUE(decipherLogBody(body, clear)) << what << ": " << body;
    EXPECT_EQ(clear, text) << what;
}

}  // namespace

TEST(LogCipher, LevelPlainAndForceDecideWhichBodiesAreEnciphered) {
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    Log::LogManager plain("APP", "TAG", "/unused", "x.log", false, true);
    bool no = false;
    struct Case {
        Log::LogManager* manager;
        int level;
        bool* force;
        bool enciphered;
        const char* what;
    } cases[] = {
        {&secret, 0, nullptr, true, "VERBOSE"},    {&secret, 1, nullptr, true, "DEBUG"},
        {&secret, 2, nullptr, true, "INFO"},       {&secret, 3, nullptr, false, "WARN"},
        {&secret, 4, nullptr, false, "ERROR"},     {&secret, 7, nullptr, false, "level 7"},
        {&secret, 4, &no, true, "forced ERROR"},   {&plain, 2, nullptr, false, "plain INFO"},
        {&plain, 0, nullptr, false, "plain VERB"}, {&plain, 3, &no, true, "plain forced WARN"},
        {&plain, 7, &no, true, "plain forced 7"},
    };
    const std::string text = "abc";
    for (const Case& c : cases) {
        const auto p =
            parse(c.manager->getFullLogMessage(static_cast<Value>(c.level), c.force, text));
        if (c.enciphered) {
            expectEnciphered(p.body, text, c.what);
        } else {
            EXPECT_EQ(p.body, text) << c.what;
        }
    }
}

TEST(LogCipher, TextsOfEveryLengthDecipherToThemselves) {
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 100u, 5000u}) {
        std::string text;
        for (std::size_t i = 0; i < len; ++i) text += static_cast<char>('!' + i % 90);
        const auto p = parse(secret.getFullLogMessage(Log::LogGravity::INFO, nullptr, text));
        expectEnciphered(p.body, text, "length " + std::to_string(len));
    }
}

TEST(LogCipher, EmptyTextGivesAnEmptyBodyAtEveryLevel) {
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    bool yes = true;
    for (int level : {0, 1, 2, 3, 4, 7}) {
        const std::string line = secret.getFullLogMessage(static_cast<Value>(level), nullptr, "");
        EXPECT_EQ(line.substr(line.size() - 2), ". ") << level;
        EXPECT_EQ(parse(secret.getFullLogMessage(static_cast<Value>(level), &yes, "")).body, "");
    }
}

TEST(LogCipher, VersionLineOfAnEncipheringLoggerDeciphers) {
    ScratchDir d;
    {
        Log::Logger l("APP", "TAG", d.path(), "e.log", false, false);
        l.logInfo("secret info");
        l.logWarn("clear warn");
    }
    const auto lines = readLines(d.path() + "/e.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(parse(lines[0]).letter, "D");
    expectEnciphered(parse(lines[0]).body, "LibLogger v.1.0.1.0", "version line");
    EXPECT_EQ(parse(lines[1]).letter, "I");
    expectEnciphered(parse(lines[1]).body, "secret info", "info line");
    EXPECT_EQ(parse(lines[2]).body, "clear warn");
}

// Line feeds of enciphered texts are kept: the hexadecimal body cannot break a line.
TEST(LogCipher, EncipheredBodiesKeepTheirLineFeeds) {
    ScratchDir d;
    Log::LogManager m("APP", "TAG", d.path(), "lf.log", false, false);
    const std::string text = "\n-----------------------\n---Ricevuto messaggio---\n";
    m.logga(Log::LogGravity::INFO, nullptr, text);
    const auto lines = readLines(d.path() + "/lf.log");
    ASSERT_EQ(lines.size(), 1u);
    expectEnciphered(parse(lines[0]).body, text, "info with line feeds");
}

// Each process, the parent's children included, starts from a block of its own.
TEST(LogCipher, FirstLineOfEachProcessStartsWithItsOwnBlock) {
    ScratchDir d;
    const std::string text = "same first line";
    Log::LogManager parent("APP", "TAG", d.path(), "parent.log", false, false);
    parent.logga(Log::LogGravity::INFO, nullptr, text);
    const std::vector<std::string> files = {"child1.log", "child2.log", "child3.log"};
    for (const std::string& file : files) {
        const auto run = runInChild([&] {
            Log::LogManager m("APP", "TAG", d.path(), file, false, false);
            m.logga(Log::LogGravity::INFO, nullptr, text);
        });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    std::vector<std::string> blocks;
    for (const std::string& file : files) {
        const auto lines = readLines(d.path() + "/" + file);
        ASSERT_EQ(lines.size(), 1u) << file;
        const std::string body = parse(lines[0]).body;
        expectEnciphered(body, text, file);
        blocks.push_back(body.substr(0, INITIAL_BLOCK_HEX));
    }
    const auto parentLines = readLines(d.path() + "/parent.log");
    ASSERT_EQ(parentLines.size(), 1u);
    blocks.push_back(parse(parentLines[0]).body.substr(0, INITIAL_BLOCK_HEX));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            EXPECT_NE(blocks[i], blocks[j]) << i << " " << j;
        }
    }
}
