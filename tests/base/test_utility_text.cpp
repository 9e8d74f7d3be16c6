// Utility text functions: splitting and joining, trimming, number conversion, version texts,
// date-time stamp.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/UtilityText.h"
#include "base/Version.h"

using Fields = std::vector<std::string>;

// The table pins how splitCSV treats separators: a trailing separator adds no empty last field
// ("a;b;" gives two fields), while a leading or inner one does (";" gives one empty field, ";;"
// two, "a;;b" three), and empty text gives no fields at all.
TEST(UtilitySplitCsv, Table) {
    struct Case {
        std::string text;
        char sep;
        Fields fields;
    } cases[] = {
        {"a;;b", ';', {"a", "", "b"}},
        {"a;b;", ';', {"a", "b"}},
        {"", ';', {}},
        {";", ';', {""}},
        {";;", ';', {"", ""}},
        {"MRC001;0014;ABCD;58", ';', {"MRC001", "0014", "ABCD", "58"}},
        {"x|y", '|', {"x", "y"}},
        {"no separator", ';', {"no separator"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Utility::splitCSV(c.text, c.sep), c.fields) << c.text;
}

// buildCsv without a separator argument joins with ';', as the "a;;b" case shows; the last check
// shows that a frame split on ';' and joined again comes back unchanged when it has no trailing
// separator.
TEST(UtilityBuildCsv, JoinsWithTheSeparator) {
    EXPECT_EQ(Utility::buildCsv('|', {"x", "y"}), "x|y");
    EXPECT_EQ(Utility::buildCsv({"a", "", "b"}), "a;;b");
    EXPECT_EQ(Utility::buildCsv({}), "");
    EXPECT_EQ(Utility::buildCsv({"only"}), "only");
    const std::string frame = "MRC001;0014;ABCD;58";
    EXPECT_EQ(Utility::buildCsv(Utility::splitCSV(frame, ';')), frame);
}

// Each row gives a text and its expected ltrim, rtrim and trim results; the all-blank row checks
// that carriage returns, newlines and tabs all count as blanks, leaving empty text.
TEST(UtilityTrim, Table) {
    struct Case {
        std::string text, left, right, both;
    } cases[] = {
        {"  a b \t\n", "a b \t\n", "  a b", "a b"},
        {"", "", "", ""},
        {" \r\n\t ", "", "", ""},
        {"abc", "abc", "abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::ltrim(c.text), c.left);
        EXPECT_EQ(Utility::rtrim(c.text), c.right);
        EXPECT_EQ(Utility::trim(c.text), c.both);
    }
}

// Only '\r' and '\n' are stripped, and only at the two ends: the first row keeps the inner "\r\n"
// and the blank before the final "\n", and the second keeps its leading blank.
TEST(UtilityTrim, NewlinesAndCarriageReturnsOnly) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"\r\nkey=a\r\nb \n", "key=a\r\nb "},  // inner line ends and blanks stay
        {" value\r", " value"},
        {"\n\r\n", ""},
        {"", ""},
    };
    // Taking each case by value gives the in-place trim a copy to change, leaving the table as it
    // is.
    for (auto c : cases) {
        Utility::trimNewlinesAndCarriageReturns(c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

// toUpperCase is expected to change only the ASCII letters and leave the last byte as it is; Mid
// copies 3 characters from offset 2 of "ABCDEF", that is "CDE", and terminates dst.
TEST(UtilityText, SmallConversions) {
    EXPECT_EQ(Utility::toUpperCase("0a1b2c3d4e5f\xe9"), "0A1B2C3D4E5F\xe9");
    EXPECT_EQ(Utility::boolToString(true), "true");
    EXPECT_EQ(Utility::boolToString(false), "false");
    EXPECT_EQ(Utility::to_string(-17), "-17");
    EXPECT_EQ(Utility::to_string(0), "0");
    char dst[8];
    Utility::Mid(dst, "ABCDEF", 2, 3);
    EXPECT_STREQ(dst, "CDE");
}

// Each row gives the base, the value and the index just past the characters read: "12abc" stops at
// 2, "  -45" counts its leading blanks and ends at 5, and base 0 reads "0x1F" as hexadecimal 31
// and "010" as octal 8.
TEST(UtilityStol, NumbersAndErrors) {
    struct Case {
        std::string text;
        int base;
        long value;
        std::size_t pos;
    } cases[] = {
        {"12abc", 10, 12, 2}, {"  -45", 10, -45, 5}, {"+7", 10, 7, 2},
        {"0x1F", 0, 31, 4},   {"ff", 16, 255, 2},    {"010", 0, 8, 3},
    };
    for (const auto& c : cases) {
        // pos starts at 99 so that a conversion which does not write it shows up.
        std::size_t pos = 99;
        EXPECT_EQ(Utility::stol(c.text, &pos, c.base), c.value) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
    }
    EXPECT_EQ(Utility::stol("68"), 68);

    // Text with no digit to read raises invalid_argument with the message below, and pos must
    // still be 99 afterwards, so nothing is written on failure.
    for (const std::string bad : {"abc", "", "   ", "-", "x12"}) {
        std::size_t pos = 99;
        try {
            Utility::stol(bad, &pos, 10);
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "custom_stol: no conversion could be performed");
        }
        EXPECT_EQ(pos, 99u);
    }
    // Values beyond the range of long, in either sign, raise out_of_range; a null pos is accepted.
    for (const std::string big : {"123456789012345678901234567890", "-99999999999999999999"}) {
        try {
            Utility::stol(big, nullptr, 10);
            ADD_FAILURE() << "no error for " << big;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "custom_stol: out of range");
        }
    }
}

// The digits-only form drops the dots, so "1.0.8" gives "108"; the format check accepts any count
// of dot-separated digit groups ("10.1") and rejects a letter or a blank inside.
TEST(UtilityVersion, Texts) {
    EXPECT_STREQ(VER_TXT, "2.0.2.4");
    EXPECT_EQ(Utility::getLibVersionVasFormat(), "L2.0.2.4");
    EXPECT_EQ(Utility::getLibVersionOnlyDigits(), "2024");
    EXPECT_TRUE(Utility::isLibVersionCorrectFormat());
    EXPECT_TRUE(Utility::isLibVersionCorrectFormat("10.1"));
    EXPECT_FALSE(Utility::isLibVersionCorrectFormat("2.0.2.4b"));
    EXPECT_FALSE(Utility::isLibVersionCorrectFormat("2.0 .2"));
    EXPECT_EQ(Utility::getLibVersionOnlyDigits("1.0.8"), "108");
}

// The stamp has 15 characters: eight digits, a blank at index 8, then six digits; only this shape
// is checked because the value depends on the clock.
TEST(UtilityText, DateTimeStamp) {
    const std::string stamp = Utility::getDateTime();
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], ' ');
    for (size_t i = 0; i < stamp.size(); ++i) {
        if (i != 8) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        }
    }
}

