// Card-range table: loading Ranghi.ini and the longest-prefix lookup with its terminal filter.
#include <gtest/gtest.h>

#include <string>

#include "config/Ranghi.h"
#include "log/HostLogger.h"
#include "support/day_log.h"
#include "support/test_home.h"
#include "vantor/setup/VantorLogs.h"

using Pos::Ranghi;

namespace {

// Loads text as the card-range file now.
void load(const std::string& text) {
    const std::string file = testsupport::homeFile("ranghi_case.ini");
    testsupport::writeFile(file, text);
    ASSERT_EQ(Ranghi::caricaFile(file.c_str(), false), 1);
}

// The company code found for card on terminal, or "-" when none (code then as it was).
std::string lookup(const char* card, const char* terminal = "", const char* before = "zz") {
    char code[Ranghi::CODE_SIZE];
    std::snprintf(code, sizeof code, "%s", before);
    const int found = Ranghi::GetCompagnia(code, card, terminal);
    return found == 1 ? std::string(code) : "-" + std::string(code);
}

class CardRanges : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::resetHome(); }
};

TEST_F(CardRanges, LongestPrefixWinsAndTiesGoToTheEarlierLine) {
    load("01:4:\n02:45:\n03:45;37,6011.3:\n04:3:\n");
    EXPECT_EQ(lookup("4512345678901234"), "02");  // 45 beats 4; the tie 02/03 goes to 02
    EXPECT_EQ(lookup("4012345678901234"), "01");
    EXPECT_EQ(lookup("3712345678901234"), "03");
    EXPECT_EQ(lookup("3912345678901234"), "03");  // 3 on line 3 comes before 3 on line 4
    EXPECT_EQ(lookup("6011000000000000"), "03");
    EXPECT_EQ(lookup("5512345678901234"), "-");  // nothing matched: code emptied
    EXPECT_EQ(Ranghi::sR.count, 4);
}

TEST_F(CardRanges, CardNumberLengthsAndLeadingZeros) {
    load("01:4512:\n02:0004:\n03:PB:\n04:P:\n");
    EXPECT_EQ(lookup("0000004512"), "01");  // looked up as 4512
    EXPECT_EQ(lookup("00004"), "02");       // looked up as 0004
    EXPECT_EQ(lookup("PB"), "03");
    EXPECT_EQ(lookup("PX"), "04");
    EXPECT_EQ(lookup("4512"), "-zz");                  // 4 characters: code untouched
    EXPECT_EQ(lookup("45120000000000000000"), "-zz");  // 20 characters
    EXPECT_EQ(lookup("451"), "-zz");
}

TEST_F(CardRanges, TerminalIdFiltersOnlyWhenBothAreGiven) {
    load("01:4:TERM0001\n02:45:TERM0002\n03:5:\n");
    EXPECT_EQ(lookup("4512345678901234", "TERM0001"), "01");  // line 2 is another terminal's
    EXPECT_EQ(lookup("4512345678901234", ""), "02");
    EXPECT_EQ(lookup("5512345678901234", "TERM0009"), "03");  // no terminal id: any terminal
    EXPECT_EQ(lookup("4512345678901234", "TERM0009"), "-");
}

TEST_F(CardRanges, LongTerminalIdsKeepEightCharacters) {
    load("01:4:ABCDEFGHIJKLMNOPQRSTUVWXYZ\n02:5:12345678\n");
    EXPECT_STREQ(Ranghi::sR.entries[0].termId, "ABCDEFGH");
    EXPECT_STREQ(Ranghi::sR.entries[0].ranges, "4");
    EXPECT_STREQ(Ranghi::sR.entries[1].code, "02");
    EXPECT_EQ(lookup("4000000000000", "ABCDEFGH"), "01");
}

TEST_F(CardRanges, FileShapes) {
    load("01:4,51.52;53:12345678\n02:6");  // last line without line feed
    EXPECT_STREQ(Ranghi::sR.entries[0].ranges, "4,51.52;53");
    EXPECT_STREQ(Ranghi::sR.entries[0].termId, "12345678");
    EXPECT_EQ(lookup("5312345678901", "12345678"), "01");
    EXPECT_EQ(lookup("6000000000000"), "02");

    load("01:4:\r\n02:5:\r\n");  // CR LF: every terminal id holds the CR
    EXPECT_EQ(lookup("4000000000000", "T1"), "-");
    EXPECT_EQ(lookup("5000000000000", ""), "02");

    load("01::\n02:7:\n");  // an empty range list is counted, its entry reused
    EXPECT_EQ(Ranghi::sR.count, 2);
    EXPECT_STREQ(Ranghi::sR.entries[0].code, "02");
    EXPECT_EQ(lookup("7000000000000"), "02");

    load("01:12345678901,7:\n");  // tokens end after ten characters, the next is dropped
    EXPECT_EQ(lookup("1234567890999"), "01");
    EXPECT_EQ(lookup("7000000000000"), "01");
}

TEST_F(CardRanges, NineteenLinesAtMostAndTooLongRangeListsStopReading) {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%02d:%d:\n", i, 100 + i);
        text += line;
    }
    load(text);
    EXPECT_EQ(Ranghi::sR.count, Ranghi::MAX_RIGHE);
    EXPECT_EQ(lookup("1180000000000"), "18");
    EXPECT_EQ(lookup("1190000000000"), "-");
    EXPECT_STREQ(Ranghi::sR.entries[Ranghi::MAX_RIGHE].ranges, Ranghi::MARKER);

    load("01:4:\n02:" + std::string(250, '5') + ":\n03:6:\n");
    EXPECT_EQ(Ranghi::sR.count, 2);
    EXPECT_EQ(std::string(Ranghi::sR.entries[1].ranges), std::string(199, '5'));
    EXPECT_EQ(lookup("6000000000000"), "-");
}

TEST_F(CardRanges, EmptyTableFindsNothingAndLeavesTheCode) {
    const std::string missing = testsupport::homeFile("no_such_ranghi.ini");
    EXPECT_EQ(Ranghi::caricaFile(missing.c_str(), false), 0);
    EXPECT_EQ(lookup("4512345678901234"), "-zz");
}

TEST(CardRangeLoader, ReadsTheFixedFileOncePerProcessAndLogsAMissingOne) {
    testsupport::resetHome();
    Utility::SetupLoggers(testsupport::home());
    const std::string file = testsupport::homeFile("Ranghi.ini");
    EXPECT_EQ(Ranghi::leggiRanghi(), 0);
    bool warned = false;
    for (const auto& e : testsupport::readDayLog("_hostRIC_debug_log.txt")) {
        warned |= e.letter == "W" && e.body == "Errore lettura ranghi da path " + file;
    }
    EXPECT_TRUE(warned);
    // Later calls read nothing, even once the file exists.
    testsupport::writeFile(file, "01:4:\n");
    EXPECT_EQ(Ranghi::leggiRanghi(), 1);
    EXPECT_EQ(lookup("4000000000000"), "-zz");

    // A fresh load with logging writes its DEBUG line.
    ASSERT_EQ(Ranghi::caricaFile(file.c_str(), true), 1);
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt",
                                       "[Ranghi] [leggiRanghi] Lettura ranghi OK. path: " + file));
    EXPECT_EQ(Ranghi::leggiRanghi(), 1);
    EXPECT_EQ(lookup("4000000000000"), "01");
}

}  // namespace
