// Enciphered log lines, checked against an independent triple-DES implementation (OpenSSL).
#include <gtest/gtest.h>

#include <iterator>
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

// Only lower-case digits pass. A body with upper-case hexadecimal fails this check.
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

// In the table, secret enciphers levels 0 to 2 and leaves WARN, ERROR and level 7 in clear, while
// plain enciphers none of these. Passing a force pointer enciphers at any level on either manager,
// even when it points to false.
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
    // The lengths straddle the 8-byte block: 7, 8 and 9 fall around one block boundary and 16
    // lands on another. The characters run from '!' to 'z' and repeat every 90.
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 100u, 5000u}) {
        std::string text;
        for (std::size_t i = 0; i < len; ++i) text += static_cast<char>('!' + i % 90);
        const auto p = parse(secret.getFullLogMessage(Log::LogGravity::INFO, nullptr, text));
        expectEnciphered(p.body, text, "length " + std::to_string(len));
    }
}

// The length formula would give 32 digits for an empty text, but here the body must be empty at
// every level, forced or not, with no initial block.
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
        // The version line of an enciphering Logger is DEBUG, so it is enciphered. INFO is
        // enciphered too, and WARN stays in clear.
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
    // The text holds three line feeds. An enciphered body is only hexadecimal digits, so the file
    // still has exactly one line.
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
    // The parent writes its line before forking the children. The same text in all four bodies
    // means their first 16 digits differ only through the initial block. Four blocks give six
    // pairs, and all must differ.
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

// The log key pair is in every copy of the program: an enciphered body deciphers to its text
// with every card number masked, as a clear-text manager writes it; a text without a card number
// deciphers to itself.
TEST(LogCipher, EncipheredBodiesCarryTheTextWithItsCardNumbersMasked) {
    ScratchDir d;
    Log::LogManager secret("APP", "TAG", d.path(), "masked.log", false, false);
    Log::LogManager plain("APP", "TAG", "/unused", "x.log", false, true);
    bool no = false;
    const struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Messaggio: PEL-!-ZQLV.LIBR2;X;&&&;4539578763621486;OK;",
         "Messaggio: PEL-!-ZQLV.LIBR2;X;&&&;453957******1486;OK;"},
        {"\nRICEVUTA\nCARTA 5425 2334 3010 9903\nEUR 12,50\n",
         "\nRICEVUTA\nCARTA 5425 23** **** 9903\nEUR 12,50\n"},
        {"Received message 1234567800P00000004000123412341234",
         "Received message 1234567800P000000*************1234"},
        {"ticket 1234567890 importo 00001250 tel +39 0612 3456789 data 2024-03-05",
         "ticket 1234567890 importo 00001250 tel +39 0612 3456789 data 2024-03-05"},
    };
    for (const Case& c : cases) {
        for (int level : {0, 1, 2})
            expectEnciphered(
                parse(secret.getFullLogMessage(static_cast<Value>(level), nullptr, c.text)).body,
                c.shown, "level " + std::to_string(level) + ": " + c.text);
        // A WARN line is enciphered here only because a force pointer is passed.
        expectEnciphered(parse(secret.getFullLogMessage(Log::LogGravity::WARN, &no, c.text)).body,
                         c.shown, "forced WARN: " + c.text);
        for (int level : {0, 1, 2})
            EXPECT_EQ(
                parse(plain.getFullLogMessage(static_cast<Value>(level), nullptr, c.text)).body,
                c.shown)
                << "clear-text manager, level " << level;
        secret.logga(Log::LogGravity::INFO, nullptr, c.text);
    }
    // The lines written to the file carry the same.
    const auto lines = readLines(d.path() + "/masked.log");
    // std::size of the case array needs <iterator>. There is one INFO line per case, with no
    // version line because this is a LogManager, not a Logger.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        expectEnciphered(parse(lines[i]).body, cases[i].shown, "written: " + cases[i].text);
}

// A card number in the hexadecimal of its characters, as the terminal frames are logged: the
// enciphered body shows it as masked as the clear body of a WARN line does.
TEST(LogCipher, EncipheredHexadecimalOfACardNumberIsMaskedAsInAClearLine) {
    Log::LogManager secret("APP", "TAG", "/unused", "x.log", false, false);
    const std::string text =
        "Received message 023132333435363738305030303034303030313233343132333431323334303003";
    // The clear WARN body is the masked reference. It must differ from the text, and the
    // enciphered bodies at levels 0 to 2 must decipher to exactly that reference.
    const std::string clear =
        parse(secret.getFullLogMessage(Log::LogGravity::WARN, nullptr, text)).body;
    EXPECT_NE(clear, text) << "the clear line masks it";
    for (int level : {0, 1, 2})
        expectEnciphered(
            parse(secret.getFullLogMessage(static_cast<Value>(level), nullptr, text)).body, clear,
            "level " + std::to_string(level));
}
