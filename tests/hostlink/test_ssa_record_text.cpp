// Shared building blocks of the SSA notification records: label values, the receipt date in record
// order, an answer's date and time, the card number as recorded, the head and the bounded
// hand-over of a record.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "hostlink/SsaRecordText.h"
#include "support/local_clock.h"

namespace {

using SsaRecord::DateTime;

constexpr char kUntouched[] = "untouched";

// The local date and time now as "%Y%m%d" and "%H%M%S".
std::string stamp(const char* format) {
    return testsupport::localStamp(format);
}

// True when the pair is the current local date and time, read around the call.
bool isNow(const DateTime& got, const std::string& before, const std::string& after) {
    const std::string value = std::string(got.date) + got.time;
    return value.size() == 14 && value >= before && value <= after;
}

}  // namespace

TEST(SsaRecordText, GetValueFromStringCases) {
    const std::string longTail = "L=" + std::string(3100, 'v');
    struct Case {
        std::string text;
        const char* label;
        int count;
        std::size_t capacity;
        const char* expected;
    } cases[] = {
        {"xx AUT. 123456 yy", "AUT. ", 6, 16, "123456"},
        {"AUT. 1 AUT. 2", "AUT. ", 1, 16, "1"},         // the first occurrence
        {"xx AUT. 12", "AUT. ", 6, 16, "12"},           // the text ends first
        {"xx AUT. 123456", "AUT. ", 6, 4, "123"},       // cut to out
        {"xx AUT. 123456", "AUT. ", 0, 16, ""},         // nothing asked
        {"xx AUT. 123456", "AUT. ", -3, 16, ""},        // a negative count asks nothing
        {"no label here", "AUT. ", 6, 16, kUntouched},  // absent: out unchanged
        {"any text", "", 6, 16, kUntouched},            // an empty label finds nothing
    };
    for (const Case& c : cases) {
        char out[16];
        std::strcpy(out, kUntouched);
        EXPECT_EQ(SsaRecord::GetValueFromString(c.text.c_str(), c.label, out, c.capacity, c.count),
                  1);
        EXPECT_STREQ(out, c.expected) << c.text << " / " << c.label;
    }
    // At most VALUE_WINDOW characters from the label on are read.
    std::vector<char> out(4000, 'z');
    SsaRecord::GetValueFromString(longTail.c_str(), "L=", out.data(), out.size(), 3500);
    EXPECT_EQ(std::strlen(out.data()), SsaRecord::VALUE_WINDOW - 2);
}

TEST(SsaRecordText, FormatDateCases) {
    struct Case {
        const char* date;
        const char* expected;
    } cases[] = {
        {"120324", "20240312"},
        {"311299", "20991231"},
        {"1203", "200312"},        // no year
        {"", "20"},                // nothing to reorder
        {"12032499", "20240312"},  // only the first six characters are read
    };
    for (const Case& c : cases) {
        char date[SsaRecord::DATE_SIZE + 2] = {0};
        std::strcpy(date, c.date);
        EXPECT_EQ(SsaRecord::FormatDate(date, sizeof date), 1);
        EXPECT_STREQ(date, c.expected) << c.date;
    }
    char tooSmall[SsaRecord::DATE_SIZE - 1] = "120324";
    EXPECT_EQ(SsaRecord::FormatDate(tooSmall, sizeof tooSmall), 0);
    EXPECT_STREQ(tooSmall, "120324");
}

TEST(SsaRecordText, AnswerDateAndTime) {
    struct Case {
        const char* answer;
        const char* date;
        const char* time;
    } cases[] = {
        {"\x02..DATA 12/03/24 ORA 10:45 ...", "20240312", "104500"},
        {"\x02..Data 01/02/25  Ora 23:59\x03", "20250201", "235900"},
        {"DATA 12/03/24 Data 01/02/25 ORA 10:45", "20240312", "104500"},  // "DATA" first
        {"DATA? only", "20", "00"},  // "DATA" without "DATA " nor "ORA "
        {"DATA 12/03/24 no time", "20240312", "00"},
        {"Data 12/03/24 ORA 10:45", "20240312", "00"},  // mixed spelling wants "Ora "
        {"DATA 12/03", "200312", "00"},                 // the answer ends in the date
    };
    for (const Case& c : cases) {
        const DateTime got = SsaRecord::answerDateTime(c.answer);
        EXPECT_STREQ(got.date, c.date) << c.answer;
        EXPECT_STREQ(got.time, c.time) << c.answer;
    }
    for (const char* answer : {"no date in here", "", static_cast<const char*>(nullptr)}) {
        const std::string before = stamp("%Y%m%d%H%M%S");
        const DateTime got = SsaRecord::answerDateTime(answer);
        const std::string after = stamp("%Y%m%d%H%M%S");
        EXPECT_TRUE(isNow(got, before, after)) << got.date << " " << got.time;
    }
}

TEST(SsaRecordText, RecordedCardNumber) {
    struct Case {
        const char* card;
        const char* expected;
    } cases[] = {
        {"0001234567890123456", "1234567890123456"},
        {"0000000000000000000", "0000"},  // all zeros keep the last four
        {"0000000000000001234", "1234"},
        {"0000000000000000012", "0012"},
        {"12345", "12345"},
        {"00123", "0123"},
        {"0012", "0012"},  // four or fewer: nothing dropped
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(SsaRecord::recordedCardNumber(c.card), c.expected) << c.card;
    }
}

TEST(SsaRecordText, RecordHeads) {
    EXPECT_EQ(SsaRecord::recordHead(true, "2024"), "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;");
    EXPECT_EQ(SsaRecord::recordHead(false, "2024"), "PEL-!-ZQLV.LIBR;X000000000002024;***;");
    // A 16-character version gives "X" and the version, 17 characters.
    EXPECT_EQ(SsaRecord::recordHead(false, "1234567890123456"),
              "PEL-!-ZQLV.LIBR;X1234567890123456;***;");
    EXPECT_EQ(SsaRecord::recordHead(false, nullptr), "PEL-!-ZQLV.LIBR;X000000000000000;***;");
    // A version text longer than the version global is cut to 49 characters.
    const std::string longVersion(80, '7');
    EXPECT_EQ(SsaRecord::recordHead(false, longVersion.c_str()),
              "PEL-!-ZQLV.LIBR;X" + std::string(49, '7') + ";***;");
}

TEST(SsaRecordText, AppendRecordWholeOrNothing) {
    const std::string record = "R;1;";
    struct Case {
        const char* before;
        std::size_t capacity;
        bool ok;
        const char* after;
    } cases[] = {
        {"", 5, true, "R;1;"},      // exact fit with its terminator
        {"", 4, false, ""},         // one byte short: nothing written
        {"ab", 7, true, "abR;1;"},  // appended after what out holds
        {"ab", 6, false, "ab"},
    };
    for (const Case& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        std::strcpy(out, c.before);
        EXPECT_EQ(SsaRecord::appendRecord(out, c.capacity, record), c.ok) << c.capacity;
        EXPECT_STREQ(out, c.after);
        EXPECT_EQ(out[c.capacity], '#');  // nothing at or past the capacity
    }
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(SsaRecord::appendRecord(unterminated, sizeof unterminated, ""));
    EXPECT_FALSE(SsaRecord::appendRecord(nullptr, 10, record));
}