// find_if_not skips the leading "\r\n", so the first other character is at index 2, the first
// blank.
TEST(UtilityText, PredicatesAndSearches) {
    const std::string text = "\r\n  body \n";
    auto first =
        Utility::find_if_not(text.begin(), text.end(), Utility::IsNewlineOrCarriageReturn());
    EXPECT_EQ(first - text.begin(), 2);
    // find_if_not_reverse walks from the end and stops where the predicate fails; IsNotSpace fails
    // at once on the trailing '\n', so the result is rbegin.
    auto last = Utility::find_if_not_reverse(text.rbegin(), text.rend(), Utility::IsNotSpace());
    EXPECT_EQ(last, text.rbegin());  // the last character is white space
    // The negated predicate skips the trailing " \n" instead and stops at 'y', the last character
    // of the body.
    auto lastBody = Utility::find_if_not_reverse(text.rbegin(), text.rend(),
                                                 [](char c) { return !Utility::IsNotSpace()(c); });
    EXPECT_EQ(*lastBody, 'y');
    EXPECT_TRUE(Utility::IsNotSpace()('a'));
    EXPECT_FALSE(Utility::IsNotSpace()('\t'));
    // When every character matches the predicate, the search returns end.
    const std::string blank = "\n\n";
    EXPECT_EQ(
        Utility::find_if_not(blank.begin(), blank.end(), Utility::IsNewlineOrCarriageReturn()),
        blank.end());
}

// Only a lower bound is checked, since the scheduler can make the wait longer than asked.
TEST(UtilityText, SleepWaitsAtLeastTheTime) {
    const auto start = std::chrono::steady_clock::now();
    Utility::Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    Utility::Sleep(-5);  // nothing to wait for
}

// leadingInt32 is expected to skip leading blanks and stop at the first non-digit. It should clamp
// overflowing values to INT_MAX or INT_MIN and give 0 for text with no number.
TEST(UtilityLeadingInt32, Table) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"1250", 1250},
                          {"  -12abc", -12},
                          {"+7", 7},
                          {"DIECI", 0},
                          {"", 0},
                          {"99999999999", INT_MAX},
                          {"-99999999999", INT_MIN},
                          {"00001250", 1250}};
    for (const Case& c : cases) EXPECT_EQ(Utility::leadingInt32(c.text), c.value) << c.text;
}
