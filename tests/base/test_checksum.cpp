// XOR checksum of cash-register messages and the modulo-97 check value of host frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Checksum.h"

namespace {

std::string ck(const std::string& text) {
    char out[3] = {'x', 'x', 'x'};
    CalcolaCK(text.data(), static_cast<int>(text.size()), out);
    return std::string(out, strnlen(out, sizeof out));
}

}  // namespace

TEST(CalcolaCK, TableOfTexts) {
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"abc", "60"},
        {"ECR;0001;25;;", "52"},
        {"", "00"},
        {std::string("\xA5", 1), "A5"},  // high byte: still exactly two digits
        {std::string("\x80\x01", 2), "81"},
        {std::string("a\0b", 3), "03"},  // a terminator inside the range is covered
    };
    for (const auto& c : cases) EXPECT_EQ(ck(c.text), c.expected) << c.text;
}

TEST(CalcolaCK, CoversOnlyTheGivenLengthAndTerminates) {
    char out[3] = {'x', 'x', 'x'};
    CalcolaCK("abcZZ", 3, out);
    EXPECT_STREQ(out, "60");
    CalcolaCK("abc", -4, out);  // a negative length covers nothing
    EXPECT_STREQ(out, "00");
}

TEST(CalcolaMac, SixteenBitSumBeforeTheModulo) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"abc", 3},  // 294 % 97
        {"", 0},
        {std::string(258, '\xFF'), 60},  // 65790 -> 254 -> 60 (not 65790 % 97 = 24)
        {std::string(257, '\xFF'), 65535 % 97},
        {"MRC001;0014;ABCD;", 41},  // byte sum 1011
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::CalcolaMac(c.text), c.expected) << c.text.size();
        EXPECT_EQ(CalcolaMac(static_cast<int>(c.text.size()), c.text.data()), c.expected);
    }
}

TEST(CalcolaMac, LengthFormCoversExactlyLenBytesIncludingTerminators) {
    const char text[] = "abc";  // 4 bytes with the terminator, which adds 0
    EXPECT_EQ(CalcolaMac(4, text), 3);
    EXPECT_EQ(CalcolaMac(2, text), (97 + 98) % 97);
    EXPECT_EQ(CalcolaMac(0, text), 0);
    EXPECT_EQ(CalcolaMac(-1, text), 0);
}
