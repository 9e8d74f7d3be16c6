// Building blocks of the query answers: id rule of query 20, id comparison of query 21, hexadecimal
// outcome text and receipt rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vantor/front/QueryAnswer.h"

namespace {

// Prefilling with 'x' shows that formatIdOper terminates its output, since the conversion to
// std::string reads up to that terminator.
std::string idOf(const char* stored) {
    char out[QueryAnswer::kIdOperSize];
    std::memset(out, 'x', sizeof out);
    QueryAnswer::formatIdOper(stored, out);
    return out;
}

}  // namespace

// Stored text with a leading number is zero-padded to ten digits ("42X7" gives 42, "+7" gives 7,
// "-0" gives 0), and text with no number gives ten zeros. Text starting with upper-case "EPAY",
// numbers beyond a 32-bit signed range and "-5" go out as stored.
TEST(QueryAnswer, IdOperIsTenDigitsUnlessEpayOrNotAnInt32) {
    struct Case {
        const char* stored;
        const char* sent;
    } cases[] = {
        {"123", "0000000123"},
        {"", "0000000000"},
        {"ABC", "0000000000"},
        {"42X7", "0000000042"},
        {"00000000000000000042", "0000000042"},
        {"2147483647", "2147483647"},
        {"EPAY123", "EPAY123"},
        {"EPAY", "EPAY"},
        {"EPAY0123456789ABCDEF", "EPAY0123456789ABCDEF"},
        {"epay12", "0000000000"},
        // Numbers a 32-bit signed integer cannot hold go out as stored.
        {"2147483648", "2147483648"},
        {"99999999999999999999", "99999999999999999999"},
        {"-5", "-5"},
        {"+7", "0000000007"},
        {"-0", "0000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(idOf(c.stored), c.sent) << c.stored;
}

// Two ids match when their texts are equal or when both start with a number and those numbers are
// equal. "" matches "" by text, but "" has no number to compare with "0". The 21-digit cases show
// that numbers beyond 64 bits are still compared by value. A null request matches an empty stored
// id.
TEST(QueryAnswer, IdOperMatchByTextOrByLeadingNumberOfTwoNumbers) {
    struct Case {
        const char* requested;
        const char* stored;
        bool match;
    } cases[] = {
        {"42", "42", true},
        {"00042", "42", true},
        {"42", "0000000042", true},
        {"42abc", "42xyz", true},
        {"", "", true},
        {"EPAY1", "EPAY1", true},
        {"X", "EPAY123", false},
        {"X", "", false},
        {"", "0", false},
        {"0", "X", false},
        {"43", "42", false},
        {"000", "0", true},
        {"123456789012345678901", "0123456789012345678901", true},
        {"123456789012345678901", "123456789012345678902", false},
        {nullptr, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryAnswer::idOperMatches(c.requested, c.stored), c.match)
            << (c.requested ? c.requested : "(null)") << " vs " << c.stored;
    }
}

TEST(QueryAnswer, HexIsLowerCaseAndCutAtAWholeByte) {
    char out[16];
    // "O" and "K" give 4f and 4b, and the return value is the count of digits written, so 4 bytes
    // give 8.
    EXPECT_EQ(QueryAnswer::writeHex(std::string("OK\xE8\x01", 4), out, sizeof out), 8u);
    EXPECT_STREQ(out, "4f4be801");
    // The input is length-based, so a NUL byte is encoded as "00" instead of ending the text.
    EXPECT_EQ(QueryAnswer::writeHex(std::string(1, '\0'), out, sizeof out), 2u);
    EXPECT_STREQ(out, "00");
    // 16 characters of room hold 7 bytes (14 digits) and the terminator.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(QueryAnswer::writeHex(std::string(20, '\xff'), out, sizeof out), 14u);
    EXPECT_EQ(std::string(out), std::string(14, 'f'));
    // Room 2 leaves a single digit beside the terminator, which is not a whole byte, so nothing is
    // written and 0 is returned.
    EXPECT_EQ(QueryAnswer::writeHex("abc", out, 2), 0u);
    EXPECT_STREQ(out, "");
}

// Both rows are 24 characters at four amount digits, e.g. 150 cents gives "1,50" after five
// spaces. The spacing in totalRow follows amountLen, not the value: 1384 with length 4 keeps the
// two spaces of 1234, and 5 with length 1 gets four.
TEST(QueryAnswer, ReceiptRowsLineTheFiguresUp) {
    char row[64];
    QueryAnswer::commissionRow(150, row, sizeof row);
    EXPECT_STREQ(row, "COMMISSIONI EUR     1,50");
    QueryAnswer::commissionRow(0, row, sizeof row);
    EXPECT_STREQ(row, "COMMISSIONI EUR     0,00");
    struct Case {
        long long cents;
        std::size_t amountLen;
        const char* row;
    } cases[] = {
        {1234, 4, "TOT. ADDEBITO EUR  12,34"},      {1384, 4, "TOT. ADDEBITO EUR  13,84"},
        {12345, 5, "TOT. ADDEBITO EUR  123,45"},    {123456, 6, "TOT. ADDEBITO EUR 1234,56"},
        {1234567, 7, "TOT. ADDEBITO EUR 12345,67"}, {5, 1, "TOT. ADDEBITO EUR    0,05"},
        {-150, 4, "TOT. ADDEBITO EUR  -1,50"},
    };
    for (const Case& c : cases) {
        QueryAnswer::totalRow(c.cents, c.amountLen, row, sizeof row);
        EXPECT_STREQ(row, c.row) << c.cents;
    }
}

// centsOf reads digits up to the first non-digit, a leading minus is kept, and text without a
// number gives 0. An over-long number is held at 999999999999999.
TEST(QueryAnswer, CentsOfReadsTheLeadingNumberAndStaysBounded) {
    EXPECT_EQ(QueryAnswer::centsOf("1234"), 1234);
    EXPECT_EQ(QueryAnswer::centsOf("150 EUR"), 150);
    EXPECT_EQ(QueryAnswer::centsOf("-20"), -20);
    EXPECT_EQ(QueryAnswer::centsOf("abc"), 0);
    EXPECT_EQ(QueryAnswer::centsOf("99999999999999999999999"), 999999999999999LL);
}
